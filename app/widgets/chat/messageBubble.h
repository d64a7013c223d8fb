#pragma once

#include "app/models/qvMessageModel.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class ChatPicture;

// How a bubble is painted: its gradient lies over the visible area of the
// list, not over the bubble, so the colours stay put while the bubbles
// scroll through them.
class BubblePainter final {
public:
    // Fills bubble (in the bubble's own coordinates) with the gradient that
    // runs from the top centre to the bottom centre of a list of listSize,
    // shifted by minus the bubble's top-left corner in the list.
    static void paint(QPainter &painter, const QRectF &bubble, QPoint cornerInList, QSize listSize, const QColor &top,
                      const QColor &bottom, qreal radius);
};

// The rounded background of one bubble, painted by BubblePainter against the
// viewport of the list that holds it.
class BubbleBackground final : public QWidget {
    Q_OBJECT
public:
    BubbleBackground(QColor top, QColor bottom, QAbstractScrollArea *list, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _top;
    QColor _bottom;
    QPointer<QAbstractScrollArea> _list;
};

// One message in its bubble: the attachment picture, when there is one, over
// the text, in white on the gradient of the user's own messages or the peer's.
class MessageBubble final : public QWidget {
    Q_OBJECT
public:
    MessageBubble(const QvMessageModel &message, QAbstractScrollArea *list, QWidget *parent = nullptr);

    [[nodiscard]] ChatPicture *attachment() const { return _attachment; }

    static constexpr QRgb ownTop = 0xFF6C7689;
    static constexpr QRgb ownBottom = 0xFF3A364B;
    static constexpr QRgb peerTop = 0xFF19B7FF;
    static constexpr QRgb peerBottom = 0xFF491CCB;

private:
    ChatPicture *_attachment = nullptr;
};
