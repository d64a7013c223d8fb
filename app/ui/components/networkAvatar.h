#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// A grey round avatar that shows the picture at its address once the picture
// cache has it, with an optional presence dot in a white ring at its lower
// right. Until the picture is confirmed and loaded, and when it is not, the
// avatar stays grey.
class NetworkAvatar final : public QWidget {
    Q_OBJECT
public:
    explicit NetworkAvatar(int diameter, QWidget *parent = nullptr);

    void setAddress(const QString &address);
    [[nodiscard]] QString address() const { return _address; }
    void setDot(std::optional<QColor> color);
    [[nodiscard]] bool showsPicture() const;

    QSize sizeHint() const override;

    // The drawing, shared with views that paint many avatars themselves.
    static void paint(QPainter &painter, const QRectF &circle, const QImage &picture, std::optional<QColor> dot);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _diameter;
    QString _address;
    std::optional<QColor> _dot;
};
