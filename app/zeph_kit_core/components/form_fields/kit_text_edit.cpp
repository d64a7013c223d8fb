#include "app/zeph_kit_core/components/form_fields/kit_text_edit.h"

#include "app/zeph_kit_core/theme/kit_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kVerticalPadding = 12;
constexpr int kMinHeight = 48;
} // namespace

KitTextEdit::KitTextEdit(QTextDocument *document, const QString &hint, std::optional<int> maxLines,
                         const QColor &textColor, const QColor &hintColor, QWidget *parent)
    : QPlainTextEdit(parent), _maxLines(maxLines)
{
    if (document) {
        if (!document->documentLayout() || !qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout()))
            document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        setDocument(document);
        // A caller that drops its document before the field leaves the field
        // on an empty one of its own rather than on a dangling one.
        connect(document, &QObject::destroyed, this, [this] {
            auto *own = new QTextDocument(this);
            own->setDocumentLayout(new QPlainTextDocumentLayout(own));
            setDocument(own);
        });
    }
    setFrameShape(QFrame::NoFrame);
    setFont(ZKFonts::appDefault(14));
    this->document()->setDefaultFont(font());
    setPlaceholderText(hint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, textColor);
    palette.setColor(QPalette::PlaceholderText, hintColor);
    setPalette(palette);
    viewport()->setAutoFillBackground(false);
    setViewportMargins(0, kVerticalPadding, 0, kVerticalPadding);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(singleLine() ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this->document(), &QTextDocument::contentsChanged, this, [this] { fitHeight(); });
    fitHeight();
}

int KitTextEdit::contentLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::max(1, lines);
}

int KitTextEdit::shownLines() const
{
    const int lines = contentLines();
    return _maxLines ? std::min(lines, std::max(1, *_maxLines)) : lines;
}

QSize KitTextEdit::sizeHint() const
{
    // A pixel of slack per line keeps the last line from counting as cut off.
    const int text = shownLines() * (fontMetrics().lineSpacing() + 1) +
                     2 * static_cast<int>(std::ceil(document()->documentMargin()));
    return QSize(200, std::max(kMinHeight, text + 2 * kVerticalPadding));
}

QSize KitTextEdit::minimumSizeHint() const
{
    return QSize(40, sizeHint().height());
}

void KitTextEdit::fitHeight()
{
    // The field grows with its lines; only lines past the limit scroll.
    const bool overflowing = _maxLines && !singleLine() && contentLines() > *_maxLines;
    setVerticalScrollBarPolicy(overflowing ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int h = sizeHint().height();
    if (h != height())
        setFixedHeight(h);
}

void KitTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void KitTextEdit::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void KitTextEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

void KitTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (singleLine() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void KitTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!singleLine() || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    insertPlainText(text);
}
