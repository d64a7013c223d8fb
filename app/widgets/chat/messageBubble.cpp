/*
 * Builds a chat bubble from a background widget with an optional picture and an optional text laid
 * out inside it. At each paint the background looks up where it lies in the list's viewport and
 * hands that to BubblePainter, which shifts a gradient as tall as the viewport accordingly.
 * Nothing about the position is stored.
 */
#include "app/widgets/chat/messageBubble.h"

#include "app/services/chatApi.h"
#include "app/widgets/chat/chatPicture.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal kRadius = 16;
constexpr int kContentPadding = 12;

} // namespace

void BubblePainter::paint(QPainter &painter, const QRectF &bubble, QPoint cornerInList, QSize listSize,
                          const QColor &top, const QColor &bottom, qreal radius)
{
    const qreal centre = listSize.width() / 2.0;
    // Subtracting the corner turns list coordinates into the bubble's own. In a list 600 high, a
    // bubble whose top is at 450 gets a gradient from -450 to 150, so its top edge shows the
    // colour three quarters of the way down.
    QLinearGradient gradient(QPointF(centre, 0) - cornerInList, QPointF(centre, listSize.height()) - cornerInList);
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(1.0, bottom);
    QPainterPath path;
    path.addRoundedRect(bubble, radius, radius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, gradient);
}

BubbleBackground::BubbleBackground(QColor top, QColor bottom, QAbstractScrollArea *list, QWidget *parent)
    : QWidget(parent), _top(top), _bottom(bottom), _list(list)
{
}

void BubbleBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QWidget *viewport = _list ? _list->viewport() : nullptr;
    // mapTo needs the viewport to be an ancestor. When it is not, or the list is gone, the
    // gradient runs over the bubble's own height instead.
    const bool inList = viewport && viewport->isAncestorOf(this);
    const QPoint corner = inList ? mapTo(viewport, QPoint(0, 0)) : QPoint(0, 0);
    const QSize listSize = inList ? viewport->size() : size();
    BubblePainter::paint(painter, QRectF(rect()), corner, listSize, _top, _bottom, kRadius);
}

MessageBubble::MessageBubble(const QvMessageModel &message, QAbstractScrollArea *list, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("messageBubble"));
    const bool mine = message.isMine();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new BubbleBackground(QColor::fromRgba(mine ? ownTop : peerTop),
                                            QColor::fromRgba(mine ? ownBottom : peerBottom), list, this);
    background->setObjectName(QStringLiteral("bubbleBackground"));
    outer->addWidget(background);
    auto *content = new QVBoxLayout(background);
    content->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
    content->setSpacing(6);
    const QString address = chatApi::attachmentAddress(message.attachment);
    // Without an address no picture is made and attachment() stays null, so callers have to test
    // it.
    if (!address.isEmpty()) {
        _attachment = new ChatPicture(ChatPicture::Shape::box, 0, background);
        _attachment->setObjectName(QStringLiteral("bubbleAttachment"));
        _attachment->setAddress(address);
        content->addWidget(_attachment);
    }
    if (!message.message.isEmpty()) {
        auto *text = new QLabel(message.message, background);
        text->setObjectName(QStringLiteral("bubbleText"));
        // Message text is shown as typed, with no markup read into it.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(ZKFonts::text(18, 400));
        text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        content->addWidget(text);
    }
}
