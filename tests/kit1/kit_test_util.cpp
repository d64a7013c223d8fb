/*
 * Draws widgets into images, measures those images pixel by pixel, and sends clicks, drags and
 * keys to widgets whose window is shown and exposed first. A test grabs a widget or page and hands
 * the image to the counting and contrast functions, which compare pixels channel by channel or by
 * luminance. In the void functions a failed QVERIFY records the failure and leaves just that
 * function, so the calling test goes on. Both ways of grabbing save a PNG when QUORVEL_SHOT_DIR is
 * set.
 */
#include "tests/kit1/kit_test_util.h"

#include <QAccessible>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kittest {

QImage grab(QWidget *widget, const QString &name)
{
    // Drawn without the window's background, so that what the widget leaves
    // unpainted stays transparent.
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so those the widget leaves alone need a value here.
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return image;
}

int countNear(const QImage &image, const QColor &color, int tolerance, const QRect &area)
{
    // A null area means the whole image, and others are clipped: QRect(90, 0, 20, 10) on a 100 x
    // 50 image leaves 10 x 10 pixels. An area outside the image leaves an empty box and a count of
    // 0.
    const QRect box = area.isNull() ? image.rect() : area.intersected(image.rect());
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance && std::abs(c.alpha() - color.alpha()) <= tolerance)
                ++count;
        }
    }
    return count;
}

int countPaintedBy(QWidget *page, QWidget *part, const QString &name)
{
    // Returning here also keeps the show() below from revealing a part that was hidden to begin
    // with.
    if (!part->isVisibleTo(page))
        return 0;
    const QRect area(part->mapTo(page, QPoint(0, 0)), part->size());
    const QImage with = grab(page, name);
    part->hide();
    const QImage without = grab(page, name + QStringLiteral("_without"));
    part->show();
    return countDiffering(with, without, area, 16);
}

QColor dominant(const QImage &image, const QRect &area)
{
    const QRect box = area.isNull() ? image.rect() : area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 0)
                ++counts[p];
        }
    // Stays 0, fully transparent black, if no pixel has any alpha. On a tie the winner hangs on
    // the hash's iteration order, which is not fixed.
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    // fromRgba() keeps the alpha, which the QColor(QRgb) constructor would drop.
    return QColor::fromRgba(best);
}

void tap(QWidget *widget, QPoint at)
{
    // Clicks travel through the window, as a person's do: it must be shown.
    if (!widget->window()->isVisible())
        widget->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget->window()));
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    // QTest hands the click to the widget it is given and lets it rise to the
    // parents; a person's click lands on the deepest child under the point.
    QWidget *target = widget->childAt(at);
    if (!target)
        target = widget;
    // The point is translated for the child: a tap at (150, 25) on a child placed at (100, 10)
    // arrives as (50, 15).
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(widget, at));
}

int countDiffering(const QImage &a, const QImage &b, const QRect &area, int tolerance)
{
    // Images of different sizes count as wholly different, whatever the area: 10 x 10 against 10 x
    // 12 gives 120, so a test expecting 0 fails.
    if (a.size() != b.size())
        return std::max(a.width() * a.height(), b.width() * b.height());
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    const QRect box = area.isNull() ? first.rect() : area.intersected(first.rect());
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++count;
        }
    return count;
}

Page::Page() : _layout(new QVBoxLayout(&_page))
{
    _page.setAutoFillBackground(true);
    QPalette palette = _page.palette();
    palette.setColor(QPalette::Window, Qt::white);
    _page.setPalette(palette);
    _layout->setContentsMargins(padding, padding, padding, padding);
    _layout->setSpacing(0);
    // The page keeps the app's window size whatever its views ask for.
    _layout->setSizeConstraint(QLayout::SetNoConstraint);
    // add() and fill() count on a stretch being the last item of the layout.
    _layout->addStretch(1);
    _page.resize(size);
}

void Page::add(QWidget *view, Qt::Alignment alignment)
{
    // Views stack above the closing stretch.
    _layout->insertWidget(_layout->count() - 1, view, 0, alignment);
}

void Page::fill(QWidget *view)
{
    // takeAt() hands the item over, so the old stretch is deleted here. The view gets stretch 1
    // and the new closing stretch 0, so the view takes the spare height: with 688 inside the
    // margins and 88 used above, it gets 600. The last item is a stretch again, as add() expects.
    delete _layout->takeAt(_layout->count() - 1);
    _layout->addWidget(view, 1);
    _layout->addStretch(0);
}

void Page::show()
{
    _page.resize(size);
    _page.show();
    QVERIFY2(QTest::qWaitForWindowExposed(&_page), "the page's window is exposed");
    // Views that size themselves one turn after they show (the segment bar)
    // have done so after a few turns of the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QImage Page::grab(const QString &name)
{
    QCoreApplication::processEvents();
    const QImage image = _page.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return image;
}

void drag(QWidget *widget, QPoint from, QPoint to, int steps)
{
    QWidget *top = widget->window();
    if (!top->isVisible())
        top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    QWindow *window = top->windowHandle();
    QVERIFY(window);
    const auto inWindow = [&](QPoint p) { return window->mapFromGlobal(widget->mapToGlobal(p)); };
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(from));
    // Starts at 1 since the press was at from already, and ends exactly on to: from x 600 to 400
    // in 8 steps gives 575, 550 and so on down to 400.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, inWindow(from + (to - from) * i / steps));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(to));
}

void typeKey(QWidget *widget, Qt::Key key)
{
    QWidget *top = widget->window();
    if (!top->isVisible())
        top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    QVERIFY(top->windowHandle());
    QTest::keyClick(top->windowHandle(), key);
}

namespace {

double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter: white and black give
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

double strongestContrastChange(const QImage &before, const QImage &after, const QRect &area)
{
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrast(before.pixelColor(x, y), after.pixelColor(x, y)));
    }
    return best;
}

QStringList namelessControls(QWidget *root, int *examined)
{
    QStringList found;
    QList<QWidget *> controls = root->findChildren<QWidget *>();
    // findChildren() leaves out root itself.
    controls.prepend(root);
    for (QWidget *w : controls) {
        // A control with a focus proxy hands its focus on, so it is not a stop of its own.
        if (!w->isVisibleTo(root) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        if (examined)
            ++*examined;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        const QString name = face ? face->text(QAccessible::Name) : QString();
        QString wrong;
        if (name.trimmed().isEmpty())
            wrong = QStringLiteral("no name");
        // U+E000 to U+F8FF is Unicode's private use area, where icon fonts keep glyphs that have
        // no spoken meaning.
        for (const char32_t c : name.toUcs4()) {
            if (c >= 0xe000 && c <= 0xf8ff)
                wrong = QStringLiteral("a glyph in its name");
        }
        if (face && (face->role() == QAccessible::Client || face->role() == QAccessible::NoRole))
            wrong += QStringLiteral(" no role");
        if (!wrong.isEmpty()) {
            QString parents;
            for (QWidget *p = w->parentWidget(); p && p != root && parents.size() < 200; p = p->parentWidget())
                parents +=
                    QLatin1Char(' ') +
                    (p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
            // The four-argument arg() fills all places in one pass, so a percent sign in an object
            // name is not taken for a place.
            found << QStringLiteral("%1 %2 (in%3): %4")
                         .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), parents, wrong);
        }
    }
    return found;
}

} // namespace kittest
