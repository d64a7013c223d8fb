/*
 * Runs a private Xvfb server for a test and inspects it from outside over its own xcb connection.
 * A successful start must come before the calls that talk to the server. After that, addTo points
 * a program at the display, waitForMappedWindow finds its window by title, and the id it returns
 * is what the other window calls work on. Queries wait for the server's reply, and a failed one
 * comes out as an empty or missing value.
 */
#include "tests/host/x_server.h"

#include "tests/support/private_bus.h"

#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <cstring>

namespace hosttest {

namespace {

// xcb hands out replies that the caller must free. The pointer does so on each way out of a
// method, and does nothing for a null reply.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> owned(Reply *reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

} // namespace

// Either member may be unset if start was never called or failed early. The connection is closed
// while the server still runs.
XServer::~XServer()
{
    if (_connection)
        xcb_disconnect(_connection);
    if (_xvfb)
        testsupport::stopProcess(*_xvfb);
}

bool XServer::installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool XServer::start(QSize screen)
{
    _xvfb = std::make_unique<QProcess>();
    testsupport::endWithParent(*_xvfb);
    // Standard output carries the display number and standard error the messages used in _error,
    // so the two must not be merged.
    _xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd: the server takes a free display number and writes it out.
    _xvfb->start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-dpi"),
                  QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-noreset")});
    if (!_xvfb->waitForStarted(5000)) {
        _error = QStringLiteral("Xvfb did not start: ") + _xvfb->errorString();
        return false;
    }
    // The output may arrive in pieces, so it is gathered up to the newline: "1" followed by "2\n"
    // must give display :12, not :1. The wait also ends when the server quits, which is why the
    // newline is tested again afterwards.
    QByteArray number;
    const bool told = QTest::qWaitFor(
        [&] {
            number += _xvfb->readAllStandardOutput();
            return number.contains('\n') || _xvfb->state() != QProcess::Running;
        },
        10000);
    if (!told || !number.contains('\n')) {
        _error = QStringLiteral("Xvfb did not tell its display number in 10 s: ") +
                 QString::fromLocal8Bit(_xvfb->readAllStandardError());
        return false;
    }
    _display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    _connection = xcb_connect(_display.toLatin1().constData(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for. The
    // destructor disconnects that object as well.
    if (xcb_connection_has_error(_connection)) {
        _error = QStringLiteral("no X connection to ") + _display;
        return false;
    }
    _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    return true;
}

void XServer::addTo(QProcessEnvironment &env) const
{
    env.insert(QStringLiteral("DISPLAY"), _display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Scaling settings inherited from the surrounding environment would change window sizes, so
    // they are taken out.
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI"})
        env.remove(QString::fromLatin1(name));
}

xcb_atom_t XServer::atom(const char *name)
{
    // The 0 tells the server to create the atom if it does not exist, so XCB_ATOM_NONE here means
    // that the request failed.
    auto reply = owned(xcb_intern_atom_reply(
        _connection, xcb_intern_atom(_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray XServer::title(xcb_window_t window)
{
    return property(window, "WM_NAME").value_or(QByteArray());
}

// Searches the root's direct children afresh on each pass until one is viewable and its title
// matches byte for byte. Gives nullopt on timeout. A window manager that puts windows inside
// frames would hide them from this search.
std::optional<xcb_window_t> XServer::waitForMappedWindow(const QByteArray &wanted, std::chrono::milliseconds timeout)
{
    std::optional<xcb_window_t> found;
    (void)QTest::qWaitFor(
        [&] {
            auto tree = owned(xcb_query_tree_reply(_connection, xcb_query_tree(_connection, _root), nullptr));
            if (!tree)
                return false;
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                auto attributes = owned(xcb_get_window_attributes_reply(
                    _connection, xcb_get_window_attributes(_connection, children[i]), nullptr));
                // A window may vanish after the tree was read. Its attributes then come back null
                // and it is skipped.
                if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && title(children[i]) == wanted) {
                    found = children[i];
                    return true;
                }
            }
            return false;
        },
        static_cast<int>(timeout.count()));
    return found;
}

QRect XServer::geometry(xcb_window_t window)
{
    auto geometry = owned(xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr));
    // The geometry reply gives a position relative to the parent, so the window's (0, 0) is
    // translated to the root to get its place on the screen.
    auto origin = owned(xcb_translate_coordinates_reply(
        _connection, xcb_translate_coordinates(_connection, window, _root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

std::optional<QByteArray> XServer::property(xcb_window_t window, const char *name)
{
    const xcb_atom_t which = atom(name);
    // The limit of 1024 counts four-byte units, so at most 4096 bytes are read and a longer value
    // is cut. An absent property gives nullopt, while one that exists with no content gives an
    // empty array.
    auto reply = owned(xcb_get_property_reply(
        _connection, xcb_get_property(_connection, 0, window, which, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Asks the program to close by itself, as a window manager does for a close button, instead of
// cutting it off.
void XServer::sendCloseRequest(xcb_window_t window)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(_connection);
}

QImage XServer::grab(xcb_window_t window)
{
    const QRect area = geometry(window);
    auto image = owned(xcb_get_image_reply(_connection,
                                           xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                         static_cast<uint16_t>(area.width()),
                                                         static_cast<uint16_t>(area.height()), ~0u),
                                           nullptr));
    if (!image || image->depth != 24)
        return {};
    const int length = xcb_get_image_data_length(image.get());
    // Each pixel takes 4 bytes although the depth is 24, so a 100 x 50 window needs 20000 bytes.
    if (length < area.width() * area.height() * 4)
        return {};
    // The QImage only wraps the reply's memory, which is freed on return, so the copy is what
    // gives the result its own pixels.
    return QImage(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
        .copy();
}

void XServer::watchMaps()
{
    // Selected on the root, this mask reports maps of its direct children, not of windows deeper
    // down.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(_connection);
    _maps = 0;
}

// Returns the total since watchMaps, not since the last call. Events of other kinds are taken from
// the queue and dropped.
int XServer::mapsSeen()
{
    // A round trip, so that every event the server sent so far is here.
    std::free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(_connection)) {
        // The top bit marks events sent by another client. Masking it off counts those too.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
            ++_maps;
        std::free(event);
    }
    return _maps;
}

} // namespace hosttest
