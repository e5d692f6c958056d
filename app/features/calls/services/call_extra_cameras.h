#pragma once

// The cameras a video call sends beside its main one, which the call
// holds: up to three more, four in all, each captured smaller and
// slower as their number grows (MultiCamEncodingCap). An extra camera joins
// the call's local stream (its msid) and goes out on a sender of its own in
// a one-to-one call, or through the group transport to every peer; the
// cameras' labels are announced with the "multiCam" message.
//
// A start or stop that comes while another runs returns at once. A camera
// that cannot be opened is skipped; the result and the labels say what is
// really sent. The release of the call's connection drops every extra
// camera.

#include "features/calls/services/call_multi_camera.h"
#include "features/calls/services/call_multicam.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

class CallMediaOwner;

class CallExtraCameras : public QObject {
public:
  // `inputs`: the video inputs the last list found, which outlives the call.
  CallExtraCameras(CallMediaOwner& owner, int& inputs);
  CallExtraCameras(const CallExtraCameras&) = delete;
  CallExtraCameras& operator=(const CallExtraCameras&) = delete;

  // The video inputs of this computer, each with its guessed facing.
  QCoro::Task<QList<CameraOption>> list();
  // What this computer can send, by the last list.
  MultiCamCapability capability() const { return MultiCamCapability::forPlatform(m_inputs); }

  // Sends exactly the cameras `deviceIds` beside the main one; true when
  // two or more cameras go out afterwards.
  QCoro::Task<bool> start(QStringList deviceIds);
  QCoro::Task<> stop();
  bool busy() const { return m_busy; }

  // The announced labels: "Camera 1" for the main camera, then one per
  // extra camera; empty while only the main one is sent.
  const QList<MultiCamLabel>& labels() const { return m_labels; }
  void setLabels(QList<MultiCamLabel> labels) { m_labels = std::move(labels); }
  int extraCount() const { return int(m_extras.size()); }
  // The one-to-one senders of the extra cameras.
  QStringList senderIds() const;
  // Forgets every extra camera as the call's connection goes.
  void reset();
  // Tells the call's people (again) which cameras are sent, when several are.
  void announceAgain();

private:
  struct Extra {
    QString deviceId;
    QString trackId;
    QString senderId;
  };
  void removeExtra(const QString& deviceId);
  void teardown();
  void dropTrack(const QString& trackId);
  QCoro::Task<> rebuildLabels();
  QCoro::Task<> announce();

  CallMediaOwner& m_owner;
  std::vector<Extra> m_extras;
  QList<MultiCamLabel> m_labels;
  int& m_inputs;
  bool m_busy = false;
};
