#include "platform/media/gst/gst_warm_up.h"

#include "platform/media/gst/gst_runtime.h"

#include <gst/gst.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::gstmedia {

namespace {

// The elements a call makes, webrtcbin's own inner ones included (ICE,
// DTLS-SRTP, RTP session, jitter buffer, FEC and retransmission), and the
// chains' codecs and converters: making one loads its plug-in, and the DTLS
// elements make the process's certificate.
const char *const kCallFactories[] = {
    "webrtcbin",    "nicesrc",       "nicesink",        "dtlssrtpenc",   "dtlssrtpdec", "srtpenc",
    "srtpdec",      "rtpbin",        "rtpjitterbuffer", "rtpfunnel",     "rtpstorage",  "rtpulpfecdec",
    "rtpredenc",    "rtpreddec",     "rtprtxsend",      "rtprtxreceive", "opusenc",     "opusdec",
    "rtpopuspay",   "rtpopusdepay",  "vp8enc",          "vp8dec",        "rtpvp8pay",   "rtpvp8depay",
    "audioconvert", "audioresample", "volume",          "videoconvert",  "videoscale",  "videorate",
    "queue",        "tee",           "capsfilter",      "appsink",       "proxysink",   "proxysrc",
};

enum class Stage { idle, running, done };

// Never freed: a warm-up still running when the process ends must not meet
// a destroyed state.
struct WarmUp {
    std::mutex mutex;
    std::condition_variable ended;
    Stage stage = Stage::idle;
    int started = 0;
    std::thread::id thread;
    std::function<void()> firstStep;
};

WarmUp &warmUp()
{
    static auto *instance = new WarmUp;
    return *instance;
}

void run()
{
    std::function<void()> first;
    {
        WarmUp &w = warmUp();
        const std::lock_guard lock(w.mutex);
        w.thread = std::this_thread::get_id();
        first = w.firstStep;
    }
    if (first)
        first();
    try {
        ensureInitialized();
        for (const char *factory : kCallFactories) {
            // A plug-in that is missing is the call's to report, not ours.
            if (GstElement *e = gst_element_factory_make(factory, nullptr)) {
                gst_object_ref_sink(e);
                gst_object_unref(e);
            }
        }
    } catch (...) {
        // GStreamer does not start: the call says so when it is made.
    }
    WarmUp &w = warmUp();
    {
        const std::lock_guard lock(w.mutex);
        w.stage = Stage::done;
    }
    w.ended.notify_all();
}

} // namespace

void startWarmUp()
{
    WarmUp &w = warmUp();
    {
        const std::lock_guard lock(w.mutex);
        if (w.stage != Stage::idle)
            return;
        w.stage = Stage::running;
        ++w.started;
    }
    std::thread(run).detach();
}

void awaitWarmUp()
{
    WarmUp &w = warmUp();
    std::unique_lock lock(w.mutex);
    w.ended.wait(lock, [&w] { return w.stage != Stage::running; });
}

int warmUpsStarted()
{
    WarmUp &w = warmUp();
    const std::lock_guard lock(w.mutex);
    return w.started;
}

bool warmUpRunning()
{
    WarmUp &w = warmUp();
    const std::lock_guard lock(w.mutex);
    return w.stage == Stage::running;
}

std::thread::id warmUpThread()
{
    WarmUp &w = warmUp();
    const std::lock_guard lock(w.mutex);
    return w.thread;
}

void setWarmUpFirstStepForTests(std::function<void()> step)
{
    WarmUp &w = warmUp();
    const std::lock_guard lock(w.mutex);
    w.firstStep = std::move(step);
}

} // namespace platform::gstmedia
