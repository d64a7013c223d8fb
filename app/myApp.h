#pragma once

#include <QColor>
#include <QLocale>
#include <QWidget>

#include <chrono>

class MyHomePage;
class ZKNavigator;

// The app root: the colour scheme, the locale, and its one home, the root page.
class MyApp final : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb seedColor = 0xFF054385;
    static constexpr std::chrono::milliseconds themeAnimation{200};
    static QLocale locale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

    explicit MyApp(QWidget *parent = nullptr);

    [[nodiscard]] MyHomePage *home() const { return _home; }
    [[nodiscard]] ZKNavigator *navigator() const { return _navigator; }

    // The light colour scheme generated from the seed colour.
    static QPalette paletteFromSeed(QColor seed);

private:
    MyHomePage *_home;
    ZKNavigator *_navigator;
};
