#pragma once

#include "app/zeph_kit_core/components/material_glyph.h"

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QAccessibleInterface;
class QLabel;
class MaterialGlyphView;

// The round button of the call screen and the dial pad: a raised circle
// holding an icon (or, for a key of the dial pad, a number over its
// letters), with an optional title below it.
class ActionButton final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> title{};
        QString subTitle{};
        MaterialGlyph icon{};
        bool checked = false;
        bool number = false;
        std::optional<QColor> fillColor{};
        std::function<void()> onPressed{};
        std::function<void()> onLongPress{};
        // The words for a button that shows only its icon.
        QString toolTip{};
    };

    explicit ActionButton(Options options, QWidget *parent = nullptr);

    [[nodiscard]] const Options &options() const { return _options; }
    // The circle's colour and the colour of its press veil.
    [[nodiscard]] QColor buttonColor() const;
    [[nodiscard]] QColor rippleColor() const;
    // The icon's colour (icon buttons) and the texts' colour.
    [[nodiscard]] QColor iconColor() const;
    [[nodiscard]] QColor textColor() const;
    // The circle, the texts inside it (number buttons) and the title below it.
    [[nodiscard]] QWidget *circle() const;
    [[nodiscard]] QLabel *numberTitle() const { return _numberTitle; }
    [[nodiscard]] QLabel *numberSubTitle() const { return _numberSubTitle; }
    [[nodiscard]] QLabel *titleBelow() const { return _titleBelow; }
    // Takes up to pixels off the circle's diameter, out of the padding round
    // its content (at most twice that padding); 0 gives the full size back.
    void shrinkCircle(int pixels);
    [[nodiscard]] static int maxCircleShrink();

    // How long a press lasts before it counts as a long press.
    static int &longPressMs;

private:
    class Circle;
    static QAccessibleInterface *accessibleFor(const QString &key, QObject *object);
    Options _options;
    Circle *_circle = nullptr;
    QLabel *_numberTitle = nullptr;
    QLabel *_numberSubTitle = nullptr;
    QLabel *_titleBelow = nullptr;
};
