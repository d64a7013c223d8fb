#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// The pending check of one picture address: a 500 ms timer, and the result
// that the waiting call of Globals::getImgUrl receives.
class ImgCheckTimer final : public QObject {
    Q_OBJECT
public:
    explicit ImgCheckTimer(QObject *parent = nullptr);

    QTimer timer;
    bool fired = false;
    bool done = false;
    std::optional<QString> result;

    // Replaced by a newer call before it fired: the waiting call gets none.
    void cancel();
    void finish(std::optional<QString> value);

Q_SIGNALS:
    void finished();
};
