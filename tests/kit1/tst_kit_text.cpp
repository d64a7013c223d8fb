/*
 * Checks the kit's text side: that its Lato fonts load, that numbers, dates and paths give the
 * expected strings and answers, and that text views take their size, colour, wrapping and line
 * limit from their class and options. Most checks read plain values back. The drawing checks break
 * a text into lines by hand, put each view alone on a page of its own and compare the grabbed
 * pictures by area, so that a stray pixel counts as much as a wrong value.
 */
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/extensions/date_extension.h"
#include "app/zeph_kit_core/extensions/string_extension.h"
#include "app/zeph_kit_core/helper/number_text.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QFontInfo>
#include <QTextLayout>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The lines a text wraps into at a width in a font, as the text view lays
// them out when nothing limits them.
QStringList wrappedLines(const QString &text, const QFont &font, double width)
{
    // QTextLayout wants its lines made between beginLayout and endLayout. createLine gives one
    // line after another until the text is used up, then an invalid one that ends the loop. A line
    // gets its width before its start and length are read, since the width decides where it
    // breaks. Trimming drops the space left at a break, so that the line can be set again on its
    // own.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// A text view fixed at a width and height, alone at the top of a page.
struct TextOnPage {
    kittest::Page page;
    BaseText *text;
    TextOnPage(BaseText *view, int width, int height) : text(view)
    {
        // The size is fixed before the view joins the page, so that the page's layout can't
        // stretch or shrink it and two pages built with the same size can be compared pixel by
        // pixel.
        view->setFixedSize(width, height);
        page.add(view, Qt::AlignLeft);
        page.show();
    }
    // The rows of the page that only line `line` of the text covers.
    [[nodiscard]] QRect band(int line) const
    {
        const double h = QFontMetricsF(text->textFont()).height();
        const QPoint at = text->mapTo(text->window(), QPoint(0, 0));
        const int top = int(std::ceil(line * h));
        const int bottom = int(std::floor((line + 1) * h));
        return {at.x(), at.y() + top, text->width(), bottom - top};
    }
    // Every row of the page from below line `line` to its foot.
    [[nodiscard]] QRect from(int line) const
    {
        // Lines count from 0, so from(2) begins under the second line. It takes the full width of
        // the page and not just the view's, so that drawing which spills out sideways is found
        // too.
        const double h = QFontMetricsF(text->textFont()).height();
        const int top = text->mapTo(text->window(), QPoint(0, 0)).y() + int(std::ceil(line * h));
        return {0, top, kittest::Page::size.width(), kittest::Page::size.height() - top};
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot named before the suffix, which then runs once per row and reads
// its values with QFETCH.
class TestKitText final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fontsAreInstalled()
    {
        // Begun on a thread of their own, as the program's start does; the
        // first text font waits for them.
        ZKFonts::preloadText();
        // QFontInfo tells which family was really matched, where QFont::family only repeats the
        // name asked for. A font that failed to load would show here as some other family.
        QCOMPARE(QFontInfo(ZKFonts::text(16)).family(), QStringLiteral("Lato"));
        QVERIFY2(ZKFonts::ensureLoaded(), qPrintable(ZKFonts::missingFiles().join(QStringLiteral(", "))));
    }

    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Plain notation keeps at least one decimal, so 120 reads "120.0"; exponent notation does
        // not, so 1e21 reads "1e+21". The rows at 1e-6 and 1e-7 sit on either side of the switch
        // to an exponent for small values. The sum of 0.1 and 0.2 needs 17 digits to name its
        // double exactly.
        QTest::newRow("whole") << 120.0 << "120.0";
        QTest::newRow("half") << 99.5 << "99.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("sum not a tenth") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("negative") << -4.25 << "-4.25";
        QTest::newRow("million") << 1e6 << "1000000.0";
        QTest::newRow("tiny plain") << 1e-6 << "0.000001";
        QTest::newRow("tiny exponent") << 1e-7 << "1e-7";
        QTest::newRow("huge") << 1e21 << "1e+21";
        QTest::newRow("huge fraction") << 1.5e22 << "1.5e+22";
        QTest::newRow("nan") << std::nan("") << "NaN";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "Infinity";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "-Infinity";
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(zkNumberText(value), text);
        // The way back to a number is asked of finite values only. QCOMPARE allows doubles a tiny
        // relative difference and takes -0.0 as equal to 0.0, so the exact digits and the sign of
        // zero are held by the text comparison above.
        if (std::isfinite(value))
            QCOMPARE(text.toDouble(), value);
    }

    void sizeClasses_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("size");
        // Sizes, names and the switch in sizeClasses share one index and must keep the same order:
        // index 5 is Heading6 at 18 pixels. The size 18 stands twice because BodyExtraLarge and
        // Heading6 are equally large.
        const double sizes[] = {10, 12, 14, 16, 18, 18, 20, 24, 32};
        const char *names[] = {"BodyExtraSmall", "BodySmall", "BodyMedium", "BodyLarge", "BodyExtraLarge",
                               "Heading6",       "Heading5",  "Heading4",   "Heading3"};
        for (int i = 0; i < 9; ++i)
            QTest::newRow(names[i]) << i << sizes[i];
    }
    void sizeClasses()
    {
        QFETCH(int, which);
        QFETCH(double, size);
        const QString t = QStringLiteral("Text");
        std::unique_ptr<BaseText> text;
        switch (which) {
        case 0:
            text = std::make_unique<BodyExtraSmallText>(t);
            break;
        case 1:
            text = std::make_unique<BodySmallText>(t);
            break;
        case 2:
            text = std::make_unique<BodyMediumText>(t);
            break;
        case 3:
            text = std::make_unique<BodyLargeText>(t);
            break;
        case 4:
            text = std::make_unique<BodyExtraLargeText>(t);
            break;
        case 5:
            text = std::make_unique<Heading6Text>(t);
            break;
        case 6:
            text = std::make_unique<Heading5Text>(t);
            break;
        case 7:
            text = std::make_unique<Heading4Text>(t);
            break;
        default:
            text = std::make_unique<Heading3Text>(t);
            break;
        }
        QCOMPARE(text->size(), size);
        QCOMPARE(text->textFont().pixelSize(), int(size));
        // No size class changes the defaults: weight 500, dark text.
        QCOMPARE(text->weight(), 500);
        QCOMPARE(text->color(), ZKPalette::darkText);
    }

    void defaultsOfBodyLarge()
    {
        BodyLargeText text(QStringLiteral("Hello"));
        QCOMPARE(text.textFont().family(), QStringLiteral("Lato"));
        QCOMPARE(text.textFont().weight(), QFont::Medium);
        QCOMPARE(text.align(), Qt::AlignLeft);
        QCOMPARE(text.decoration(), TextDecoration::none);
        QVERIFY(!text.maxLines());
        QCOMPARE(QFontInfo(text.textFont()).family(), QStringLiteral("Lato"));

        // What is drawn is dark text: the darkest pixel is the text colour.
        text.resize(text.sizeHint());
        const QImage image = text.grab().toImage();
        // Smoothed edges blend the text colour with a lighter background, so only fully covered
        // pixels carry the colour itself. The search starts at white: if nothing were drawn, no
        // dark pixel would replace it and the comparison would fail.
        QRgb darkest = qRgb(255, 255, 255);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < qGray(darkest))
                    darkest = image.pixel(x, y);
        QCOMPARE(QColor(darkest), ZKPalette::darkText);
    }

    void maxLinesClips()
    {
        const QString long_ = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
        BodyLargeText unlimited(long_);
        BodyLargeText two(long_, {.maxLines = 2});
        const int width = 80;
        QVERIFY(unlimited.heightForWidth(width) > two.heightForWidth(width));
        // The height is asked for at the width the view is then given, so that the limited view
        // has room for just its two lines and the unlimited one for all of its lines.
        two.resize(width, two.heightForWidth(width));
        QCOMPARE(two.shownLineCount(), 2);
        unlimited.resize(width, unlimited.heightForWidth(width));
        QVERIFY(unlimited.shownLineCount() > 2);
        // Two lines are exactly twice one line.
        BodyLargeText one(long_, {.maxLines = 1});
        QCOMPARE(two.heightForWidth(width), 2 * one.heightForWidth(width));
    }

    // A text limited to two lines draws exactly those two lines: the first
    // as it would alone, nothing of the rest over it or under the second.
    void maxLinesDrawsOnlyTheShownLines_data()
    {
        QTest::addColumn<bool>("ellipsis");
        QTest::newRow("clip") << false;
        QTest::newRow("ellipsis") << true;
    }
    void maxLinesDrawsOnlyTheShownLines()
    {
        QFETCH(bool, ellipsis);
        const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
        constexpr int width = 140;
        // The view's own wrapping is rebuilt here with a 16 pixel font, the size of BodyLargeText.
        // The text has to wrap into more than two lines, or the limit would have nothing to cut
        // off.
        const QStringList lines = wrappedLines(words, ZKFonts::text(16), width);
        QVERIFY2(lines.size() > 2, qPrintable(lines.join(QLatin1Char('|'))));

        TextOptions options{.maxLines = 2};
        if (ellipsis)
            options.overflow = TextOverflow::ellipsis;
        // Taller than two lines, so that anything drawn below them shows.
        TextOnPage limited(new BodyLargeText(words, options), width, 200);
        // The expected picture needs no line limit: a hard line break stands where the text would
        // wrap, and the rest of the words is left out.
        TextOnPage expected(new BodyLargeText(lines[0] + QLatin1Char('\n') + lines[1]), width, 200);
        TextOnPage firstAlone(new BodyLargeText(lines[0]), width, 200);
        const QImage shot = limited.page.grab(QStringLiteral("text-two-lines-%1").arg(ellipsis ? "ellipsis" : "clip"));
        const QImage want = expected.page.grab(QStringLiteral("text-two-lines-expected"));
        const QImage first = firstAlone.page.grab(QStringLiteral("text-first-line-alone"));
        // Bands are worked out in widget units and used on image pixels, so both must be the same:
        // a grab at a doubled pixel ratio would put each band in the wrong place.
        QCOMPARE(shot.size(), kittest::Page::size);

        QCOMPARE(kittest::countDiffering(shot, first, limited.band(0)), 0);
        // Below the two lines the page is untouched.
        const QRect below = limited.from(2);
        QCOMPARE(kittest::countDiffering(shot, want, below), 0);
        QCOMPARE(kittest::countNear(shot, Qt::white, 0, below), below.width() * below.height());
        if (!ellipsis) {
            // Clipping only leaves lines out, so here the whole page must match. With an ellipsis
            // the second line is meant to differ, and the checks that follow look at that line
            // alone.
            QCOMPARE(kittest::countDiffering(shot, want), 0);
            return;
        }
        // The second line ends in an ellipsis: it is not the plain second line,
        // and it carries ink up to near the right edge.
        QVERIFY(kittest::countDiffering(shot, want, limited.band(1)) > 0);
        QVERIFY(kittest::countNear(shot, Qt::white, 0, limited.band(1)) <
                limited.band(1).width() * limited.band(1).height());
    }

    void networkPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("network");
        // The prefix is matched by exact letters at the very start of the path. Capitals or a
        // leading space therefore make a path count as local.
        QTest::newRow("http") << "http://a.example/x.png" << true;
        QTest::newRow("https") << "https://a.example/x.png" << true;
        QTest::newRow("capitals") << "HTTPS://a.example/x.png" << false;
        QTest::newRow("other scheme") << "ftp://a.example/x.png" << false;
        QTest::newRow("asset") << "assets/boomerang.png" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not at start") << " https://a.example" << false;
    }
    void networkPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, network);
        QCOMPARE(ZKStringExtension::isNetworkPath(path), network);
    }

    void dates()
    {
        // One millisecond before the next day, so that rounding to the nearest day instead of
        // cutting the time off would give 16 January.
        const QDateTime late(QDate(2025, 1, 15), QTime(23, 59, 59, 999), Qt::LocalTime);
        const QDateTime midnight = DateTimeExtensions::dateOnly(late);
        QCOMPARE(midnight, QDateTime(QDate(2025, 1, 15), QTime(0, 0), Qt::LocalTime));
        QCOMPARE(midnight.timeSpec(), Qt::LocalTime);
        QCOMPARE(DateTimeExtensions::dateOnlyString(late), QStringLiteral("2025-01-15"));
        QCOMPARE(DateTimeExtensions::dateOnlyString(QDateTime(QDate(2025, 3, 5), QTime(8, 0))),
                 QStringLiteral("2025-03-05"));
        // A UTC value keeps its UTC date, whatever the local zone makes of it.
        const QDateTime utc(QDate(2025, 6, 30), QTime(23, 30), Qt::UTC);
        // In a zone one hour ahead of UTC this moment is already 00:30 on 1 July, so a detour
        // through local time would give the wrong day.
        QCOMPARE(DateTimeExtensions::dateOnly(utc).date(), QDate(2025, 6, 30));
    }

    void options()
    {
        BaseText text(QStringLiteral("x"), 13,
                      {.weight = 700,
                       .color = ZKPalette::accent,
                       .align = Qt::AlignCenter,
                       .decoration = TextDecoration::lineThrough});
        QCOMPARE(text.textFont().weight(), QFont::Bold);
        QVERIFY(text.textFont().strikeOut());
        QCOMPARE(text.color(), ZKPalette::accent);
        QCOMPARE(text.align(), Qt::AlignCenter);
        // A new weight must leave the other options alone: the line through the text is still
        // there after the font has changed from bold to normal.
        text.setWeight(400);
        QCOMPARE(text.textFont().weight(), QFont::Normal);
        QVERIFY(text.textFont().strikeOut());
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated meta-object code is included at the
// end, once the class is complete.
QUORVEL_TEST_MAIN(TestKitText)
#include "tst_kit_text.moc"
