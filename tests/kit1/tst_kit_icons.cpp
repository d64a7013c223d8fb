/*
 * Checks the icon table, the icon fonts and the widgets that paint icons and pictures, mostly by
 * measuring pixels. The fonts are loaded once before the tests, and the glyph tests then read them
 * through ZKFonts. Table tests walk the indices from 0 to zkIconCount - 1 and set picture members
 * apart, because those have no font glyph to compare. Pixel tests turn a widget into a QImage
 * through render or a kittest page, then measure it with inkBox, inkOf or the kittest colour
 * counters. fontRendering supplies a reference image that does not pass through ZKIconWidget, so a
 * painting error in the widget cannot hide in both sides of the comparison.
 */
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/theme_icon.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QGlyphRun>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <vector>

namespace {

// Turns a style into the text used in the expected rows and in the glyph keys. A value outside the
// four enumerators gives an empty string, which equals none of the expected style names.
QString styleName(ZKFonts::IconStyle style)
{
    switch (style) {
    case ZKFonts::IconStyle::filled:
        return QStringLiteral("filled");
    case ZKFonts::IconStyle::outlined:
        return QStringLiteral("outlined");
    case ZKFonts::IconStyle::rounded:
        return QStringLiteral("rounded");
    case ZKFonts::IconStyle::sharp:
        return QStringLiteral("sharp");
    }
    return {};
}

// The glyph the font itself draws for an icon's name (the fonts carry a
// ligature per name), or 0 when the name is no ligature of the font.
quint32 ligatureGlyph(const QFont &font, const QString &name)
{
    // The name is shaped as ordinary text. If the font has a ligature for it, the letters collapse
    // into a single glyph: "star" goes in as four characters and comes out as one index. Without a
    // ligature the letters stay separate glyphs, or split into several runs, and the size test
    // below turns that into 0.
    QTextLayout layout(name, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != 1)
        return 0;
    return runs.first().glyphIndexes().first();
}

QImage render(ZKIcon icon, double size, const QColor &color)
{
    // The widget has no parent or layout, so nothing sizes it unless it is resized to its own
    // hint. The image size therefore reflects sizeHint, which is what lets callers check that size
    // 25 gives a 25 x 25 picture.
    ZKIconWidget widget(icon, size, color);
    widget.resize(widget.sizeHint());
    return kittest::grab(&widget, QStringLiteral("icon-%1").arg(static_cast<int>(icon)));
}

// The bounding box of the pixels that carry paint.
QRect inkBox(const QImage &image)
{
    // Starts as a null rectangle, and uniting with a null rectangle yields the other operand, so
    // the first inked pixel sets the box. An image without ink returns the null rectangle. The
    // alpha limit of 60 keeps faint anti-aliased fringes from widening the box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 60)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The ink of an area of a picture drawn black on white: 255 for each fully
// black pixel.
qint64 inkOf(const QImage &image, const QRect &area)
{
    // QRect's bottom() and right() are the last row and column inside the area, hence the <= in
    // both loops. The area must lie within the image. A completely black 24 x 24 square gives 576
    // * 255 = 146880.
    qint64 ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += 255 - qGray(image.pixel(x, y));
    return ink;
}

// How the icon font itself draws a member's glyph, black on white, into a
// square of a size: the font's glyph run, placed as the icon places its em.
QImage fontRendering(ZKIcon icon, int side)
{
    const ZKIconGlyph &g = zkIconGlyph(icon);
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // The raw font is needed because glyph indexes and metrics are specific to one physical font;
    // the run below must use indexes taken from this same font.
    const QRawFont raw = QRawFont::fromFont(ZKFonts::icon(g.style, side));
    QGlyphRun run;
    run.setRawFont(raw);
    // fromUcs4 takes the one code point whole and makes a surrogate pair if it lies above U+FFFF,
    // so no code point is cut to 16 bits.
    run.setGlyphIndexes(raw.glyphIndexesForString(QString::fromUcs4(&g.codepoint, 1)));
    run.setPositions({QPointF(0, 0)});
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Glyph runs are painted with the pen, not the brush, so this sets the ink colour.
    painter.setPen(Qt::black);
    const double em = raw.pixelSize();
    // The origin moves to the middle of the square before the optional turn, so that a turned
    // glyph rotates about its centre and stays inside the square.
    painter.translate(side / 2.0, side / 2.0);
    if (g.turned)
        painter.rotate(90);
    // Steps back half an em to the left and sets the baseline so that ascent and descent are
    // centred on the em. With em 24, ascent 26 and descent 6 the baseline lies (24 + 26 - 6) / 2 =
    // 22 below the em's top, which is 10 below the centre. The text then reaches from -4 to 28,
    // equally far beyond both ends of the em.
    painter.translate(-em / 2, (em + raw.ascent() - raw.descent()) / 2 - em / 2);
    painter.drawGlyphRun(QPointF(0, 0), run);
    return image;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. Enum values travel through the rows as int, so
// the enums need no metatype.
class TestKitIcons final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // When initTestCase fails, Qt Test runs none of the other tests, so a missing font file
        // shows up here by name instead of as many glyph mismatches.
        QVERIFY2(ZKFonts::ensureLoaded(), qPrintable(ZKFonts::missingFiles().join(QStringLiteral(", "))));
    }

    void memberCount()
    {
        // The count and the highest index are both pinned: 198 members run from 0 to 197. Adding
        // or removing a member needs these numbers and the set sizes below updated together.
        QCOMPARE(zkIconCount, 198);
        QCOMPARE(static_cast<int>(ZKIcon::directionsCar197), 197);
        QCOMPARE(static_cast<int>(ZKIcon::list), 163);
        QCOMPARE(toString(ZKIcon::favFilled), QStringLiteral("ZKIcon.favFilled"));
        // Sets drop duplicates, so two members with the same name would leave fewer than 198
        // entries.
        QSet<QString> names;
        QSet<QString> glyphs;
        int pictures = 0;
        for (int i = 0; i < zkIconCount; ++i) {
            const ZKIconGlyph &g = zkIconGlyph(ZKIcon(i));
            names.insert(QString::fromLatin1(g.member));
            if (g.isPicture()) {
                ++pictures;
                continue;
            }
            // The turned member draws the same glyph as the back arrow.
            glyphs.insert(QString::fromLatin1(g.glyphName) + QLatin1Char('/') + styleName(g.style));
        }
        QCOMPARE(names.size(), 198);
        QCOMPARE(pictures, 8);
        // The 198 members less 8 pictures leave 190 glyph members, but only 168 different pairs of
        // glyph and style, so 22 members repeat a drawing that another one has. The style is part
        // of the key: location_on counts once as outlined and once as filled.
        QCOMPARE(glyphs.size(), 168);
    }

    void namedMembers_data()
    {
        QTest::addColumn<int>("member");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("style");
        // The index is written out beside the enumerator on purpose: inserting a member in the
        // middle of the enum shifts the values after it, and the affected rows then fail.
        auto row = [](const char *tag, ZKIcon icon, int index, const char *glyph, const char *style) {
            QTest::newRow(tag) << static_cast<int>(icon) << index << QString::fromLatin1(glyph)
                               << QString::fromLatin1(style);
        };
        row("cart", ZKIcon::cart, 2, "shopping_cart", "outlined");
        row("account", ZKIcon::account, 4, "person_outline", "filled");
        row("star", ZKIcon::star, 20, "star", "filled");
        row("checkMark", ZKIcon::checkMark, 21, "check", "filled");
        row("filter", ZKIcon::filter, 28, "tune", "filled");
        row("sort", ZKIcon::sort, 29, "trending_up", "filled");
        row("fav", ZKIcon::fav, 35, "favorite_border", "outlined");
        row("favFilled", ZKIcon::favFilled, 36, "favorite", "filled");
        row("close", ZKIcon::close, 37, "close", "filled");
        row("calendar", ZKIcon::calendar, 46, "calendar_month", "filled");
        row("nextArrow", ZKIcon::nextArrow, 58, "arrow_forward_ios", "filled");
        row("nextArrow1", ZKIcon::nextArrow1, 59, "arrow_forward", "outlined");
        row("backArrow", ZKIcon::backArrow, 62, "arrow_back_ios", "filled");
        row("addressPin", ZKIcon::addressPin, 78, "location_on", "outlined");
        row("plus", ZKIcon::plus, 79, "add", "filled");
        row("minus", ZKIcon::minus, 80, "remove", "filled");
        row("thumbsUp", ZKIcon::thumbsUp, 83, "thumb_up_alt", "outlined");
        row("location", ZKIcon::location, 92, "location_on", "filled");
        row("bed", ZKIcon::bed, 104, "bed", "outlined");
        row("map", ZKIcon::map, 105, "map", "filled");
        row("darkMode", ZKIcon::darkMode, 131, "sunny", "filled");
        row("search", ZKIcon::search, 134, "search", "filled");
        row("list", ZKIcon::list, 163, "list", "rounded");
        row("switch camera", ZKIcon::switchCameraRounded, 11, "switch_camera", "rounded");
        row("task", ZKIcon::taskSharp, 122, "task", "sharp");
    }
    void namedMembers()
    {
        QFETCH(int, member);
        QFETCH(int, index);
        QFETCH(QString, glyph);
        QFETCH(QString, style);
        // Compares the enumerator's value with the literal index first, since the table lookup
        // below uses that value as its position.
        QCOMPARE(member, index);
        const ZKIconGlyph &g = zkIconGlyph(ZKIcon(member));
        QCOMPARE(QString::fromLatin1(g.glyphName), glyph);
        QCOMPARE(styleName(g.style), style);
    }

    // Every glyph member names a glyph its font has, and the code point is
    // the one the font itself draws for the icon's name.
    void everyGlyphInItsFont_data()
    {
        QTest::addColumn<int>("member");
        for (int i = 0; i < zkIconCount; ++i) {
            // Row tags join index and member name, so a failure points straight to the table
            // entry. Pictures get no row.
            const ZKIconGlyph &g = zkIconGlyph(ZKIcon(i));
            if (!g.isPicture())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(i).arg(QString::fromLatin1(g.member)))) << i;
        }
    }
    void everyGlyphInItsFont()
    {
        QFETCH(int, member);
        const ZKIconGlyph &g = zkIconGlyph(ZKIcon(member));
        const QFont font = ZKFonts::icon(g.style, 24);
        // Loaded directly from the font file, so no substitute font can supply a glyph that the
        // icon font lacks. The QFont above goes through Qt's font matching instead, and both
        // routes have to know the code point.
        const QRawFont raw(ZKFonts::iconFontPath(g.style), 24);
        QVERIFY(raw.isValid());
        QVERIFY2(raw.supportsCharacter(g.codepoint), g.glyphName);
        QVERIFY(QFontMetrics(font).inFontUcs4(g.codepoint));
        const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUcs4(&g.codepoint, 1));
        QCOMPARE(indexes.size(), 1);
        // Index 0 is the font's missing-glyph slot, so it counts as not found.
        QVERIFY(indexes.first() != 0);
        // A font can map a code point to a glyph with no outline, as it does for a space; such an
        // icon would be invisible.
        QVERIFY2(!raw.pathForGlyph(indexes.first()).isEmpty(), g.glyphName);
        const quint32 named = ligatureGlyph(font, QString::fromLatin1(g.glyphName));
        // A 0 means only that the name is no ligature, not that the glyph is wrong, so the row is
        // skipped after the code point checks above have passed.
        if (named == 0)
            QSKIP("the font has no ligature for this name (an older alias); the code point was checked");
        QCOMPARE(named, indexes.first());
    }

    // Every glyph member, shown on a page, carries the ink its font gives the
    // glyph: none draws hollow where the font's overlapping contours are filled.
    void everyGlyphInksAsItsFontDraws()
    {
        constexpr int side = 24;
        constexpr int columns = 30;
        kittest::Page page;
        auto *grid = new QWidget;
        auto *layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        std::vector<std::pair<ZKIcon, ZKIconWidget *>> shown;
        for (int i = 0; i < zkIconCount; ++i) {
            if (zkIconGlyph(ZKIcon(i)).isPicture())
                continue;
            // Black on the page matches the black on white that inkOf expects and that
            // fontRendering produces.
            auto *icon = new ZKIconWidget(ZKIcon(i), side, Qt::black);
            // The widget is placed before it is added to the vector, so the current size is its
            // own position: number 30, counted from 0, lands in row 1, column 0. The 190 glyph
            // members end at row 6, column 9.
            layout->addWidget(icon, int(shown.size()) / columns, int(shown.size()) % columns);
            shown.emplace_back(ZKIcon(i), icon);
        }
        page.add(grid, Qt::AlignLeft);
        page.show();
        const QImage shot = page.grab(QStringLiteral("icons-every-glyph"));

        // Failures are gathered instead of stopping at the first, so one run names all the
        // affected icons with their drawn and wanted ink in full pixels.
        QStringList hollow;
        for (const auto &[icon, widget] : shown) {
            // Widget positions are taken relative to the page, as the screenshot covers the page
            // and not the grid. This needs the layout to be done, hence after show().
            const QRect area(widget->mapTo(page.widget(), QPoint(0, 0)), QSize(side, side));
            const qint64 drawn = inkOf(shot, area);
            const QImage font = fontRendering(icon, side);
            // The allowed difference is a sixth of the font's ink plus four full pixels. A glyph
            // of 120 full pixels has want = 30600 and a margin of 5100 + 1020 = 6120, so 96 to 144
            // pixels pass. A reference without ink fails outright, otherwise an empty glyph would
            // match an empty icon.
            const qint64 want = inkOf(font, font.rect());
            // Rasterising the outline and the font's own glyph differ only at
            // the anti-aliased edges.
            if (want == 0 || std::abs(drawn - want) > want / 6 + 255 * 4)
                hollow << QStringLiteral("%1 (%2 of %3)").arg(toString(icon)).arg(drawn / 255).arg(want / 255);
        }
        QVERIFY2(hollow.isEmpty(), qPrintable(hollow.join(QStringLiteral(", "))));
    }

    void defaultsAndColour()
    {
        // Built without size or colour to pin the defaults of 20 and slate.
        ZKIconWidget star(ZKIcon::star);
        QCOMPARE(star.iconSize(), 20.0);
        QCOMPARE(star.color(), ZKPalette::slate);
        const QImage plain = render(ZKIcon::star, 20, ZKPalette::slate);
        QCOMPARE(plain.size(), QSize(20, 20));
        QVERIFY(kittest::countNear(plain, ZKPalette::slate) > 40);

        const QImage heart = render(ZKIcon::favFilled, 25, Qt::red);
        QCOMPARE(heart.size(), QSize(25, 25));
        QVERIFY(kittest::countNear(heart, Qt::red) > 150);
        // No slate may remain, which shows that a given colour replaces the default instead of
        // mixing with it.
        QCOMPARE(kittest::countNear(heart, ZKPalette::slate), 0);
        // The glyph sits inside its square, roughly centred.
        const QRect ink = inkBox(heart);
        // A 25 pixel side has columns 0 to 24, so 12 is the exact middle. Two pixels of play allow
        // for glyphs that are not symmetrical in their em.
        QVERIFY(std::abs(ink.center().x() - 12) <= 2);
        QVERIFY(std::abs(ink.center().y() - 12) <= 2);
    }

    // Member 19 is the back chevron a quarter turn clockwise: pointing up.
    void turnedMember()
    {
        const QImage up = render(ZKIcon::upArrow, 30, Qt::black);
        const QImage back = render(ZKIcon::backArrow, 30, Qt::black);
        QCOMPARE(up.size(), QSize(30, 30));
        QImage turned(back.size(), QImage::Format_ARGB32);
        // The background has to be transparent because inkBox judges by alpha; a white fill would
        // count as ink everywhere.
        turned.fill(Qt::transparent);
        {
            // The inner block ends the painter before inkBox reads the image.
            QPainter p(&turned);
            // The three calls turn the picture about its centre (15, 15). A point at the left, (5,
            // 15), becomes (-10, 0), then (0, -10) after the clockwise turn, and ends at the top
            // at (15, 5).
            p.translate(15, 15);
            p.rotate(90);
            p.translate(-15, -15);
            p.drawImage(0, 0, back);
        }
        const QRect a = inkBox(up);
        const QRect b = inkBox(turned);
        QVERIFY2(std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
                     std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1,
                 "member 19 is the back arrow turned");
        // Pointing up: the chevron is wider than tall, its tip at the top.
        QVERIFY(a.width() > a.height());
        const QRect back_ = inkBox(back);
        QVERIFY(back_.height() > back_.width());
        // Counts ink one row in from each end of the box, past the faint edge rows. The tip covers
        // fewer pixels than the two ends of the arms, so a chevron pointing down would fail.
        int topRowInk = 0;
        int bottomRowInk = 0;
        for (int x = 0; x < up.width(); ++x) {
            topRowInk += qAlpha(up.pixel(x, a.top() + 1)) > 60;
            bottomRowInk += qAlpha(up.pixel(x, a.bottom() - 1)) > 60;
        }
        QVERIFY(topRowInk < bottomRowInk);
    }

    void pictureMembers()
    {
        QWidget box;
        box.resize(200, 100);
        // The stack-allocated box is the parent and deletes the icon.
        auto *boomerang = new ZKIconWidget(ZKIcon::boomerang, 16, Qt::red, &box);
        boomerang->setGeometry(0, 0, 200, 16);
        const QImage image = kittest::grab(boomerang, QStringLiteral("icon-boomerang"));
        QCOMPARE(image.height(), 16);
        QVERIFY(kittest::countNear(image, Qt::red, 8) > 20);
        // Every painted pixel is red: the picture is drawn in the one colour.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Partly transparent edge pixels are left out, so the exact comparison covers
                // fully opaque ones only.
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255)
                    QVERIFY(c.red() == 255 && c.green() == 0 && c.blue() == 0);
            }

        // Member 149 ignores the size: the largest size its parent allows.
        ZKIconWidget razor(ZKIcon::razorpay, 40);
        QCOMPARE(razor.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(razor.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        razor.resize(180, 90);
        const QImage wide = kittest::grab(&razor, QStringLiteral("icon-149"));
        // No colour was passed, so the default slate has to dominate in a picture too.
        QCOMPARE(kittest::dominant(wide), ZKPalette::slate);

        // Square pictures take the size on both axes.
        ZKIconWidget cod(ZKIcon::cod, 24);
        QCOMPARE(cod.sizeHint(), QSize(24, 24));
    }

    void image1_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<QRectF>("drawn");
        // A 192 x 96 picture in a 200 x 100 box.
        QTest::newRow("contain") << int(BoxFit::contain) << QRectF(0, 0, 200, 100);
        // The picture and the box are both 2:1, so contain, cover and fill agree: 192 * 100 / 96 =
        // 200.
        QTest::newRow("cover") << int(BoxFit::cover) << QRectF(0, 0, 200, 100);
        QTest::newRow("fill") << int(BoxFit::fill) << QRectF(0, 0, 200, 100);
        // Unscaled and centred: (200 - 192) / 2 = 4 from the left and (100 - 96) / 2 = 2 from the
        // top.
        QTest::newRow("none") << int(BoxFit::none) << QRectF(4, 2, 192, 96);
        // The picture already fits the box, so scaleDown has nothing to shrink and gives the same
        // result as none.
        QTest::newRow("scaleDown") << int(BoxFit::scaleDown) << QRectF(4, 2, 192, 96);
        QTest::newRow("fitHeight") << int(BoxFit::fitHeight) << QRectF(0, 0, 200, 100);
    }
    void image1()
    {
        QFETCH(int, fit);
        QFETCH(QRectF, drawn);
        // Neither width nor height is passed, so the box is the size set by resize below.
        ZKImage1 image(QStringLiteral("assets/common/paypal.png"), std::nullopt, std::nullopt, BoxFit(fit));
        QVERIFY(!image.picture().isNull());
        image.resize(200, 100);
        QCOMPARE(image.pictureRect(), drawn);
    }

    void image1ContainsTallPicture()
    {
        // A square picture in a 200 x 100 box: contain keeps it whole, cover crops it.
        QCOMPARE(fitPicture(QSizeF(96, 96), QRectF(0, 0, 200, 100), BoxFit::contain), QRectF(50, 0, 100, 100));
        // Cover takes the larger scale, 200 / 96, which makes the square 200 high; centring it in
        // 100 puts its top at (100 - 200) / 2 = -50.
        QCOMPARE(fitPicture(QSizeF(96, 96), QRectF(0, 0, 200, 100), BoxFit::cover), QRectF(0, -50, 200, 200));
        // A picture of zero size has no usable scale, so the result is the empty rectangle.
        QCOMPARE(fitPicture(QSizeF(0, 0), QRectF(0, 0, 200, 100), BoxFit::cover), QRectF());
    }

    void image1Tint()
    {
        // An asset with a colour is drawn in it; a network path never is.
        ZKImage1 asset(QStringLiteral("assets/payment/cash.png"), 40, 40, BoxFit::contain, QColor(Qt::blue));
        asset.resize(40, 40);
        QCOMPARE(kittest::dominant(kittest::grab(&asset, QStringLiteral("image1-tint"))), QColor(Qt::blue));
        // The same asset without a colour is the counter-check: it shows that the blue above came
        // from the tint and not from the file.
        ZKImage1 own(QStringLiteral("assets/payment/cash.png"), 40, 40);
        own.resize(40, 40);
        QVERIFY(kittest::dominant(kittest::grab(&own, QStringLiteral("image1-own"))) != QColor(Qt::blue));
        ZKImage1 network(QStringLiteral("https://127.0.0.1:1/x.png"), 40, 40, BoxFit::cover, QColor(Qt::blue));
        QVERIFY(network.isNetwork());
        // Checked straight after construction, before this test runs an event loop, so a network
        // image has to cope with having no picture yet.
        QVERIFY(network.picture().isNull());
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the generated moc code must be included
// after it.
QUORVEL_TEST_MAIN(TestKitIcons)
#include "tst_kit_icons.moc"
