/*
 * Answers a call manager's questions from public fields a test sets beforehand, and keeps what the
 * manager reports in lists and counters beside them. The asynchronous answers are coroutines that
 * wait for nothing, so each reads its field when the manager asks; a field changed later has no
 * effect on an answer already given. User, token, address and devices are fixed at construction.
 * The host does not empty its lists or counters, so a test spanning several calls compares them
 * with their earlier sizes.
 */
#pragma once

// A call manager's host for a second account in the same process (the
// tests' other person, the demo's friend): its own user and bearer on the
// same backend, test capture with its own microphone and camera, and what
// the manager shows or records kept here to be read.

#include "features/calls/services/call_manager_host.h"
#include "features/calls/services/desktop_call_attention.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class RecordingCallAttention final : public DesktopCallAttention {
public:
  // The text comes first: text "Incoming" with label "Ann" is kept as "Incoming: Ann".
  void raiseForIncomingCall(const QString& label, const QString& text) override { raised << text + ": " + label; }
  // Counts and leaves `raised` alone, so what was shown can still be read once the call is over.
  void clear() override { ++cleared; }
  QStringList raised;
  int cleared = 0;
};

class CallTestHost : public AppCallManagerHost {
public:
  struct Missed {
    QString callId;
    bool video = false;
    QString peerId;
    QString label;
  };

  CallTestHost(QString userId, QString token, QString apiBaseUrl, QString microphone = QStringLiteral("tone-880"),
               QString camera = QStringLiteral("blue"))
      : m_user(std::move(userId)),
        m_token(std::move(token)),
        m_base(std::move(apiBaseUrl)),
        m_mic(std::move(microphone)),
        m_camera(std::move(camera)) {}

  // The callbacks hold copies of the three strings instead of the host, so they do not depend on
  // its lifetime.
  CallHubAccess hubAccess() override {
    CallHubAccess access;
    const QString user = m_user;
    const QString token = m_token;
    const QString base = m_base;
    access.userId = [user]() -> QCoro::Task<QString> { co_return user; };
    access.apiBaseUrl = [base] { return base; };
    access.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    return access;
  }
  QCoro::Task<QString> signedInUserId() override { co_return QString(m_user); }
  std::optional<IdentityScope> activeIdentityScope() override { return scope; }
  QCoro::Task<UserProfile> profile(QString userId) override {
    (void)userId;
    // Thrown inside a coroutine, so the caller meets it on awaiting the task. `profileAnswer`
    // starts empty: a test that wants a profile must set one, and any user id then gets that same
    // profile.
    if (!profileAnswer) throw std::runtime_error("no profile");
    co_return UserProfile(*profileAnswer);
  }
  // Built from the user, so hosts for different users count as different devices: "bob" gives
  // "device-bob".
  QCoro::Task<QString> deviceId() override { co_return QStringLiteral("device-") + m_user; }
  QCoro::Task<WebRtcConfiguration> loadIceConfiguration() override { co_return iceConfiguration; }
  void recordMissedCall(const QString& callId, bool video, const QString& peerId, const QString& label) override {
    missed.append({callId, video, peerId, label});
  }
  void recordCallWhileBusy(const QString& callId, bool video, const QString& peerId, const QString& label) override {
    whileBusy.append({callId, video, peerId, label});
  }
  void showMessage(const QString& text) override { messages << text; }
  void breadcrumb(const QString& message, const QString&, const QString&, const QVariantMap&) override {
    breadcrumbs << message;
  }
  DesktopCallAttention& attention() override { return m_attention; }
  QCoro::Task<CallPermission> callPermission(bool) override { co_return permission; }
  QCoro::Task<bool> recoverSessionBeforeAnswer() override { co_return sessionRecovers; }
  QCoro::Task<> showCallConsoleForAccept() override { co_return; }
  void ensureCallConsoleVisible() override {}
  void clearActivePayload() override {}
  QCoro::Task<bool> openHalvixAiCall() override {
    ++aiCallsOpened;
    co_return false;
  }
  QString nativeSurfaceCallId() override { return nativeSurface; }
  bool handleRemoteControl(const QString& from, const QJsonObject& payload, const QString&) override {
    // Of the payload only "k" is kept: from "bob" with k "move" gives "bob move". Without a "k"
    // string the entry ends after the space.
    remoteControl << from + " " + payload.value(QStringLiteral("k")).toString();
    return true;
  }
  void resetRemoteControl() override { ++remoteControlEnds; }
  CaptureDeviceProvider& capture() override { return m_capture; }
  QString preferredMicrophone() override { return m_mic; }
  QString preferredCamera() override { return m_camera; }

  // The same object `attention()` hands to the manager, read-only for the test.
  const RecordingCallAttention& recordedAttention() const { return m_attention; }

  std::optional<IdentityScope> scope;
  std::optional<UserProfile> profileAnswer;
  WebRtcConfiguration iceConfiguration;
  CallPermission permission = CallPermission::granted;
  bool sessionRecovers = true;
  QString nativeSurface;
  QList<Missed> missed;
  QList<Missed> whileBusy;  // calls turned away during another
  QStringList messages;
  QStringList breadcrumbs;
  QStringList remoteControl;
  // How often a call's remote control was ended.
  int remoteControlEnds = 0;
  int aiCallsOpened = 0;

private:
  QString m_user;
  QString m_token;
  QString m_base;
  QString m_mic;
  QString m_camera;
  RecordingCallAttention m_attention;
  TestCaptureProvider m_capture;
};
