#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

// The pictures of avatars, by address. request() runs an address through the
// app's picture probe (Globals::getImgUrl: debounced, and silent for 10
// minutes after a failure) and, once the probe confirms it, loads and keeps
// the picture. A picture is asked for when a view first shows its address,
// not on every repaint, so redrawing a long list costs no requests.
class PictureCache final : public QObject {
    Q_OBJECT
public:
    static PictureCache &instance();

    // The picture once loaded; a null image before that or when it failed.
    [[nodiscard]] QImage picture(const QString &address) const { return _pictures.value(address); }
    // Starts the probe and the load unless one runs or the picture is held.
    void request(const QString &address);
    [[nodiscard]] bool isPending(const QString &address) const { return _pending.contains(address); }

    // Larger answers are not pictures the avatars show.
    static constexpr qint64 maxBytes = 2 * 1024 * 1024;
    // Pictures are kept scaled down to this side, in device-independent pixels x 2.
    static constexpr int keptSide = 128;

Q_SIGNALS:
    void loaded(const QString &address);

private:
    PictureCache() = default;

    QHash<QString, QImage> _pictures;
    QSet<QString> _pending;
};
