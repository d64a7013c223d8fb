/*
 * Lays out, paints and handles input for two sections of tiles, with all geometry derived from the
 * widget's width through metrics() and tileAt(). setSections() stores the records and their
 * picture addresses in parallel vectors, and paintEvent() reads both by the same index. Mouse
 * input finds a record with itemAt(), while the keyboard moves _current, a flat index that counts
 * the fixed section first. Both end in the tap handler. After askPicturesAgain(), the next
 * setSections() works out every address anew.
 */
#include "app/widgets/myPhone/extensionTileGrid.h"

#include "app/ui/components/networkAvatar.h"
#include "app/ui/components/pictureCache.h"
#include "app/zeph_kit_core/helper/accessible_names.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

const QColor kTileGrey = ZKPalette::argb(0xFFE0E0E0);
constexpr double kNameSize = 20;

} // namespace

ExtensionTileGrid::ExtensionTileGrid(AddressOf addressOf, TapHandler onTap, QWidget *parent)
    : QWidget(parent), _addressOf(std::move(addressOf)), _onTap(std::move(onTap))
{
    // The height follows from the width, so the policy must say so; updateHeight() then fixes the
    // actual height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Reached by Tab only: a click taps a tile and leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    ZKAccessible::setRole(this, QAccessible::List);
    setAccessibleName(tr("Directory"));
    // The signal's address is not matched to tiles, so a loaded picture repaints the whole visible
    // grid.
    connect(&PictureCache::instance(), &PictureCache::loaded, this, [this](const QString &) { update(); });
}

QColor ExtensionTileGrid::tileColor(const ExtensionModel &e)
{
    // Hold is tested before blocked, so a record with both flags is orange. toolTipFor() keeps the
    // same order, so colour and text agree.
    if (e.onHold)
        return ZKPalette::orange;
    if (e.isblocked)
        return ZKPalette::red;
    return kTileGrey;
}

QColor ExtensionTileGrid::dotColor(const ExtensionModel &e)
{
    return e.isReachable() ? ZKPalette::lightGreen : ZKPalette::red;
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
    // Compares what paintTile() depends on: the text, the two colours and the fields the picture
    // address is made from. Status counts only through isReachable(), so a change between two
    // reachable statuses needs no repaint. A new field used in painting must be added here too.
    return a.number == b.number && a.name == b.name && a.username == b.username && a.photo == b.photo &&
           a.onHold == b.onHold && a.isblocked == b.isblocked && a.isReachable() == b.isReachable();
}

// Whether a record differs in any field the grid keeps.
bool sameRecord(const ExtensionModel &a, const ExtensionModel &b)
{
    // Compares the status itself, not just reachability, so that a change with no visible effect
    // is still copied into the kept record.
    return a.number == b.number && a.name == b.name && a.photo == b.photo && a.username == b.username &&
           a.status == b.status && a.redialCount == b.redialCount && a.onHold == b.onHold &&
           a.isblocked == b.isblocked && a.aienabled == b.aienabled;
}

} // namespace

void ExtensionTileGrid::setSections(const std::vector<ExtensionModel> &fixed,
                                    const std::vector<ExtensionModel> &directory)
{
    // Only the counts are compared, not the numbers. A list of the same length in another order
    // takes the path below, which updates each place on its own. Stale addresses force the full
    // path even when the counts match.
    const bool sameLayout = !_addressesStale && fixed.size() == _fixed.size() && directory.size() == _directory.size();
    if (!sameLayout) {
        // Both address lists must be made before _fixed and _directory are overwritten, because
        // addressesOf() compares the new records with the old ones.
        _fixedAddresses = addressesOf(fixed, _fixed, _fixedAddresses);
        _directoryAddresses = addressesOf(directory, _directory, _directoryAddresses);
        _fixed = fixed;
        _directory = directory;
        _addressesStale = false;
        updateHeight();
        update();
        // A shorter list may have dropped the current tile. With 5 records left, index 9 becomes
        // 4; with none left it becomes -1, which means no current tile.
        if (_current >= 0)
            setCurrent(std::min<int>(_current, int(_fixed.size() + _directory.size()) - 1));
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
            // This comparison and the address one below need the old record, so both come before
            // the assignment.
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
    // The current tile's state may have changed, and its description is also the widget's
    // accessible name.
    if (const ExtensionModel *e = currentItem())
        setAccessibleName(toolTipFor(*e));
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
        // The bounds checks let a longer new list run past the old one; records beyond its end get
        // a fresh address.
        const bool same = !_addressesStale && i < before.size() && i < known.size() && before[i].number == e.number &&
                          before[i].username == e.username && before[i].photo == e.photo;
        out.push_back(same ? known[i] : (_addressOf ? _addressOf(e) : QString()));
    }
    return out;
}

void ExtensionTileGrid::askPicturesAgain()
{
    // Nothing is repainted or worked out here. The emptied set lets each address be requested once
    // more when its tile is next drawn, and the flag is cleared by the next setSections().
    _requested.clear();
    _addressesStale = true;
}

ExtensionTileGrid::Metrics ExtensionTileGrid::metrics(int width) const
{
    const double available = std::max(1, width - 2 * margin);
    Metrics m;
    // Rounding up keeps a tile at or below maxTileWidth. A width of 600 leaves 560, and 574 / 134
    // = 4.28 gives 5 columns of (560 - 4 * 14) / 5 = 100.8 each. The lower bounds of 1 keep a very
    // narrow widget from dividing by zero.
    m.columns = std::max(1, int(std::ceil((available + spacing) / double(maxTileWidth + spacing))));
    m.tile = (available - (m.columns - 1) * spacing) / m.columns;
    return m;
}

int ExtensionTileGrid::sectionHeight(std::size_t count, const Metrics &m) const
{
    // An empty section still takes its two margins. Returning early also keeps rows - 1 below from
    // wrapping round, as rows is unsigned.
    if (count == 0)
        return 2 * margin;
    // Rounds up to whole rows: 7 tiles in 5 columns make 2 rows, and with tiles of 100.8 the
    // height is 40 + 201.6 + 14 = 255.6, so 256.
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
    // The width at which four columns come out at full size: 480 + 42 + 40 = 562.
    const int w = 4 * maxTileWidth + 3 * spacing + 2 * margin;
    return QSize(w, heightForWidth(w));
}

void ExtensionTileGrid::updateHeight()
{
    const int h = heightForWidth(width() > 0 ? width() : sizeHint().width());
    // Setting the height can cause another resize event, which comes back here; the comparison
    // ends that round, since the same width gives the same height.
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
    // The directory starts where the fixed section's height ends, so its tiles move when the fixed
    // count changes the number of rows.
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
    // Points in the left or top margin stop here, before a negative value would be converted to an
    // unsigned column or row.
    if (x < 0 || y < 0)
        return nullptr;
    const auto column = std::size_t(x / (m.tile + spacing));
    const auto row = std::size_t(y / (m.tile + spacing));
    // The remainder tells a tile from the gap after it. With tiles of 100.8 the step is 114.8, so
    // x = 110 lies in the gap and hits nothing, while x = 120 leaves 5.2 and hits column 1.
    if (column >= std::size_t(m.columns) || std::fmod(x, m.tile + spacing) > m.tile ||
        std::fmod(y, m.tile + spacing) > m.tile)
        return nullptr;
    const std::size_t index = row * std::size_t(m.columns) + column;
    return index < items.size() ? &items[index] : nullptr;
}

void ExtensionTileGrid::paintTile(QPainter &painter, const QRectF &tile, const ExtensionModel &e,
                                  const QString &address) const
{
    // The coloured box is at most backgroundHeight tall, so a tile 120 high keeps 20 empty below
    // it, though those 20 still count as the tile in itemAt().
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

    // The picture shrinks when the box is low. A box of 100 has 100 - 28 - 10 = 62 to spare and
    // takes the full 48; a box of 80 leaves 42.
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
            // Tiles come in row order, so once one starts below the dirty area the rest of its
            // section does too.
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
    // A negative x marks that no left press is pending.
    if (event->button() != Qt::LeftButton || _pressAt.x() < 0)
        return;
    // Both points are looked up now rather than keeping a pointer from the press, because
    // setSections() may have replaced the records in between. A tap counts only when press and
    // release fall on the same tile.
    const ExtensionModel *pressed = itemAt(_pressAt);
    const ExtensionModel *released = itemAt(event->position().toPoint());
    _pressAt = QPoint(-1, -1);
    if (pressed && pressed == released && _onTap) {
        // The handler gets a copy, so its argument stays valid even if the call leads to the
        // records being replaced.
        const ExtensionModel copy = *pressed;
        _onTap(copy);
    }
}

const ExtensionModel *ExtensionTileGrid::currentItem() const
{
    if (_current < 0)
        return nullptr;
    const auto index = std::size_t(_current);
    if (index < _fixed.size())
        return &_fixed[index];
    // The flat index is turned into a directory index: with 7 fixed tiles, 8 means directory entry
    // 1. An index past the end gives null.
    return index - _fixed.size() < _directory.size() ? &_directory[index - _fixed.size()] : nullptr;
}

QRect ExtensionTileGrid::currentTileRect() const
{
    if (!currentItem())
        return {};
    const auto index = std::size_t(_current);
    const int section = index < _fixed.size() ? 0 : 1;
    return tileAt(section, section == 0 ? index : index - _fixed.size(), metrics(width())).toAlignedRect();
}

void ExtensionTileGrid::setCurrent(int index)
{
    // The old rectangle must be taken before _current changes, or the old tile would keep its
    // focus look.
    const QRect before = currentTileRect();
    _current = index;
    const QRect tile = currentTileRect();
    // The focus look goes round the tile's painted box, in the gap between tiles.
    QRectF painted(tile);
    painted.setHeight(std::min<double>(backgroundHeight, painted.height()));
    // The look reaches 5 beyond the box, and an empty value is set when there is no current tile.
    // The updates below reach 6, so they cover it.
    setProperty("zkFocusRect", tile.isEmpty() ? QVariant() : QVariant(painted.adjusted(-5, -5, 5, 5)));
    setProperty("zkFocusRadius", 8.0);
    const ExtensionModel *e = currentItem();
    setAccessibleName(e ? toolTipFor(*e) : tr("Directory"));
    for (QWidget *ring : findChildren<QWidget *>(QStringLiteral("ZKFocusRing"), Qt::FindDirectChildrenOnly))
        ring->update();
    update(before.adjusted(-6, -6, 6, 6));
    update(tile.adjusted(-6, -6, 6, 6));
    if (tile.isEmpty())
        return;
    // Scrolled into sight, as a focused control is.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (area->widget()) {
                const QPoint centre = mapTo(area->widget(), tile.center());
                area->ensureVisible(centre.x(), centre.y(), tile.width() / 2 + margin, tile.height() / 2 + margin);
            }
            // Only the nearest scroll area is moved.
            break;
        }
    }
}

int ExtensionTileGrid::moved(int key) const
{
    const int fixedCount = int(_fixed.size());
    const int total = fixedCount + int(_directory.size());
    const int columns = metrics(width()).columns;
    // Expects a current tile and at least one record; keyPressEvent() ensures both by returning
    // early on an empty grid and by sending Home while _current is -1.
    const int i = _current;
    const bool inFixed = i < fixedCount;
    const int column = inFixed ? i % columns : (i - fixedCount) % columns;
    switch (key) {
    case Qt::Key_Right:
        return std::min(i + 1, total - 1);
    case Qt::Key_Left:
        return std::max(i - 1, 0);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return total - 1;
    case Qt::Key_Down:
        // With 7 fixed tiles in 5 columns, Down from 3 would reach 8, past the fixed section, so
        // it goes to 7 + 3 = 10, the same column of the directory.
        if (inFixed && i + columns >= fixedCount) {
            // Into the directory's first row, at the same column.
            return fixedCount < total ? std::min(fixedCount + column, total - 1) : i;
        }
        return i + columns < total ? i + columns : i;
    case Qt::Key_Up:
        if (!inFixed && i - columns < fixedCount) {
            // Into the fixed grid's last row, at the same column.
            if (fixedCount == 0)
                return i;
            // The integer division finds the last row's first index: with 7 fixed tiles in 5
            // columns, 6 / 5 * 5 = 5. Up from 10, column 3, would be 8 and is held to 6, the last
            // fixed tile.
            const int lastRow = (fixedCount - 1) / columns * columns;
            return std::min(lastRow + column, fixedCount - 1);
        }
        return i - columns >= 0 ? i - columns : i;
    default:
        return i;
    }
}

void ExtensionTileGrid::keyPressEvent(QKeyEvent *event)
{
    const int total = int(_fixed.size() + _directory.size());
    if (total == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        setCurrent(moved(_current < 0 ? Qt::Key_Home : event->key()));
        // What a hover says, said for the tile the keyboard is on.
        if (hasFocus())
            QToolTip::showText(mapToGlobal(currentTileRect().bottomLeft()), accessibleName(), this);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Auto-repeat is ignored so that a held key taps once.
        if (const ExtensionModel *e = currentItem(); e && _onTap && !event->isAutoRepeat()) {
            const ExtensionModel copy = *e;
            _onTap(copy);
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ExtensionTileGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    const int total = int(_fixed.size() + _directory.size());
    // The first focus turns -1 into 0, and later ones return to the tile left before, as long as
    // it is within the list.
    setCurrent(total == 0 ? -1 : std::clamp(_current, 0, total - 1));
}
