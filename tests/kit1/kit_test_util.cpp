#include "tests/kit1/kit_test_util.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QTest>

namespace kittest {

QImage grab(QWidget *widget, const QString &name)
{
    // Drawn without the window's background, so that what the widget leaves
    // unpainted stays transparent.
    QImage image(widget->size(), QImage::Format_ARGB32);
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
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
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
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(widget, at));
}

} // namespace kittest
