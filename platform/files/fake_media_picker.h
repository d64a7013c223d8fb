#pragma once

#include "platform/files/media_picker.h"

#include <QList>
#include <QStringList>

#include <deque>

namespace platform {

// Answers each pick with the next queued answer: a path, none (cancelled)
// or an error text; records what was asked.
class FakeMediaPicker final : public MediaPicker {
public:
    struct Answer {
        std::optional<QString> path;
        QString error; // non-empty: the pick fails with it
    };

    QCoro::Task<std::optional<QString>> pickImage(Source source, ImageOptions options, QWidget *parent) override;
    QCoro::Task<std::optional<QString>> pickVideo(Source source, QWidget *parent) override;

    std::deque<Answer> answers;
    QStringList asked; // "image gallery", "image camera w=.. h=.. q=..", "video gallery", ...

private:
    QCoro::Task<std::optional<QString>> next();
};

// Videos that only count: how many are alive, and what each was told.
class FakeVideoController final : public VideoController {
public:
    explicit FakeVideoController(QUrl source);
    ~FakeVideoController() override;

    void setVolume(double v) override { volume = v; }
    QCoro::Task<void> initialize() override;
    void setLooping(bool l) override { looping = l; }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    int loops() const override { return 0; }
    QWidget *createView(QWidget *parent) override;

    QUrl source;
    double volume = 1.0;
    bool looping = false;
    bool playing = false;
    bool initialized = false;
    static inline int alive = 0;
    static inline bool failInitialize = false;
};

} // namespace platform
