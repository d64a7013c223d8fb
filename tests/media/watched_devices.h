#pragma once

#include "platform/media/media_devices.h"
#include "platform/media/peer_connection.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace mediatest {

// The system's devices, keeping every connection they make, so that a test
// (or the end-to-end client's probes) reads what its calls' connections
// did; `wrap`, when set, sees each connection made and returns the one that
// stands for it. Over devices of the caller's, or devices of its own.
class WatchedDevices final : public platform::MediaDevices {
public:
    using Wrap = std::function<std::unique_ptr<platform::PeerConnection>(std::unique_ptr<platform::PeerConnection>)>;

    explicit WatchedDevices(platform::MediaDevices *inner) : _inner(inner) {}
    explicit WatchedDevices(std::unique_ptr<platform::MediaDevices> inner)
        : _owned(std::move(inner)), _inner(_owned.get())
    {
    }

    QCoro::Task<std::shared_ptr<platform::MediaStream>> getUserMedia(platform::MediaConstraints constraints) override
    {
        return _inner->getUserMedia(std::move(constraints));
    }
    QList<platform::MediaDeviceInfo> enumerateDevices() override { return _inner->enumerateDevices(); }
    std::unique_ptr<platform::PeerConnection>
    createPeerConnection(const platform::PeerConnectionConfig &config) override
    {
        std::unique_ptr<platform::PeerConnection> pc = _inner->createPeerConnection(config);
        if (wrap)
            pc = wrap(std::move(pc));
        connections.append(pc.get());
        return pc;
    }

    QList<QPointer<platform::PeerConnection>> connections;
    Wrap wrap;

private:
    std::unique_ptr<platform::MediaDevices> _owned;
    platform::MediaDevices *_inner;
};

} // namespace mediatest
