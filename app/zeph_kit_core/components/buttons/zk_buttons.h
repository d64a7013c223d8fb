#pragma once

#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

enum class ZKButtonStyle { style1 };

[[nodiscard]] QString toString(ZKButtonStyle style);

// The optional parameters of a kit button, in their order; absent colours
// take the kit's defaults (accent fill, grey when disabled, white titles).
struct ZKButtonOptions {
    std::optional<double> radius = std::nullopt;
    bool isDisabled = false;
    std::optional<QColor> backgroundColor = std::nullopt;
    std::optional<QColor> disabledBackgroundColor = std::nullopt;
    std::optional<QColor> textColor = std::nullopt;
    std::optional<QColor> disabledTextColor = std::nullopt;
    // With a colour the button is framed by a 1-wide border of it.
    std::optional<QColor> borderColor = std::nullopt;
};

// The one look of the kit button: a box 50 high, as wide as its parent
// gives, filled and rounded (25 unless given), the title centred at size 16,
// weight 900, kept 16 from both sides. The whole box is the tap target; a
// tap calls onTap unless the button is disabled.
class ButtonType1 : public ZKTapTarget {
    Q_OBJECT
public:
    ButtonType1(const QString &title, std::function<void()> onTap, const ZKButtonOptions &options = {},
                QWidget *parent = nullptr);

    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] bool isDisabled() const { return _options.isDisabled; }
    [[nodiscard]] double radius() const;
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QColor titleColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
    ZKButtonOptions _options;
};

// The kit button: its ButtonType1, framed (radius 10000 unless given) when
// a border colour is given. The title is the caller's text, shown as is.
class ZKButton : public QWidget {
    Q_OBJECT
public:
    ZKButton(ZKButtonStyle style, const QString &title, std::function<void()> onTap,
             const ZKButtonOptions &options = {}, QWidget *parent = nullptr);

    [[nodiscard]] ButtonType1 *button() const { return _button; }
    // The frame when a border colour was given, else null.
    [[nodiscard]] class ZKDecoratedBox *frame() const { return _frame; }

private:
    ButtonType1 *buttonBuilder(const QString &title, std::function<void()> onTap, const ZKButtonOptions &options);

    ButtonType1 *_button = nullptr;
    ZKDecoratedBox *_frame = nullptr;
};
