#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A picture of the chat pages, probed by its own fetch each time it is made:
// one request per address, no waiting period and no memory of failures. It
// shows the picture once the fetch gave it and stays empty otherwise ("The
// image exists!" or "Error: " and the reason on the console).
class ChatPicture final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { round, box };

    // diameter: the round avatar's size; a box is as wide as its row allows
    // and keeps the picture's proportions.
    ChatPicture(Shape shape, int diameter, QWidget *parent = nullptr);

    // Starts the fetch of address; an empty address shows nothing.
    void setAddress(const QString &address);
    [[nodiscard]] QString address() const { return _address; }
    [[nodiscard]] bool showsPicture() const { return !_picture.isNull(); }

    QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return _shape == Shape::box; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape _shape;
    int _diameter;
    QString _address;
    QImage _picture;
};
