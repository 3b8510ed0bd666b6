/*
 * Checks that the texts of chart notes stay readable: none over another, over a marker other than
 * its own, or outside the plot. draw_chart puts a flat 600 °F curve over a fixed view and adds the
 * notes through draw_note. collisions() lists every rule broken by comparing the OutlinedText
 * boxes, and shifts_of() names how each text was moved from its note. The chart is laid out at a
 * pixel size before drawing, because placement depends on it, and the image copy is checked at its
 * own size apart from the screen chart.
 */
#include <QtTest>

#include "chart/chart_items.h"
#include "chart/line_chart.h"
#include "support/test_env.h"
#include "test_chart_fixture.h"

using namespace qx;
using qx::test::chart_time;

namespace {

// The view of every case: 2 May 08:00 to 18:00, 0 to 1200 °F.
const ChartTime START = chart_time(2024, 5, 2, 8), END = chart_time(2024, 5, 2, 18);

// A note's time is hour and minute on the view's day; its value is in °F.
struct Note {
    int hour, minute;
    double value;
    QString text;
};

// A chart laid out at a size of its own, as in a window.
void lay_out(LineChart& chart, QSize size) {
    // The attribute comes before show(), so the chart gets a real layout at this size without a
    // window appearing.
    chart.resize(size);
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    chart.show();
}

void draw_chart(LineChart& chart, const std::vector<Note>& notes, bool show_txt = true) {
    CurveMap curves;
    // A flat curve at 600 across the whole view. The limits fix the y axis at 0 to 1200, so note
    // positions map to the same pixels in every case.
    curves.set("Ch 1", qx::test::series_of({START, END}, {600, 600}));
    Preferences limits;
    limits.set("settings_y_lim_bottom", "0");
    limits.set("settings_y_lim_top", "1200");
    chart.update_curves(curves, std::nullopt, limits);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Note& n = notes[i];
        const ChartTime at = chart_time(2024, 5, 2, n.hour, n.minute);
        // Ids and shown numbers start at 1, in the order of the notes.
        chart.draw_note(std::int64_t(i + 1), int(i + 1), n.text, {at, n.value}, show_txt,
                        QColor(191, 191, 0), false, false);
    }
    // The texts are placed after every note exists, so each placement sees all the others.
    chart.redraw();
}

// The texts are returned in the chart's item order; the expected strings list them in the order
// the notes were drawn.
std::vector<OutlinedText*> texts_of(const LineChart& chart) {
    std::vector<OutlinedText*> out;
    for (int i = 0; i < chart.itemCount(); ++i) {
        if (auto* text = qobject_cast<OutlinedText*>(chart.item(i))) {
            out.push_back(text);
        }
    }
    return out;
}

// What breaks the rule: texts over each other, over another note's marker or out of the plot.
QStringList collisions(const LineChart& chart) {
    QStringList found;
    const QRectF plot = chart.axisRect()->rect();
    const std::vector<OutlinedText*> texts = texts_of(chart);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QRectF box = texts[i]->drawn_box();
        // contains() needs the whole box inside the plot, not just part of it.
        if (!plot.contains(box)) {
            found << texts[i]->text() + " leaves the plot";
        }
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            if (box.intersects(texts[j]->drawn_box())) {
                found << texts[i]->text() + " over " + texts[j]->text();
            }
        }
        // A text's own marker stands at the text's position, so only markers elsewhere that fall
        // inside the box count.
        for (int k = 0; k < chart.itemCount(); ++k) {
            auto* marker = qobject_cast<NoteMarker*>(chart.item(k));
            const QPointF centre = marker ? marker->anchor->pixelPosition() : QPointF();
            if (marker && centre != texts[i]->position->pixelPosition() && box.contains(centre)) {
                found << texts[i]->text() + " over another marker";
            }
        }
    }
    return found;
}

QString shifts_of(const LineChart& chart) {
    QStringList out;
    for (const OutlinedText* text : texts_of(chart)) {
        const QPointF s = text->shift();
        // Screen y grows downward, so a negative y is "up". A shift of (-30, -12) reads "left up",
        // and one with x 0 and y -12 reads "up".
        out << (s.isNull()   ? "stays"
                : s.y() == 0 ? (s.x() < 0 ? "left" : "right")
                : s.y() < 0  ? (s.x() < 0 ? "left up" : "up")
                             : (s.x() < 0 ? "left down" : "down"));
    }
    return out.join(", ");
}

}  // namespace

// Needed so that std::vector<Note> can be a QTest data column.
Q_DECLARE_METATYPE(std::vector<Note>)

class TestNoteTexts : public QObject {
    Q_OBJECT
private slots:
    void texts_stay_readable_data();
    void texts_stay_readable();
    void a_text_that_collides_with_nothing_keeps_its_place();
    void the_image_copy_keeps_texts_apart();
    void a_curve_does_not_run_through_a_text();
};

void TestNoteTexts::texts_stay_readable_data() {
    QTest::addColumn<std::vector<Note>>("notes");
    QTest::addColumn<bool>("show_txt");
    QTest::addColumn<QString>("placed");
    const QString insulation = "Insulation checked, TC 3 re-fixed";
    QTest::newRow("far apart") << std::vector<Note>{{9, 0, 300, "Ramp start"},
                                                    {13, 0, 1100, "Soak reached"}}
                               << true << "stays, stays";
    // The long second text leaves no room to the right of the first note, so the first text moves
    // left.
    QTest::newRow("an hour apart at soak")
        << std::vector<Note>{{11, 30, 1120, "Soak reached"}, {12, 30, 1120, insulation}} << true
        << "left, stays";
    // With numbers only, the texts are short enough for both to stay.
    QTest::newRow("numbers only, an hour apart")
        << std::vector<Note>{{11, 30, 1120, "Soak reached"}, {12, 30, 1120, insulation}} << false
        << "stays, stays";
    QTest::newRow("near the right edge")
        << std::vector<Note>{{17, 30, 600, insulation}} << true << "left";
    QTest::newRow("on the top edge") << std::vector<Note>{{12, 0, 1200, "Peak"}} << true << "down";
    QTest::newRow("on the right edge, numbers only")
        << std::vector<Note>{{18, 0, 600, ""}} << false << "left";
    // Three texts on one point: the first stays, and the other two go left and up.
    QTest::newRow("three at one place")
        << std::vector<Note>{{12, 0, 600, "One"}, {12, 0, 600, "Two"}, {12, 0, 600, "Three"}}
        << true << "stays, left, up";
    QTest::newRow("a text of two lines below another")
        << std::vector<Note>{{12, 0, 640, "Above"}, {12, 0, 600, "Line one\nline two"}} << true
        << "stays, left";
}

void TestNoteTexts::texts_stay_readable() {
    QFETCH(std::vector<Note>, notes);
    QFETCH(bool, show_txt);
    QFETCH(QString, placed);
    LineChart chart;
    lay_out(chart, {610, 360});  // the chart of the window at 900 by 800
    draw_chart(chart, notes, show_txt);
    QCOMPARE(collisions(chart), QStringList());
    QCOMPARE(shifts_of(chart), placed);
}

void TestNoteTexts::a_text_that_collides_with_nothing_keeps_its_place() {
    LineChart chart;
    lay_out(chart, {610, 360});
    draw_chart(chart, {{10, 0, 500, "Ramp start"}});
    // The handle with id 1 belongs to the only note drawn.
    const auto* text = qobject_cast<OutlinedText*>(chart.note_handles.get(1)->text);
    QVERIFY(text);
    // The text is two spaces, the note's number, a colon and its text.
    QCOMPARE(text->text(), QString("  1: Ramp start"));
    QCOMPARE(text->shift(), QPointF());
    // Left end and baseline on the note's position: the glyphs start after the two spaces.
    const QPointF at = text->position->pixelPosition();
    const QRectF box = text->drawn_box();
    QVERIFY(box.left() > at.x());
    // The box straddles the anchor's y, its baseline, and reaches less than 8 px below it for
    // descenders.
    QVERIFY(box.top() < at.y() && box.bottom() > at.y() && box.bottom() < at.y() + 8);
    // The position is held in chart coordinates: seconds on x and °F on y.
    QCOMPARE(text->position->coords(), QPointF(chart_time(2024, 5, 2, 10).seconds(), 500));

    // The marker of a note being added: no number and no text, only the two spaces.
    chart.draw_note(std::nullopt, 0, QString(), {chart_time(2024, 5, 2, 11), 500}, false,
                    QColor(255, 0, 0), true, true);
    QStringList shown;
    for (const OutlinedText* t : texts_of(chart)) {
        shown << t->text();
    }
    // A marker drawn with no id and number 0 shows only the two leading spaces.
    QCOMPARE(shown, (QStringList{"  1: Ramp start", "  "}));
}

void TestNoteTexts::the_image_copy_keeps_texts_apart() {
    // Texts that stand apart on a wide screen collide at print size, and the other way round.
    const std::vector<Note> notes = {{11, 30, 1120, "Soak reached"},
                                     {12, 20, 1120, "Insulation checked, TC 3 re-fixed"},
                                     {17, 40, 600, "Cooling"},
                                     {9, 0, 300, "Ramp start"}};
    LineChart chart;
    // On a wide layout the four texts fit with only the one near the right edge moved.
    lay_out(chart, {1900, 640});
    draw_chart(chart, notes);
    QCOMPARE(collisions(chart), QStringList());
    QCOMPARE(shifts_of(chart), QString("stays, stays, left, stays"));

    // The copy is laid out at a size of its own, so its texts are placed afresh: there the first
    // text moves left as well.
    const std::unique_ptr<LineChart> copy = chart.make_image_copy({45, 30}, 350, true, false);
    const QPixmap drawn = copy->toPixmap(copy->width(), copy->height());
    // The drawn copy is saved to the test output directory, where it can be looked at.
    QVERIFY(drawn.save(qx::test::output_dir() + "/note_texts_image_copy.png"));
    QCOMPARE(collisions(*copy), QStringList());
    QCOMPARE(shifts_of(*copy), QString("left, stays, left, stays"));
    QVERIFY(!chart.get_chart_image().isEmpty());
    // Making the image copy and getting the chart image leave the screen chart's placement as it
    // was.
    QCOMPARE(shifts_of(chart), QString("stays, stays, left, stays"));  // the screen untouched
}

// The curve at 600 °F runs under the text's whole length: on the screen and in the image
// copy the text's box hides it, where the halo alone leaves it between the letters.
void TestNoteTexts::a_curve_does_not_run_through_a_text() {
    LineChart chart;
    lay_out(chart, {610, 360});
    draw_chart(chart, {{10, 0, 600, "Heating started, all thermocouples fixed"}});
    const std::unique_ptr<LineChart> copy = chart.make_image_copy({45, 30}, 350, true, false);
    const QColor curve(chart.curve_color("Ch 1"));
    for (LineChart* drawn : {&chart, copy.get()}) {
        const QImage image = drawn->toPixmap(drawn->width(), drawn->height()).toImage();
        QCOMPARE(texts_of(*drawn).size(), std::size_t(1));
        const OutlinedText* text = texts_of(*drawn).front();
        // The box is shrunk by a pixel on each side, so that edge pixels from antialiasing are not
        // counted.
        const QRect box = text->drawn_box().toAlignedRect().adjusted(1, 1, -1, -1);
        // The curve's y pixel must lie inside the box, or the pixel count below would prove
        // nothing.
        QVERIFY(box.top() < drawn->yAxis->coordToPixel(600));
        QVERIFY(box.bottom() > drawn->yAxis->coordToPixel(600));
        int curve_pixels = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                // Only pixels of exactly the curve's colour are counted; none may show inside the
                // text's box.
                curve_pixels += image.pixelColor(x, y) == curve;
            }
        }
        QCOMPARE(curve_pixels, 0);
    }
}

QTEST_MAIN(TestNoteTexts)
#include "test_note_texts.moc"
