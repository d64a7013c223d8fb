/*
 * Starts GStreamer once for the process and builds pipelines that share the system clock and a
 * single base time. Each pipeline's bus is handled synchronously, on whichever thread posts a
 * message, and the resulting work is handed to the Qt thread through postToQt(). The pipeline,
 * element and filter builders call ensureInitialized() themselves, directly or through
 * makeElement(), so a failed start surfaces there as a MediaError. Pipelines are counted from
 * newPipeline() until GObject disposes of them, which can be later than destroyPipeline() if
 * someone still holds a reference.
 */
#include "platform/media/gst/gst_runtime.h"

#include "base/console.h"
#include "platform/media/media_types.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>

namespace platform::gstmedia {

namespace {

// Atomic because the last reference to a pipeline, and with it pipelineFreed(), may go on any
// thread.
std::atomic<int> g_livePipelines{0};

GstClockTime sharedBaseTime()
{
    // Read once and then fixed. With the base taken at 100 s, a buffer captured at 130 s has
    // running time 30 s in every pipeline, whenever that pipeline was started.
    static const GstClockTime base = [] {
        GstClock *clock = gst_system_clock_obtain();
        const GstClockTime now = gst_clock_get_time(clock);
        gst_object_unref(clock);
        return now;
    }();
    return base;
}

void pipelineFreed(gpointer, GObject *)
{
    --g_livePipelines;
}

using ErrorHandler = std::function<void(const QString &)>;

// Owned by the bus's sync handler, and the bus by the pipeline, so the pipeline is held weakly
// here: a counted reference would close a cycle and it would never be freed.
struct BusContext {
    ErrorHandler onError;
    GWeakRef pipeline;
    BusContext() { g_weak_ref_init(&pipeline, nullptr); }
    ~BusContext() { g_weak_ref_clear(&pipeline); }
};

// Runs on the posting thread, often a streaming thread, so it only formats text and queues the
// rest. Queued calls capture copies, since the pipeline and its bus may be gone by the time they
// run.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    const auto &context = *static_cast<std::shared_ptr<BusContext> *>(data);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_LATENCY) {
        // An element's latency changed (a connection's jitter buffers, a new
        // branch): the pipeline shares it out again, from the Qt thread.
        postToQt([context] {
            // Gives a new reference, or null once the pipeline is being freed, hence the unref
            // after use.
            if (auto *pipeline = static_cast<GstElement *>(g_weak_ref_get(&context->pipeline))) {
                gst_bin_recalculate_latency(GST_BIN(pipeline));
                gst_object_unref(pipeline);
            }
        });
    }
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        if (type == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        gchar *path = gst_object_get_path_string(GST_MESSAGE_SRC(message));
        const QString line =
            QStringLiteral("media: %1 in %2: %3")
                .arg(type == GST_MESSAGE_ERROR ? QStringLiteral("error") : QStringLiteral("warning"),
                     QString::fromUtf8(path ? path : "?"), QString::fromUtf8(error ? error->message : "?"));
        g_free(path);
        g_free(debug);
        if (error)
            g_error_free(error);
        postToQt([line] { print(line); });
        // Warnings stop at the console; only errors reach the handler, with the same line of text.
        if (type == GST_MESSAGE_ERROR && context->onError)
            postToQt([h = context->onError, line] { h(line); });
    }
    // Nobody pops these buses: every message ends here (a sync handler that
    // drops a message owns it).
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

void ensureInitialized()
{
    static std::once_flag once;
    // Kept for the life of the process: the initialisation is not tried again, and each later call
    // throws the same failure.
    static QString failure;
    std::call_once(once, [] {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = QString::fromUtf8(error ? error->message : "gst_init failed");
            if (error)
                g_error_free(error);
        }
        // Taken now so that the base lies before the start of any pipeline.
        sharedBaseTime();
    });
    if (!failure.isEmpty())
        throw MediaError(QStringLiteral("NotSupportedError"), failure);
}

void postToQt(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued even when the caller is already on the Qt thread, so `fn` never runs inside this
    // call.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

GstElement *newPipeline(const QString &name, std::function<void(const QString &)> onError)
{
    ensureInitialized();
    GstElement *pipeline = gst_pipeline_new(name.toUtf8().constData());
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);
    // One time base for every pipeline: running times agree across them.
    gst_element_set_start_time(pipeline, GST_CLOCK_TIME_NONE);
    // This value lasts only because the start time is NONE; otherwise the pipeline would pick a
    // new base time on its way to PLAYING.
    gst_element_set_base_time(pipeline, sharedBaseTime());
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    auto context = std::make_shared<BusContext>();
    context->onError = std::move(onError);
    g_weak_ref_set(&context->pipeline, pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, new std::shared_ptr<BusContext>(std::move(context)),
                             [](gpointer p) { delete static_cast<std::shared_ptr<BusContext> *>(p); });
    gst_object_unref(bus);
    ++g_livePipelines;
    g_object_weak_ref(G_OBJECT(pipeline), pipelineFreed, nullptr);
    return pipeline;
}

int livePipelines()
{
    return g_livePipelines.load();
}

void destroyPipeline(GstElement *pipeline)
{
    if (!pipeline)
        return;
    // An element must be in NULL before its last reference goes, so the order of these two calls
    // matters.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

GstElement *makeElement(const char *factory, const char *name)
{
    ensureInitialized();
    GstElement *e = gst_element_factory_make(factory, name);
    if (!e)
        throw MediaError(QStringLiteral("NotSupportedError"),
                         QStringLiteral("the GStreamer element \"%1\" is not installed").arg(QLatin1String(factory)));
    return e;
}

// Each element enters the bin before it is linked, because linking needs both ends under a common
// parent. The bin takes over the floating references.
void addAndLink(GstBin *bin, std::initializer_list<GstElement *> chain)
{
    GstElement *previous = nullptr;
    for (GstElement *e : chain) {
        gst_bin_add(bin, e);
        if (previous && !gst_element_link(previous, e))
            throw MediaError(QStringLiteral("OperationError"), QStringLiteral("cannot link %1 to %2")
                                                                   .arg(QString::fromUtf8(GST_ELEMENT_NAME(previous)),
                                                                        QString::fromUtf8(GST_ELEMENT_NAME(e))));
        previous = e;
    }
}

// The chain must not be empty. The ghost pad names matter: TeePoint looks up "sink" on the
// branches it attaches and detaches. A chain that ends in an appsink has no "src", so its bin gets
// only the one pad.
GstElement *wrapInBin(const QString &name, std::initializer_list<GstElement *> chain)
{
    GstElement *bin = gst_bin_new(name.toUtf8().constData());
    addAndLink(GST_BIN(bin), chain);
    GstElement *first = *chain.begin();
    GstElement *last = *(chain.end() - 1);
    if (GstPad *sink = gst_element_get_static_pad(first, "sink")) {
        gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink));
        gst_object_unref(sink);
    }
    if (GstPad *src = gst_element_get_static_pad(last, "src")) {
        gst_element_add_pad(bin, gst_ghost_pad_new("src", src));
        gst_object_unref(src);
    }
    return bin;
}

GstElement *makeCapsFilter(const char *caps)
{
    GstElement *f = makeElement("capsfilter");
    GstCaps *c = gst_caps_from_string(caps);
    g_object_set(f, "caps", c, nullptr);
    gst_caps_unref(c);
    return f;
}

// With no branch linked, a plain tee would return an error upstream and stop the source; a track
// has to run before its first sink is added.
GstElement *makeTee()
{
    GstElement *tee = makeElement("tee");
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    return tee;
}

int trackedLiveObjects()
{
    int count = -1;
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *l = tracers; l; l = l->next) {
        if (!g_str_has_prefix(G_OBJECT_TYPE_NAME(l->data), "GstLeaksTracer"))
            continue;
        GstStructure *live = nullptr;
        g_signal_emit_by_name(l->data, "get-live-objects", &live);
        if (live) {
            const GValue *list = gst_structure_get_value(live, "live-objects-list");
            // A tracer that answers without a list counts as 0, which keeps -1 for "no tracer".
            count = list ? int(gst_value_list_get_size(list)) : 0;
            gst_structure_free(live);
        }
    }
    g_list_free_full(tracers, gst_object_unref);
    return count;
}

} // namespace platform::gstmedia
