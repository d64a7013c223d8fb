#include "app/widgets/myPhone/extensionTileGrid.h"

#include "app/ui/components/networkAvatar.h"
#include "app/ui/components/pictureCache.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolTip>

#include <cmath>

namespace {

const QColor kTileGrey = ZKPalette::argb(0xFFE0E0E0);
const QColor kBusyOrange = ZKPalette::argb(0xFFFF9800);
const QColor kReachableGreen = ZKPalette::argb(0xFF8BC34A);
constexpr double kNameSize = 20;

} // namespace

ExtensionTileGrid::ExtensionTileGrid(AddressOf addressOf, TapHandler onTap, QWidget *parent)
    : QWidget(parent), _addressOf(std::move(addressOf)), _onTap(std::move(onTap))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&PictureCache::instance(), &PictureCache::loaded, this, [this](const QString &) { update(); });
}

QColor ExtensionTileGrid::tileColor(const ExtensionModel &e)
{
    if (e.onHold)
        return kBusyOrange;
    if (e.isblocked)
        return ZKPalette::red;
    return kTileGrey;
}

QColor ExtensionTileGrid::dotColor(const ExtensionModel &e)
{
    return e.isReachable() ? kReachableGreen : ZKPalette::red;
}

QString ExtensionTileGrid::toolTipFor(const ExtensionModel &e)
{
    QString state = e.isReachable() ? tr("Available") : tr("Unavailable");
    if (e.onHold)
        state = tr("Busy");
    else if (e.isblocked)
        state = tr("Blocked");
    return e.number + QStringLiteral(" · ") + state;
}

bool ExtensionTileGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (const ExtensionModel *e = itemAt(help->pos()))
            QToolTip::showText(help->globalPos(), toolTipFor(*e), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

namespace {

// Whether the tile of a record would be drawn differently.
bool drawnAlike(const ExtensionModel &a, const ExtensionModel &b)
{
    return a.number == b.number && a.name == b.name && a.username == b.username && a.photo == b.photo &&
           a.onHold == b.onHold && a.isblocked == b.isblocked && a.isReachable() == b.isReachable();
}

// Whether a record differs in any field the grid keeps.
bool sameRecord(const ExtensionModel &a, const ExtensionModel &b)
{
    return a.number == b.number && a.name == b.name && a.photo == b.photo && a.username == b.username &&
           a.status == b.status && a.redialCount == b.redialCount && a.onHold == b.onHold &&
           a.isblocked == b.isblocked && a.aienabled == b.aienabled;
}

} // namespace

void ExtensionTileGrid::setSections(const std::vector<ExtensionModel> &fixed,
                                    const std::vector<ExtensionModel> &directory)
{
    const bool sameLayout = !_addressesStale && fixed.size() == _fixed.size() && directory.size() == _directory.size();
    if (!sameLayout) {
        _fixedAddresses = addressesOf(fixed, _fixed, _fixedAddresses);
        _directoryAddresses = addressesOf(directory, _directory, _directoryAddresses);
        _fixed = fixed;
        _directory = directory;
        _addressesStale = false;
        updateHeight();
        update();
        return;
    }
    // A presence change comes back as the same records with another status:
    // only the records that changed are copied, their addresses worked out
    // again only when what they are made from changed, and only the tiles
    // that look different drawn again.
    const Metrics m = metrics(width());
    QRegion changed;
    for (int section = 0; section < 2; ++section) {
        auto &kept = section == 0 ? _fixed : _directory;
        auto &addresses = section == 0 ? _fixedAddresses : _directoryAddresses;
        const auto &incoming = section == 0 ? fixed : directory;
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            const ExtensionModel &after = incoming[i];
            ExtensionModel &before = kept[i];
            if (sameRecord(before, after))
                continue;
            if (!drawnAlike(before, after))
                changed += tileAt(section, i, m).toAlignedRect();
            const bool sameAddress =
                before.number == after.number && before.username == after.username && before.photo == after.photo;
            before = after;
            if (!sameAddress)
                addresses[i] = _addressOf ? _addressOf(before) : QString();
        }
    }
    if (!changed.isEmpty())
        update(changed);
}

// The picture addresses of new records; a record at the same place with the
// same number, user and photo keeps the address it had, unless every address
// is to be worked out anew.
std::vector<QString> ExtensionTileGrid::addressesOf(const std::vector<ExtensionModel> &items,
                                                    const std::vector<ExtensionModel> &before,
                                                    const std::vector<QString> &known) const
{
    std::vector<QString> out;
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ExtensionModel &e = items[i];
        const bool same = !_addressesStale && i < before.size() && i < known.size() && before[i].number == e.number &&
                          before[i].username == e.username && before[i].photo == e.photo;
        out.push_back(same ? known[i] : (_addressOf ? _addressOf(e) : QString()));
    }
    return out;
}

void ExtensionTileGrid::askPicturesAgain()
{
    _requested.clear();
    _addressesStale = true;
}

ExtensionTileGrid::Metrics ExtensionTileGrid::metrics(int width) const
{
    const double available = std::max(1, width - 2 * margin);
    Metrics m;
    m.columns = std::max(1, int(std::ceil((available + spacing) / double(maxTileWidth + spacing))));
    m.tile = (available - (m.columns - 1) * spacing) / m.columns;
    return m;
}

int ExtensionTileGrid::sectionHeight(std::size_t count, const Metrics &m) const
{
    if (count == 0)
        return 2 * margin;
    const std::size_t rows = (count + std::size_t(m.columns) - 1) / std::size_t(m.columns);
    return int(std::ceil(2 * margin + rows * m.tile + (rows - 1) * spacing));
}

int ExtensionTileGrid::heightForWidth(int width) const
{
    const Metrics m = metrics(width);
    return sectionHeight(_fixed.size(), m) + sectionHeight(_directory.size(), m);
}

QSize ExtensionTileGrid::sizeHint() const
{
    const int w = 4 * maxTileWidth + 3 * spacing + 2 * margin;
    return QSize(w, heightForWidth(w));
}

void ExtensionTileGrid::updateHeight()
{
    const int h = heightForWidth(width() > 0 ? width() : sizeHint().width());
    if (minimumHeight() != h)
        setFixedHeight(h);
    updateGeometry();
}

void ExtensionTileGrid::resizeEvent(QResizeEvent *)
{
    updateHeight();
}

QRectF ExtensionTileGrid::tileAt(int section, std::size_t index, const Metrics &m) const
{
    const double top = section == 0 ? 0 : sectionHeight(_fixed.size(), m);
    const std::size_t row = index / std::size_t(m.columns);
    const std::size_t column = index % std::size_t(m.columns);
    return QRectF(margin + column * (m.tile + spacing), top + margin + row * (m.tile + spacing), m.tile, m.tile);
}

QRect ExtensionTileGrid::tileRect(int section, const QString &number) const
{
    const auto &items = section == 0 ? _fixed : _directory;
    const Metrics m = metrics(width());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].number == number)
            return tileAt(section, i, m).toRect();
    }
    return {};
}

const ExtensionModel *ExtensionTileGrid::itemAt(QPoint point) const
{
    const Metrics m = metrics(width());
    const double fixedHeight = sectionHeight(_fixed.size(), m);
    const int section = point.y() < fixedHeight ? 0 : 1;
    const auto &items = section == 0 ? _fixed : _directory;
    const double y = point.y() - (section == 0 ? 0 : fixedHeight) - margin;
    const double x = point.x() - margin;
    if (x < 0 || y < 0)
        return nullptr;
    const auto column = std::size_t(x / (m.tile + spacing));
    const auto row = std::size_t(y / (m.tile + spacing));
    if (column >= std::size_t(m.columns) || std::fmod(x, m.tile + spacing) > m.tile ||
        std::fmod(y, m.tile + spacing) > m.tile)
        return nullptr;
    const std::size_t index = row * std::size_t(m.columns) + column;
    return index < items.size() ? &items[index] : nullptr;
}

void ExtensionTileGrid::paintTile(QPainter &painter, const QRectF &tile, const ExtensionModel &e,
                                  const QString &address) const
{
    const QRectF background(tile.left(), tile.top(), tile.width(), std::min<double>(backgroundHeight, tile.height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tileColor(e));
    painter.drawRoundedRect(background, 4, 4);

    painter.setPen(ZKPalette::black);
    painter.setFont(ZKFonts::text(kNameSize, 500));
    const QString name = e.name.isEmpty() ? e.number : e.name;
    const QRectF nameBox(background.left() + 4, background.top() + 4, background.width() - 8, kNameSize * 1.4);
    painter.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop,
                     painter.fontMetrics().elidedText(name, Qt::ElideRight, int(nameBox.width())));

    const double d = std::min<double>(avatarDiameter, background.height() - nameBox.height() - 10);
    const QRectF circle(background.center().x() - d / 2, background.bottom() - d - 4, d, d);
    NetworkAvatar::paint(painter, circle, PictureCache::instance().picture(address), dotColor(e));
}

void ExtensionTileGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Metrics m = metrics(width());
    const QRectF dirty = event->rect();
    for (int section = 0; section < 2; ++section) {
        const auto &items = section == 0 ? _fixed : _directory;
        const auto &addresses = section == 0 ? _fixedAddresses : _directoryAddresses;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QRectF tile = tileAt(section, i, m);
            if (tile.top() > dirty.bottom())
                break;
            if (!tile.intersects(dirty))
                continue;
            // A picture is asked for once its tile first shows, not for the
            // thousands of tiles below the fold.
            if (!_requested.contains(addresses[i])) {
                _requested.insert(addresses[i]);
                PictureCache::instance().request(addresses[i]);
            }
            paintTile(painter, tile, items[i], addresses[i]);
        }
    }
}

void ExtensionTileGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _pressAt = event->position().toPoint();
}

void ExtensionTileGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || _pressAt.x() < 0)
        return;
    const ExtensionModel *pressed = itemAt(_pressAt);
    const ExtensionModel *released = itemAt(event->position().toPoint());
    _pressAt = QPoint(-1, -1);
    if (pressed && pressed == released && _onTap) {
        const ExtensionModel copy = *pressed;
        _onTap(copy);
    }
}
