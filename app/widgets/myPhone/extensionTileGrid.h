#pragma once

#include "app/models/myPhone/extensionModel.h"

#include <QColor>
#include <QRect>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// The directory's two grids, drawn as one view in one scrolling column: the
// fixed entries first, then the extensions of the join. Each grid places
// square tiles at most 120 wide, as many per row as fit, 14 apart, within a
// margin of 20. Tiles are painted, not made of widgets, so that thousands of
// them show and repaint quickly; a presence change repaints, it asks for no
// picture again. By keyboard the grid is one stop of the Tab chain with a
// current tile: the arrows move it (across both grids), Enter or Space taps
// it, and the focus look is drawn around it.
class ExtensionTileGrid final : public QWidget {
    Q_OBJECT
public:
    using TapHandler = std::function<void(const ExtensionModel &)>;
    // The picture address of a record (the directory's chain of choices).
    using AddressOf = std::function<QString(const ExtensionModel &)>;

    ExtensionTileGrid(AddressOf addressOf, TapHandler onTap, QWidget *parent = nullptr);

    // Shows the records. A tile's picture is asked for the first time the
    // tile is drawn, and again only after askPicturesAgain() (a new load,
    // perhaps of another join: the addresses are worked out anew too).
    void setSections(const std::vector<ExtensionModel> &fixed, const std::vector<ExtensionModel> &directory);
    void askPicturesAgain();
    [[nodiscard]] const std::vector<ExtensionModel> &fixedItems() const { return _fixed; }
    [[nodiscard]] const std::vector<ExtensionModel> &directoryItems() const { return _directory; }

    // The tile of a number in a section (0 fixed, 1 directory), in this
    // view's coordinates; empty when not shown.
    [[nodiscard]] QRect tileRect(int section, const QString &number) const;
    // The record under a point, or null.
    [[nodiscard]] const ExtensionModel *itemAt(QPoint point) const;
    // The keyboard's tile, or null while there is none; and its rectangle.
    [[nodiscard]] const ExtensionModel *currentItem() const;
    [[nodiscard]] QRect currentTileRect() const;

    // The tile's background: light grey, orange when busy, red when blocked
    // (busy wins).
    static QColor tileColor(const ExtensionModel &e);
    // The presence dot: light green when reachable, red otherwise.
    static QColor dotColor(const ExtensionModel &e);
    // What a tile's hover says: the number and the state its colours show.
    static QString toolTipFor(const ExtensionModel &e);

    static constexpr int maxTileWidth = 120;
    static constexpr int spacing = 14;
    static constexpr int margin = 20;
    static constexpr int backgroundHeight = 100;
    static constexpr int avatarDiameter = 48;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Metrics {
        int columns = 1;
        double tile = maxTileWidth;
    };
    [[nodiscard]] Metrics metrics(int width) const;
    [[nodiscard]] int sectionHeight(std::size_t count, const Metrics &m) const;
    [[nodiscard]] QRectF tileAt(int section, std::size_t index, const Metrics &m) const;
    void paintTile(QPainter &painter, const QRectF &tile, const ExtensionModel &e, const QString &address) const;
    void updateHeight();
    // Makes the flat index (fixed tiles first) the current tile.
    void setCurrent(int index);
    [[nodiscard]] int moved(int key) const;
    [[nodiscard]] std::vector<QString> addressesOf(const std::vector<ExtensionModel> &items,
                                                   const std::vector<ExtensionModel> &before,
                                                   const std::vector<QString> &known) const;

    AddressOf _addressOf;
    TapHandler _onTap;
    std::vector<ExtensionModel> _fixed;
    std::vector<ExtensionModel> _directory;
    std::vector<QString> _fixedAddresses;
    std::vector<QString> _directoryAddresses;
    QSet<QString> _requested;
    bool _addressesStale = false;
    QPoint _pressAt{-1, -1};
    // Over both sections, fixed first; -1 until the keyboard comes.
    int _current = -1;
};
