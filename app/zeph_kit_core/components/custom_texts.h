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

// A text in "Lato" at a size in logical pixels. Lines wrap at word
// boundaries (a word wider than the line breaks anywhere); at most maxLines
// lines are shown. The text is plain text, never markup.
class BaseText : public QWidget {
    Q_OBJECT
public:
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

class BodyExtraSmallText : public BaseText {
    Q_OBJECT
public:
    explicit BodyExtraSmallText(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, 10, options, parent)
    {
    }
};

class BodySmallText : public BaseText {
    Q_OBJECT
public:
    explicit BodySmallText(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, 12, options, parent)
    {
    }
};

class BodyMediumText : public BaseText {
    Q_OBJECT
public:
    explicit BodyMediumText(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, 14, options, parent)
    {
    }
};

class BodyLargeText : public BaseText {
    Q_OBJECT
public:
    explicit BodyLargeText(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, 16, options, parent)
    {
    }
};

class BodyExtraLargeText : public BaseText {
    Q_OBJECT
public:
    explicit BodyExtraLargeText(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, 18, options, parent)
    {
    }
};

class Heading6Text : public BaseText {
    Q_OBJECT
public:
    explicit Heading6Text(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, 18, options, parent)
    {
    }
};

class Heading5Text : public BaseText {
    Q_OBJECT
public:
    explicit Heading5Text(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, 20, options, parent)
    {
    }
};

class Heading4Text : public BaseText {
    Q_OBJECT
public:
    explicit Heading4Text(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, 24, options, parent)
    {
    }
};

class Heading3Text : public BaseText {
    Q_OBJECT
public:
    explicit Heading3Text(const QString &text, const TextOptions &options = {}, QWidget *parent = nullptr)
        : BaseText(text, 32, options, parent)
    {
    }
};

// A plain-text label in the app's default family, for the few kit texts that
// do not use the kit's own text classes.
QLabel *makeAppText(const QString &text, double size, int weight, const QColor &color);
