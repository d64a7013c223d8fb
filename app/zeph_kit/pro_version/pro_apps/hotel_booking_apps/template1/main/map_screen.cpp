/*
 * Paints the pins over a plain grid and turns mouse input into camera changes. Positions on the
 * canvas follow from _camera through project() and toCanvas(), so a pan or a zoom only moves the
 * camera and asks for a repaint. A press records where it began, a move decides whether it is a
 * drag, and a release without a drag flips the hotel card. The card is a child widget outside any
 * layout, so it is placed by hand on each resize and each flip.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/map_screen.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/dummy_data.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double tileSize = 256;
constexpr double minZoom = 1;
constexpr double maxZoom = 21;
// A press that moves less than this is a tap, not a drag.
constexpr double tapSlop = 6;
constexpr int cardSideInset = 16;
constexpr int cardBottomInset = 20;
constexpr QColor landColour = ZKPalette::argb(0xFFEFEBE3);
constexpr QColor gridColour = ZKPalette::argb(0xFFDCD6CA);
constexpr QColor pinColour = ZKPalette::argb(0xFFEA4335);
constexpr QColor pinEdgeColour = ZKPalette::argb(0xFFA52714);
constexpr QColor pinDotColour = ZKPalette::argb(0xFF3A0E08);

// The latitude a normalised Mercator y (0 at the top of the world) stands for.
double latitudeOf(double y)
{
    // The inverse of the y part of project(). Here n runs from pi at y = 0 to -pi at y = 1: y =
    // 0.5 gives the equator, and y = 0 gives about 85.05 degrees north, the edge of the map.
    const double n = std::numbers::pi * (1 - 2 * y);
    return std::atan(std::sinh(n)) * 180 / std::numbers::pi;
}

} // namespace

MapScreen::MapScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MapScreen"));
    constexpr double longitude = -122.085749655962;
    _markers = {
        {QStringLiteral("1"), 37.41796133580664, longitude},
        {QStringLiteral("2"), 37.45796133580664, longitude},
        {QStringLiteral("3"), 37.48796133580664, longitude},
        {QStringLiteral("4"), 37.42196133580664, longitude},
    };

    _card = new ZKBox(this);
    _card->setObjectName(QStringLiteral("MapHotelCard"));
    _card->setFill(ZKPalette::white);
    _card->setRadius(20);
    // Presses on the card are its own: they never reach the map as a tap.
    _card->setAttribute(Qt::WA_NoMousePropagation);
    auto *layout = new QVBoxLayout(_card);
    layout->setContentsMargins(0, 0, 0, 0);
    // front() on an empty vector is undefined, so without sample hotels the card stays empty.
    if (!hotelsDummyData().empty())
        layout->addWidget(new HotelCard1(
            hotelsDummyData().front(), [](const HotelModel &) {}, [](const HotelModel &) {}));
    _card->hide();
}

QWidget *MapScreen::cardPanel() const
{
    return _card;
}

double MapScreen::worldWidth(double zoom)
{
    return tileSize * std::pow(2.0, zoom);
}

QPointF MapScreen::project(double latitude, double longitude, double worldWidth)
{
    // Latitude and longitude 0 give x = y = 0.5, the middle of the world, which is (128, 128) in a
    // world 256 wide. y grows southwards, as widget coordinates do. Only latitudes within about
    // 85.05 degrees of the equator land between 0 and the world's width.
    const double lat = latitude * std::numbers::pi / 180;
    const double x = (longitude + 180) / 360;
    const double y = 0.5 - std::log(std::tan(std::numbers::pi / 4 + lat / 2)) / (2 * std::numbers::pi);
    return {x * worldWidth, y * worldWidth};
}

QPointF MapScreen::toCanvas(double latitude, double longitude) const
{
    // Both points are projected at the same world width, so their difference is in canvas pixels.
    // Adding half the size puts the camera in the middle: at (200, 300) on a canvas of 400 by 600.
    const double world = worldWidth(_camera.zoom);
    const QPointF centre = project(_camera.latitude, _camera.longitude, world);
    const QPointF point = project(latitude, longitude, world);
    return point - centre + QPointF(width() / 2.0, height() / 2.0);
}

QRectF MapScreen::pinRect(const Marker &marker) const
{
    const QPointF tip = toCanvas(marker.latitude, marker.longitude);
    // A tip at (100, 200) gives a box with its top left at (87, 160), 26 wide and 40 high.
    return {tip.x() - pinWidth / 2.0, tip.y() - pinHeight, double(pinWidth), double(pinHeight)};
}

void MapScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), landColour);

    // Tile borders, so that a pan or a zoom shows on an empty canvas.
    const QPointF origin = toCanvas(85.05112878, -180);
    // One tile at the whole zoom level below, enlarged by the fraction: zoom 14.4746 gives 256 *
    // 2^0.4746, about 356 pixels. The step stays from 256 to just under 512, so the number of
    // lines does not grow with the zoom. The origin is the world's top left corner, where the
    // tiles begin.
    const double step = tileSize * std::pow(2.0, _camera.zoom - std::floor(_camera.zoom));
    painter.setPen(QPen(gridColour, 1));
    // fmod keeps the sign of the origin: -1000 with a step of 256 starts at -232, just off the
    // canvas, and the next line falls at 24.
    for (double x = std::fmod(origin.x(), step); x < width(); x += step)
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    for (double y = std::fmod(origin.y(), step); y < height(); y += step)
        painter.drawLine(QPointF(0, y), QPointF(width(), y));

    for (const Marker &marker : _markers) {
        const QRectF box = pinRect(marker);
        if (!box.intersects(rect()))
            continue;
        // Half the pin's width is the radius of its round head; the other proportions of the shape
        // are multiples of it.
        const double r = box.width() / 2;
        const QPointF head(box.center().x(), box.top() + r);
        QPainterPath path;
        path.moveTo(box.center().x(), box.bottom());
        path.cubicTo(box.left() + r * 0.35, box.top() + r * 2.2, box.left(), head.y() + r * 0.6, box.left(), head.y());
        // Sweeps clockwise from the left side over the top to the right, joining the two curves
        // that meet at the tip.
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -180);
        path.cubicTo(box.right(), head.y() + r * 0.6, box.right() - r * 0.35, box.top() + r * 2.2, box.center().x(),
                     box.bottom());
        painter.setPen(QPen(pinEdgeColour, 1));
        painter.setBrush(pinColour);
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pinDotColour);
        painter.drawEllipse(head, r * 0.35, r * 0.35);
    }
}

void MapScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void MapScreen::placeCard()
{
    // A canvas narrower than both insets would give a negative width: 20 - 32 becomes 0, not -12.
    const int cardWidth = std::max(0, width() - 2 * cardSideInset);
    // The height follows the width where the card's layout allows it, and the top edge is then
    // counted up from the canvas's bottom.
    const int cardHeight = _card->hasHeightForWidth() ? _card->heightForWidth(cardWidth) : _card->sizeHint().height();
    _card->setGeometry(cardSideInset, height() - cardBottomInset - cardHeight, cardWidth, cardHeight);
}

void MapScreen::flipCard()
{
    _cardShown = !_cardShown;
    // Placed again before it is shown, since the height its content needs may have changed since
    // the last resize.
    placeCard();
    _card->setVisible(_cardShown);
    _card->raise();
    update();
}

void MapScreen::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only the left button sets this, and the move and release handlers ignore whatever comes
    // without it.
    _pressed = true;
    _dragging = false;
    _pressAt = _lastDragAt = event->position();
}

void MapScreen::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    // The slop is measured as |dx| + |dy|: a move of (3, 2) is still a tap, (4, 2) starts a drag.
    // Once started, a drag stays one even if the pointer returns to where it was pressed.
    if (!_dragging && (event->position() - _pressAt).manhattanLength() < tapSlop)
        return;
    _dragging = true;
    // Last position minus new: pulling 10 pixels to the right moves the camera 10 to the left, so
    // the map follows the pointer. The first step also covers the distance held back by the slop.
    moveCameraBy(_lastDragAt - event->position());
    _lastDragAt = event->position();
}

void MapScreen::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    _pressed = false;
    if (_dragging)
        return;
    // A pin and the map beneath it take the same tap once: either flips the card.
    flipCard();
}

void MapScreen::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch reports 120, which makes one step and half a zoom level. Purely sideways
    // scrolling gives 0 and is left alone.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    // Zoom about the pointer: the world point under it stays under it.
    const QPointF anchor = event->position();
    const QPointF fromCentre = anchor - QPointF(width() / 2.0, height() / 2.0);
    const double before = worldWidth(_camera.zoom);
    const QPointF anchorWorld = project(_camera.latitude, _camera.longitude, before) + fromCentre;
    const double zoom = std::clamp(_camera.zoom + steps * 0.5, minZoom, maxZoom);
    const double after = worldWidth(zoom);
    // With the centre at x = 900 and the pointer 100 to its right, the anchor is at 1000. One
    // level in doubles that to 2000, so the centre becomes 1900 and the pointer is over 2000
    // again. At a zoom limit the ratio is 1 and the camera stays put.
    const QPointF centre = anchorWorld * (after / before) - fromCentre;
    _camera.zoom = zoom;
    _camera.latitude = latitudeOf(std::clamp(centre.y() / after, 0.0, 1.0));
    _camera.longitude = centre.x() / after * 360 - 180;
    update();
    event->accept();
}

void MapScreen::moveCameraBy(QPointF canvasDelta)
{
    const double world = worldWidth(_camera.zoom);
    const QPointF centre = project(_camera.latitude, _camera.longitude, world) + canvasDelta;
    // The clamp stops the camera at the top and bottom edges of the world.
    _camera.latitude = latitudeOf(std::clamp(centre.y() / world, 0.0, 1.0));
    // Longitude wraps round instead: 190 becomes -170, so panning on past the date line keeps it
    // within 180 either way.
    _camera.longitude = std::remainder(centre.x() / world * 360 - 180, 360.0);
    update();
}
