#pragma once

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QtTest>

#include "report/report_snapshot.h"
#include "chart/line_chart.h"
#include "test_chart_fixture.h"

namespace qx::test {

// The two images of a chart entry as the chart makes them: the chart with its legend and,
// when zoomed, the zoom-locator image.
struct ChartSvgs {
    QByteArray chart;
    QByteArray locator;
};

// A heat cycle of `channels` control channels and `thermocouples` thermocouples, read
// every `step_s` seconds, drawn whole or zoomed into its soak.
inline ChartSvgs chart_svgs(int channels, int thermocouples, int readings, int step_s,
                            bool zoomed) {
    LineChart chart;
    chart.resize(1100, 650);
    const ChartTime start = chart_time(2024, 5, 2, 8);
    chart.update_curves(heat_cycle(channels, thermocouples, start, readings, step_s));
    if (zoomed) {
        const Limits whole = chart.get_limits();
        const double span = whole.x_to - whole.x_from;
        chart.update_curves(heat_cycle(channels, thermocouples, start, readings, step_s),
                            Zoom{whole.x_from + span * 0.3, whole.x_from + span * 0.5, 1000, 1250});
    }
    chart.draw_note(1, 1, "Ramp start", {start + 3600 * ChartTime::US_PER_SECOND, 300}, true,
                    QColor(191, 191, 0), false, false);
    chart.redraw();
    ChartSvgs out;
    out.chart = chart.get_chart_image();
    if (zoomed) {
        out.locator = chart.get_chart_image({45, 30}, 350, true, true);
    }
    return out;
}

// The images of a small report chart, made once per test program.
inline const ChartSvgs& small_chart(bool zoomed) {
    static const ChartSvgs plain = chart_svgs(4, 2, 400, 60, false);
    static const ChartSvgs zoom = chart_svgs(4, 2, 400, 60, true);
    return zoomed ? zoom : plain;
}

inline ChartEntry chart_entry(const ChartSvgs& svgs) {
    ChartEntry e;
    e.master_channel = "Ch 1";
    e.slave_channels = QStringList{"Ch 2", "Ch 3", "Ch 4"};
    e.thermocouples = QStringList{"TC 1", "TC 2"};
    e.chart_dt_start = 1714629600000.0;
    e.chart_dt_end = 1714653600000.0;
    e.serial = "QX-20417";
    e.controller_id = "10.0.0.21";
    e.flag_multi_db = false;
    e.label_grid_size_txt =
        QString::fromUtf8("Grid size:  Interval \u2248 30 minutes  |  Temperature  50 \u00b0F");
    e.chart_img = svgs.chart;
    if (!svgs.locator.isEmpty()) {
        e.applied_zoom = std::optional<Zoom>(Zoom{19845.4, 19845.5, 1000, 1250});
        e.chart_img_zoom_rect = std::optional<ChartImage>(svgs.locator);
    } else {
        e.applied_zoom = std::optional<Zoom>();
        e.chart_img_zoom_rect = std::optional<ChartImage>();
    }
    e.notes.set("1", "Ramp start");
    return e;
}

// A completed report: the charts named, zoomed where `zoomed` says, with the fixed title
// fields and a few of the user's.
inline ReportSnapshot report(const QStringList& names, const QList<bool>& zoomed,
                             const FieldRows& appendix = {}) {
    ReportSnapshot s;
    for (int i = 0; i < names.size(); ++i) {
        s.store_chart(names[i], chart_entry(small_chart(zoomed.value(i))));
    }
    Completion c;
    c.serial = "QX-20417";
    c.controller_id = "10.0.0.21";
    c.title_rows = {{"Chart No.", "HT-0042"},   {"Line / Drawing", "L-220 / DWG 7731 rev C"},
                    {"Weld No.", "W-17"},       {"Material", "P91 (SA-335)"},
                    {"Size", "12\" SCH 80"},    {"Customer", "Northfield Power"},
                    {"Order No.", "PO 55-1203"}};
    c.appendix_rows = appendix;
    complete_snapshot(s, c);
    return s;
}

// A PDF of `pages` pages of `size` points, each page saying "<label> page <n>".
inline QByteArray pdf_of_pages(const QString& label, int pages, QSizeF size = {595.28, 841.89}) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.setFont(QFont("Nimbus Sans", 14));
        for (int i = 1; i <= pages; ++i) {
            if (i > 1) {
                writer.newPage();
            }
            painter.drawText(QPointF(72, 100), QStringLiteral("%1 page %2").arg(label).arg(i));
            painter.drawRect(QRectF(36, 36, size.width() - 72, size.height() - 72));
        }
    }
    return buffer.data();
}

// Runs a program and gives its standard output; the test fails when it does not exit 0.
inline QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args.join(' ') << "failed:" << p.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace qx::test
