#include "app/myApp.h"

#include "app/myHomePage.h"
#include "app/zeph_kit_core/helper/navigation_service.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>

namespace {

// A tone of the seed's hue: lightness on the 0..100 scale, with the given
// share of the seed's saturation.
QColor tone(const QColor &seed, int lightness, double saturationShare = 1.0)
{
    const int hue = seed.hslHue() < 0 ? 0 : seed.hslHue();
    const int saturation = static_cast<int>(seed.hslSaturation() * saturationShare);
    return QColor::fromHsl(hue, saturation, lightness * 255 / 100);
}

} // namespace

QPalette MyApp::paletteFromSeed(QColor seed)
{
    const QColor primary = tone(seed, 40);
    const QColor onPrimary = tone(seed, 100);
    const QColor surface = tone(seed, 99, 0.08);
    const QColor onSurface = tone(seed, 10, 0.08);
    const QColor surfaceVariant = tone(seed, 90, 0.16);
    const QColor outline = tone(seed, 50, 0.16);

    QPalette p;
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, surfaceVariant);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, primary);
    p.setColor(QPalette::ButtonText, onPrimary);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::PlaceholderText, outline);
    p.setColor(QPalette::ToolTipBase, onSurface);
    p.setColor(QPalette::ToolTipText, surface);
    p.setColor(QPalette::Mid, outline);
    return p;
}

MyApp::MyApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyApp"));
    QLocale::setDefault(locale());
    QApplication::setPalette(paletteFromSeed(QColor::fromRgba(seedColor)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The app's one page stack, with the root page as its home; the kit's
    // routing helper pushes onto it from anywhere.
    _home = new MyHomePage();
    _navigator = new ZKNavigator(_home, this);
    NavigationService::instance().bind(_navigator);
    layout->addWidget(_navigator);
}
