#pragma once

// What the call screens read of a call's media: the streams as plain values
// (ids and tracks with their enabled flags), the camera and share flags, and
// the transport of a group call that hands out each participant's streams.

#include <QList>
#include <QString>

#include <optional>

struct CallMediaTrack {
  QString id;
  bool enabled = true;
  bool operator==(const CallMediaTrack&) const = default;
};

struct CallMediaStream {
  QString id;
  QList<CallMediaTrack> videoTracks;
  QList<CallMediaTrack> audioTracks;
  bool operator==(const CallMediaStream&) const = default;
};

struct CallMediaState {
  std::optional<CallMediaStream> localStream;
  std::optional<CallMediaStream> remoteStream;
  bool localVideoOff = false;
  bool remoteVideoPaused = false;
  bool isScreenSharing = false;
  std::optional<CallMediaStream> screenShareStream;
  bool remoteScreenSharing = false;
  std::optional<CallMediaStream> remoteScreenStream;
  bool operator==(const CallMediaState&) const = default;
};

// The transport of a group call, which hands out each participant's
// streams (it reads the values above).
#include "features/calls/services/group_call_transport.h"
