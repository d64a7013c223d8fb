#pragma once

#include <gst/gst.h>

#include <QString>

#include <functional>
#include <memory>

namespace platform::gstmedia {

// gst_init, once per process; throws MediaError when GStreamer cannot start.
void ensureInitialized();

// Runs `fn` on the Qt thread on a later turn of its event loop. Safe from
// any thread (GStreamer calls back on its streaming threads); dropped when
// there is no application object.
void postToQt(std::function<void()> fn);

// A new pipeline on the process's shared clock and time base (so that
// buffers can cross between pipelines), whose bus reports errors on the
// console (and to `onError`, on the Qt thread). Counted by livePipelines()
// until it is freed.
GstElement *newPipeline(const QString &name, std::function<void(const QString &)> onError = {});
int livePipelines();

// Stops a pipeline (which joins its streaming threads) and drops our reference.
void destroyPipeline(GstElement *pipeline);

// An element of the named factory, or MediaError ("NotSupportedError")
// naming the missing GStreamer plugin.
GstElement *makeElement(const char *factory, const char *name = nullptr);

// Adds a chain of elements to a bin and links them in order.
void addAndLink(GstBin *bin, std::initializer_list<GstElement *> chain);

// A bin around a chain, with ghost pads "sink" (first element) and, when
// the last element has one, "src".
GstElement *wrapInBin(const QString &name, std::initializer_list<GstElement *> chain);

GstElement *makeCapsFilter(const char *caps);
// A tee that keeps going when a branch is not linked (yet).
GstElement *makeTee();

// The objects the leaks tracer counts as alive (GST_TRACERS=leaks with a
// filter, such as "leaks(filters=GstElement)"), or -1 when it does not run.
// For checks of a quiet process: the tracer takes references on what it lists.
int trackedLiveObjects();

struct Unref {
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
template <typename T> using Ref = std::unique_ptr<T, Unref>;

// A reference that can be copied into lambdas and across threads.
template <typename T> std::shared_ptr<T> sharedRef(T *object)
{
    if (object)
        gst_object_ref(object);
    return std::shared_ptr<T>(object, [](T *o) {
        if (o)
            gst_object_unref(o);
    });
}

} // namespace platform::gstmedia
