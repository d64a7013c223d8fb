#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include <optional>

class QTextDocument;

// The text field of the kit's form fields, on a document that the caller
// owns: no frame, transparent, as high as its lines up to maxLines (absent:
// no limit), scrolling beyond. With maxLines 1 it is one line: Enter and
// pasted line breaks add no line.
class KitTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    KitTextEdit(QTextDocument *document, const QString &hint, std::optional<int> maxLines, const QColor &textColor,
                const QColor &hintColor, QWidget *parent = nullptr);

    [[nodiscard]] std::optional<int> maxLines() const { return _maxLines; }
    // The lines the field shows without scrolling.
    [[nodiscard]] int shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] bool singleLine() const { return _maxLines && *_maxLines <= 1; }
    [[nodiscard]] int contentLines() const;
    void fitHeight();

    std::optional<int> _maxLines;
};
