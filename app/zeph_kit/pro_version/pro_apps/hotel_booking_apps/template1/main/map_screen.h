#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

#include <vector>

class ZKBox;

// The hotel listing's map: a plain canvas in Web-Mercator (the world is
// 256 * 2^zoom logical pixels wide) centred on the camera, with four pins
// anchored at their bottom centre. A drag pans, the wheel zooms; no tiles are
// fetched. A tap on a pin or on the map shows or hides the first sample
// hotel's card over the bottom.
class MapScreen final : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        QString id;
        double latitude;
        double longitude;
    };
    struct Camera {
        double latitude;
        double longitude;
        double zoom;
    };

    static constexpr Camera initialCamera{37.42796133580664, -122.085749655962, 14.4746};
    // The default pin: its tip is the marker's point.
    static constexpr int pinWidth = 26;
    static constexpr int pinHeight = 40;

    explicit MapScreen(QWidget *parent = nullptr);

    [[nodiscard]] const std::vector<Marker> &markers() const { return _markers; }
    [[nodiscard]] const Camera &camera() const { return _camera; }
    [[nodiscard]] bool cardShown() const { return _cardShown; }
    [[nodiscard]] QWidget *cardPanel() const;
    // Where a point of the world lies on the canvas at the current camera.
    [[nodiscard]] QPointF toCanvas(double latitude, double longitude) const;
    // The area a marker's pin covers on the canvas.
    [[nodiscard]] QRectF pinRect(const Marker &marker) const;

    // The projection: a point's place in a world of the given width.
    [[nodiscard]] static QPointF project(double latitude, double longitude, double worldWidth);
    [[nodiscard]] static double worldWidth(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void flipCard();
    void placeCard();
    void moveCameraBy(QPointF canvasDelta);

    std::vector<Marker> _markers;
    Camera _camera = initialCamera;
    bool _cardShown = false;
    ZKBox *_card = nullptr;
    QPointF _pressAt;
    QPointF _lastDragAt;
    bool _pressed = false;
    bool _dragging = false;
};
