/*
 * Keeps the set of additional cameras a video call sends next to its main one in step with what
 * the user picked. A start compares the wanted devices with those already sent, opens or drops the
 * difference, then rebuilds the labels from what remains, renegotiates a one-to-one connection and
 * announces the labels. Stopping follows the same path with empty labels, while a reset only drops
 * the tracks and state. Starting and stopping share one busy flag.
 */
#include "features/calls/services/call_extra_cameras.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager_host.h"
#include "features/calls/services/call_media_owner.h"
#include "features/calls/services/group_call_transport.h"
#include "features/calls/services/call_stats_poller.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>
#include <QSize>

#include <algorithm>

CallExtraCameras::CallExtraCameras(CallMediaOwner& owner, int& inputs) : m_owner(owner), m_inputs(inputs) {}

QCoro::Task<QList<CameraOption>> CallExtraCameras::list() {
  QList<CameraOption> out;
  try {
    for (const CaptureDevice& device : m_owner.host().capture().cameras())
      out.append({device.id, device.label, guessCameraFacing(device.label)});
  } catch (...) {
    // Nothing listed: the capability stays what it was.
    co_return QList<CameraOption>();
  }
  // Written through the reference, so the count outlives this object and feeds the next
  // capability().
  m_inputs = int(out.size());
  co_return out;
}

// Empty in a group call: only the one-to-one path of start() fills in a sender id.
QStringList CallExtraCameras::senderIds() const {
  QStringList out;
  for (const Extra& extra : m_extras)
    if (!extra.senderId.isEmpty()) out.append(extra.senderId);
  return out;
}

void CallExtraCameras::dropTrack(const QString& trackId) { m_owner.localMedia().dropCamera(trackId); }

// An unknown id is ignored, so start() can call this for a camera that failed halfway.
void CallExtraCameras::removeExtra(const QString& deviceId) {
  const auto found = std::find_if(m_extras.begin(), m_extras.end(), [&](const Extra& e) { return e.deviceId == deviceId; });
  if (found == m_extras.end()) return;
  // Copied because erasing invalidates the iterator, and the ids are still needed below.
  const Extra extra = *found;
  m_extras.erase(found);
  if (!extra.senderId.isEmpty() && m_owner.peerConnection()) {
    try {
      m_owner.peerConnection()->removeTrack(extra.senderId);
    } catch (...) {
      // The camera still stops below.
    }
  }
  dropTrack(extra.trackId);
}

void CallExtraCameras::teardown() {
  for (const Extra& extra : m_extras) {
    if (extra.senderId.isEmpty() || !m_owner.peerConnection()) continue;
    try {
      m_owner.peerConnection()->removeTrack(extra.senderId);
    } catch (...) {
      // The camera still stops below.
    }
  }
  // Must come before the list is emptied, since it asks the transport only when there were extras.
  if (m_owner.transport() && !m_extras.empty())
    fireAndForget(m_owner.transport()->removeExtraLocalTracks(), QStringLiteral("call.cameras.remove"));
  const std::vector<Extra> extras = std::exchange(m_extras, {});
  for (const Extra& extra : extras) dropTrack(extra.trackId);
}

QCoro::Task<bool> CallExtraCameras::start(QStringList deviceIds) {
  if (m_busy) co_return false;
  const bool hasCamera = m_owner.localMedia().hasCamera();
  if (!m_owner.isLive() || m_owner.reconnecting() || !m_owner.isVideo() || m_owner.sharingScreen() || !hasCamera) co_return false;
  const MultiCamCapability capable = capability();
  // With two or more labels, cameras are already going out, so the set may still be changed.
  if (!capable.available && m_labels.size() < 2) co_return false;
  // One place belongs to the main camera: a maximum of 4 leaves 3 extras, a maximum of 1 or 0
  // leaves none.
  const int allowed = std::clamp(capable.maxCameras - 1, 0, 8);
  // Blank ids, repeats and ids past the limit are left out in order: with 2 allowed, A, blank, A,
  // B, C gives A, B.
  QStringList wanted;
  for (const QString& id : std::as_const(deviceIds))
    if (!id.trimmed().isEmpty() && !wanted.contains(id) && wanted.size() < allowed) wanted.append(id);

  // This object may be gone when an await resumes; the pointer is then null and no member may be
  // touched.
  const QPointer<CallExtraCameras> self(this);
  m_busy = true;
  try {
    QStringList sent;
    for (const Extra& extra : m_extras) sent.append(extra.deviceId);
    QStringList dropped, added;
    for (const QString& id : std::as_const(sent))
      if (!wanted.contains(id)) dropped.append(id);
    // The transport removes its extra tracks all together. Going from A, B to B, C, a one-to-one
    // call drops A and adds C; a group call drops both and adds B and C.
    if (dropped.isEmpty() || !m_owner.transport()) {
      // One by one: the cameras still wanted keep going.
      for (const QString& id : std::as_const(dropped)) removeExtra(id);
      for (const QString& id : std::as_const(wanted))
        if (!sent.contains(id)) added.append(id);
    } else {
      teardown();
      added = wanted;
    }
    // Counts the kept extras, the new ones and the main camera: one kept and one added gives 3.
    const MultiCamEncodingCap cap = MultiCamEncodingCap::forCount(extraCount() + int(added.size()) + 1);
    for (const QString& id : std::as_const(added)) {
      WebRtcCaptureTrack* raw = m_owner.localMedia().addExtraCamera(id, QSize(cap.width, cap.height), cap.frameRate);
      if (!raw) continue;
      // Recorded before sending, so that removeExtra() in the handler below finds the track and
      // drops it.
      m_extras.push_back({id, raw->id(), {}});
      try {
        if (GroupCallTransport* transport = m_owner.transport()) {
          co_await transport->addExtraLocalTrack(raw, m_owner.localMedia().stream()->id);
          if (!self) co_return false;
        } else if (m_owner.peerConnection()) {
          m_extras.back().senderId = m_owner.peerConnection()->addTrack(raw, m_owner.localMedia().stream()->id);
        }
      } catch (...) {
        // This camera is left out; the next one is tried.
        if (self) removeExtra(id);
      }
    }
    co_await m_owner.stats().applyVideoEncoderParams();
    // Read from the extras left after the loop, so a skipped camera gets no label.
    co_await rebuildLabels();
    if (!self) co_return false;
    if (!m_owner.transport() && m_owner.peerConnection()) co_await m_owner.renegotiate();
    if (!self) co_return false;
    co_await announce();
    if (!self) co_return false;
    m_owner.mediaChanged();
    m_owner.notify();
  } catch (...) {
    // Otherwise later starts and stops would return at once until a reset().
    if (self) m_busy = false;
    throw;
  }
  m_busy = false;
  // The main camera has a label too, so two labels mean at least one extra.
  co_return m_labels.size() >= 2;
}

QCoro::Task<> CallExtraCameras::stop() {
  if (m_busy) co_return;
  const QPointer<CallExtraCameras> self(this);
  m_busy = true;
  try {
    teardown();
    // Cleared before announce(), which then sends an empty list.
    m_labels.clear();
    co_await m_owner.stats().applyVideoEncoderParams();
    if (!self) co_return;
    if (!m_owner.transport() && m_owner.peerConnection()) co_await m_owner.renegotiate();
    if (!self) co_return;
    co_await announce();
    if (!self) co_return;
    m_owner.mediaChanged();
    m_owner.notify();
  } catch (...) {
    if (self) m_busy = false;
    throw;
  }
  m_busy = false;
}

// Neither removes senders nor announces anything, unlike stop().
void CallExtraCameras::reset() {
  const std::vector<Extra> extras = std::exchange(m_extras, {});
  for (const Extra& extra : extras) dropTrack(extra.trackId);
  m_labels.clear();
  m_busy = false;
}

void CallExtraCameras::announceAgain() {
  if (m_labels.size() >= 2) fireAndForget(announce(), QStringLiteral("call.cameras.announce"));
}

QCoro::Task<> CallExtraCameras::rebuildLabels() {
  if (m_extras.empty()) {
    m_labels.clear();
    co_return;
  }
  // A copy, as the extras may change while the list is awaited.
  const std::vector<Extra> extras = m_extras;
  const QList<CameraOption> cameras = co_await list();
  QList<MultiCamLabel> labels{{0, QStringLiteral("Camera 1"), QString()}};
  for (int k = 0; k < int(extras.size()); ++k) {
    std::optional<CameraOption> camera;
    for (const CameraOption& c : cameras)
      if (c.deviceId == extras[size_t(k)].deviceId) camera = c;
    // The first extra (k = 0) gets index 1 and number 2. A device no longer listed still gets a
    // label, with an empty facing.
    labels.append({k + 1, extraCameraLabel(camera, k + 2), camera ? camera->facing.value_or(QString()) : QString()});
  }
  m_labels = labels;
}

QCoro::Task<> CallExtraCameras::announce() {
  const QPointer<CallExtraCameras> self(this);
  const QString from = co_await m_owner.selfUserId();
  if (!self) co_return;
  // The labels are read after the await, so the latest ones go out.
  co_await m_owner.broadcast(buildMultiCamPayload(m_owner.activeCallId(), from, m_labels));
}
