#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "app/legend_notes.h"
#include "app/refresh.h"
#include "app/setup.h"
#include "app/widgets.h"
#include "app/zoom_preferences.h"
#include "chart/chart_toolbar.h"
#include "chart/line_chart.h"
#include "store/reporttool_db.h"

namespace qx {

namespace {

// Puts a widget of the form over the toolbar's strip, outside its layout.
template <class T>
T* move_into_toolbar(const char* name, int x) {
    auto* moved = widget<T>(QString::fromLatin1(name));
    auto* frame = widget<QFrame>(QStringLiteral("frame_chart_toolbar"));
    moved->setParent(frame);
    moved->move(x, 0);
    moved->show();
    moved->raise();
    return moved;
}

// Until a controller is chosen the chart is empty: it says what to do.
void add_chart_hint() {
    auto* hint = new QLabel(QStringLiteral("Choose a controller to chart its newest heat cycle."),
                            CHART_HANDLE);
    hint->setObjectName(QStringLiteral("label_chart_hint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #5b6b7b; font-size: 12pt;"));
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(CHART_HANDLE);
    layout->addWidget(hint);
    auto* controllers = widget<QComboBox>(QStringLiteral("combo_controller_id"));
    hint->setVisible(controllers->currentText().isEmpty());
    on(controllers, &QComboBox::currentTextChanged, "label_chart_hint",
       [hint](const QString& text) { hint->setVisible(text.isEmpty()); });
}

void connect_toolbar(ChartToolbar* toolbar) {
    on(toolbar, &ChartToolbar::customize_clicked, "_open_preferences", [] { _open_preferences(); });
    on(toolbar, &ChartToolbar::home_clicked, "_override_home", [] { _override_home(); });
    on(toolbar, &ChartToolbar::zoom_clicked, "zoom",
       [] { CHART_HANDLE->set_zoom_mode(!CHART_HANDLE->zoom_mode()); });
    on(CHART_HANDLE, &LineChart::zoom_pressed, "_override_press_zoom",
       [] { _override_press_zoom(); });
    on(CHART_HANDLE, &LineChart::zoom_released, "_override_post_zoom",
       [] { _override_post_zoom(); });
    on(CHART_HANDLE, &LineChart::chart_pressed, "_chart_clicked",
       [](QMouseEvent* event) { _chart_clicked(event); });
}

}  // namespace

void setup_chart_area() {
    auto* chart_frame = widget<QFrame>(QStringLiteral("frame_chart"));
    auto* toolbar_frame = widget<QFrame>(QStringLiteral("frame_chart_toolbar"));
    CHART_HANDLE = new LineChart(chart_frame);
    auto* toolbar = new ChartToolbar(CHART_HANDLE, toolbar_frame);
    toolbar_frame->layout()->addWidget(toolbar);

    auto* preferences = move_into_toolbar<QCheckBox>("check_preferences", 130);
    set_filter({"settings", "enable"}, preferences->isChecked());
    on(preferences, &QCheckBox::clicked, "check_preferences", [preferences](bool) {
        set_filter({"settings", "enable"}, preferences->isChecked(), false,
                   [] { refresh_chart(); });
    });
    move_into_toolbar<QLabel>("label_grid_size", 360)->setText(QString());
    // The grid-size label spans the toolbar strip: the cursor read-out gets the heading row,
    // where it never runs into that label at any width.
    widget<QWidget>(QStringLiteral("widget_chart_readout"))
        ->layout()
        ->addWidget(widget<QLabel>(QStringLiteral("label_chart_cursor")));

    chart_frame->layout()->addWidget(CHART_HANDLE);
    add_chart_hint();
    connect_toolbar(toolbar);
}

void load_stored_preferences() {
    for (const auto& [name, value] :
         get_preferences(*db_reports_data, QStringLiteral("settings"))) {
        // Whether preferences are used is no stored preference: a row of that name (a hand
        // edit, another tool) would otherwise keep the program from starting.
        if (name != QLatin1String("enable")) {
            set_filter(FilterKey(QStringLiteral("settings"), name), value);
        }
    }
    for (const auto& [name, value] : get_preferences(*db_reports_data)) {
        set_filter(FilterKey(QStringLiteral("title_fields"), name), value);
    }
}

}  // namespace qx
