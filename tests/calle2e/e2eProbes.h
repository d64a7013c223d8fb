#pragma once

#include "base/json_read.h"
#include "platform/media/media_stream.h"
#include "platform/media/tone_analysis.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

class CallScreenWidget;

// What the end-to-end client measures of the calls' media: the tone each
// window hears from the far end, the frames of its renderers, the
// telephone-events that reached it and the GStreamer pipelines still alive.
namespace e2e {

// Watches what the media layer does in this process (call once, after the
// platform layers are registered).
void installMediaProbes();

// Adds "pipelines" (alive in the process), "telephoneEvents" (the tones
// received so far, in order) and "connections" (each live peer connection's
// state and packet counts) to a state report.
void addMediaCounts(Json &state);

class MediaProbes final {
public:
    MediaProbes();
    ~MediaProbes();
    MediaProbes(const MediaProbes &) = delete;
    MediaProbes &operator=(const MediaProbes &) = delete;

    // Measures the far end's audio of every open window's call; lets go of
    // the calls that ended or whose windows went.
    void follow(const QList<CallScreenWidget *> &windows);
    // {"tone": {"hz", "share"}, "local" and "remote": the renderers' frames}.
    [[nodiscard]] Json report(CallScreenWidget *window) const;

private:
    struct Probe {
        std::shared_ptr<platform::MediaStream> stream;
        platform::MediaSinkHandle sink;
        platform::tone::Meter meter{4800};
    };
    // Under the window's uuid.
    std::map<QString, std::unique_ptr<Probe>> _byWindow;
};

} // namespace e2e
