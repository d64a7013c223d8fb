#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

enum class TextDecoration { none, underline, lineThrough };
// clip: text that does not fit is cut at the edge (the default);
// ellipsis: the last shown line ends in "…" when text was left out.
enum class TextOverflow { clip, ellipsis };

// The optional parameters of BaseText, in their order; absent values take
// the kit's defaults (weight 500, dark text, left, no decoration, no limit).
// Written with designated initializers: {.weight = 700, .maxLines = 2}.
struct TextOptions {
    std::optional<int> weight = std::nullopt;
    std::optional<QColor> color = std::nullopt;
    Qt::Alignment align = Qt::AlignLeft;
    TextDecoration decoration = TextDecoration::none;
    std::optional<int> maxLines = std::nullopt;
    std::optional<TextOverflow> overflow = std::nullopt;
};

// The kit's type scale: each style is a size in logical pixels.
enum class TextStyle {
    bodyExtraSmall, // 10
    bodySmall,      // 12
    bodyMedium,     // 14
    bodyLarge,      // 16
    bodyExtraLarge, // 18
    heading6,       // 18
    heading5,       // 20
    heading4,       // 24
    heading3,       // 32
};

[[nodiscard]] constexpr double textStyleSize(TextStyle style)
{
    switch (style) {
    case TextStyle::bodyExtraSmall:
        return 10;
    case TextStyle::bodySmall:
        return 12;
    case TextStyle::bodyMedium:
        return 14;
    case TextStyle::bodyLarge:
        return 16;
    case TextStyle::bodyExtraLarge:
    case TextStyle::heading6:
        return 18;
    case TextStyle::heading5:
        return 20;
    case TextStyle::heading4:
        return 24;
    case TextStyle::heading3:
        return 32;
    }
    return 14;
}

// A text in "Lato" in one of the kit's styles, or at a size in logical
// pixels. Lines wrap at word boundaries (a word wider than the line breaks
// anywhere); at most maxLines lines are shown. The text is plain text, never
// markup.
class BaseText : public QWidget {
    Q_OBJECT
public:
    BaseText(const QString &text, TextStyle style, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, textStyleSize(style), options, parent)
    {
    }
    BaseText(const QString &text, double size, const TextOptions &options = {}, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return _text; }
    [[nodiscard]] double size() const { return _size; }
    [[nodiscard]] int weight() const;
    [[nodiscard]] QColor color() const;
    [[nodiscard]] Qt::Alignment align() const { return _options.align; }
    [[nodiscard]] TextDecoration decoration() const { return _options.decoration; }
    [[nodiscard]] std::optional<int> maxLines() const { return _options.maxLines; }
    [[nodiscard]] QFont textFont() const { return _font; }

    // For components whose own state restyles a text they show.
    void setText(const QString &text);
    void setColor(const QColor &color);
    void setWeight(int weight);

    // The number of lines drawn at the current width (after maxLines).
    [[nodiscard]] int shownLineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Lines {
        int total = 0;
        int shown = 0;
        double height = 0;
        double naturalWidth = 0;
    };
    [[nodiscard]] Lines measure(double width) const;
    void restyle();

    QString _text;
    double _size;
    TextOptions _options;
    QFont _font;
};

// The styles under the names the screens use: a BaseText of that style.
template <TextStyle Style> class StyledText : public BaseText {
public:
    explicit StyledText(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, Style, options, parent)
    {
    }
};
using BodyExtraSmallText = StyledText<TextStyle::bodyExtraSmall>;
using BodySmallText = StyledText<TextStyle::bodySmall>;
using BodyMediumText = StyledText<TextStyle::bodyMedium>;
using BodyLargeText = StyledText<TextStyle::bodyLarge>;
using BodyExtraLargeText = StyledText<TextStyle::bodyExtraLarge>;
using Heading6Text = StyledText<TextStyle::heading6>;
using Heading5Text = StyledText<TextStyle::heading5>;
using Heading4Text = StyledText<TextStyle::heading4>;
using Heading3Text = StyledText<TextStyle::heading3>;

// A plain-text label in the app's default family, for the few kit texts that
// do not use the kit's own text classes.
QLabel *makeAppText(const QString &text, double size, int weight, const QColor &color);
