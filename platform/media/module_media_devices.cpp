#include "platform/media/media_devices.h"
#include "platform/media/media_module.h"

#include <QObject>
#include <QTimer>

namespace platform {

namespace {

// The system's media devices, in the media module. The module is opened on
// the first call that needs it (or when asked to prepare); a module that
// cannot be opened makes capture and connections fail with
// MediaError("NotSupportedError"), and lists no devices.
class ModuleMediaDevices final : public MediaDevices {
public:
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override
    {
        co_return co_await opened().getUserMedia(std::move(constraints));
    }

    QList<MediaDeviceInfo> enumerateDevices() override
    {
        open();
        return _devices ? _devices->enumerateDevices() : QList<MediaDeviceInfo>{};
    }

    std::unique_ptr<PeerConnection> createPeerConnection(const PeerConnectionConfig &config) override
    {
        return opened().createPeerConnection(config);
    }

    // On the next turn of the event loop: whatever asked (a registration
    // that begins) sends its request first.
    void prepare() override
    {
        QTimer::singleShot(0, &_context, [this] {
            open();
            if (_devices)
                _devices->prepare();
        });
    }

private:
    MediaDevices &opened()
    {
        open();
        if (!_devices)
            throw MediaError(QStringLiteral("NotSupportedError"), _error);
        return *_devices;
    }

    void open()
    {
        if (_devices || !_error.isEmpty())
            return;
        const auto make = reinterpret_cast<mediamodule::MediaDevicesFunction>(
            mediamodule::entryPoint(mediamodule::mediaDevicesSymbol, &_error));
        if (make)
            _devices.reset(make());
        if (!_devices && _error.isEmpty())
            _error = QStringLiteral("the media module gave no devices");
    }

    QObject _context; // ends a prepare() still pending with the devices
    std::unique_ptr<MediaDevices> _devices;
    QString _error;
};

} // namespace

std::unique_ptr<MediaDevices> createSystemMediaDevices()
{
    return std::make_unique<ModuleMediaDevices>();
}

} // namespace platform
