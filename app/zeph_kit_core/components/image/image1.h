#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

// How a picture fills its box.
enum class BoxFit { contain, cover, fill, fitWidth, fitHeight, none, scaleDown };

// The destination rectangle of a picture of a size in a box, centred.
[[nodiscard]] QRectF fitPicture(const QSizeF &picture, const QRectF &box, BoxFit fit);

// A picture from the network (a path that begins with "http://" or
// "https://") or from the app's assets (a path such as "assets/x.png", found
// in the resources at ":/assets/x.png"). An absent height or width takes
// all the room the parent gives along that axis. An asset picture is drawn
// in color when one is given (every pixel takes the colour and keeps its
// own opacity); a network picture always shows its own colours. A network
// picture comes through the app's picture fetch (ZKSeams::fetchPicture,
// which bounds its size); while it loads, or when it cannot be loaded,
// nothing is drawn.
class ZKImage1 : public QWidget {
    Q_OBJECT
public:
    explicit ZKImage1(const QString &path, std::optional<double> height = std::nullopt,
                      std::optional<double> width = std::nullopt, BoxFit fit = BoxFit::contain,
                      std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    ~ZKImage1() override;

    [[nodiscard]] QString path() const { return _path; }
    [[nodiscard]] bool isNetwork() const { return _network; }
    [[nodiscard]] BoxFit fit() const { return _fit; }
    [[nodiscard]] std::optional<QColor> color() const { return _color; }
    void setColor(const QColor &color);
    // The picture as loaded (empty while loading or when it failed).
    [[nodiscard]] QImage picture() const { return _image; }
    // Where the picture is drawn at the current size.
    [[nodiscard]] QRectF pictureRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fetch();

    QString _path;
    bool _network;
    std::optional<double> _height;
    std::optional<double> _width;
    BoxFit _fit;
    std::optional<QColor> _color;
    QImage _image;
    QImage _tinted;
};
