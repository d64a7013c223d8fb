#pragma once

#include "platform/media/media_types.h"

#include <gst/gst.h>

#include <QString>

#include <optional>

namespace platform::gstmedia {

// What a peer connection sends for one track: encoder → RTP payloader, in a
// bin whose "src" pad goes to webrtcbin. Audio comes straight from the
// track's tee into the bin's "sink" pad (TeePoint::feed): the track's thread
// encodes and sends, as webrtcbin never holds a buffer that our senders let
// through. Video comes through a proxysrc fed from the track's pipeline
// (buildProxyBranch), whose queue keeps the camera's thread apart from the
// encoder.
struct SendChain {
    GstElement *bin = nullptr;      // floating until added
    GstElement *proxysrc = nullptr; // video only
    GstElement *encoder = nullptr;
    GstElement *payloader = nullptr;
};
SendChain buildSendChain(MediaKind kind, int payloadType, const QString &name);

// The settings of the Opus encoder we send with (speech, 20 ms frames); the
// benchmarks' reference chains take them from here too.
void configureOpusEncoder(GstElement *encoder);

// The branch on the track's tee that feeds a SendChain: a proxysink.
GstElement *buildProxyBranch(const QString &name, GstElement **proxysink);

// RTP caps of what we send, as webrtcbin's codec preferences.
GstCaps *sendCaps(MediaKind kind, int payloadType);

// The decoding side of a webrtcbin source pad, built and linked in the
// streaming thread that announced the pad. For audio and video: new
// references to the tee that renderers and meters hang on, and to the
// enable control; audio is also played on `audioOutputFactory`.
// Other media are dropped (nullopt).
struct ReceiveChain {
    MediaKind kind = MediaKind::audio;
    GstElement *tee = nullptr;
    GstElement *control = nullptr;
};
std::optional<ReceiveChain> buildReceiveChain(GstElement *pipeline, GstPad *pad, const QString &audioOutputFactory);

} // namespace platform::gstmedia
