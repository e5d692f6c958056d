#pragma once

// Everything a call manager reaches outside itself, as one port: the account
// it calls for (its user, its hub access and its profile), the backend's ICE
// servers and call history, the screens around calls (snack bars, the
// desktop attention, the call console, permissions, the session check before
// answering), remote control, the media devices and the LAN. The account's
// own manager works through `AppCallManagerHost`, the app's services; a test
// or the demo backend gives a second manager in the same process a host of
// its own (another user, another token) by overriding what differs.

#include "core/identity/identity_scope.h"
#include "features/calls/services/call_models.h"
#include "features/calls/services/call_signalr_service.h"
#include "core/services/lan/lan_messaging.h"
#include "core/shared/models/user_profile.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AccountSession;
class CaptureDeviceProvider;
class DesktopCallAttention;
class LanCallSignaling;

// What the permission step allows: both, the microphone alone, or nothing.
enum class CallPermission { granted, microphoneOnly, denied };

class CallManagerHost {
public:
  virtual ~CallManagerHost() = default;

  // The account.
  virtual CallHubAccess hubAccess() = 0;
  // Empty when nobody is signed in.
  virtual QCoro::Task<QString> signedInUserId() = 0;
  virtual std::optional<IdentityScope> activeIdentityScope() = 0;
  virtual QCoro::Task<UserProfile> profile(QString userId) = 0;
  // This installation's id, sent with every offer; empty when unknown.
  virtual QCoro::Task<QString> deviceId() = 0;

  // The backend.
  virtual QCoro::Task<WebRtcConfiguration> loadIceConfiguration() = 0;
  virtual void recordMissedCall(const QString& callId, bool video, const QString& peerId, const QString& label) = 0;
  // A call that rang while the user was in another one and was turned away.
  virtual void recordCallWhileBusy(const QString& callId, bool video, const QString& peerId, const QString& label) = 0;

  // The screens.
  virtual void showMessage(const QString& text) = 0;
  virtual void breadcrumb(const QString& message, const QString& category, const QString& level,
                          const QVariantMap& data) = 0;
  virtual DesktopCallAttention& attention() = 0;
  virtual QCoro::Task<CallPermission> callPermission(bool video) = 0;
  // Before an answer: false when the session is over and the user was sent
  // to sign in.
  virtual QCoro::Task<bool> recoverSessionBeforeAnswer() = 0;
  virtual QCoro::Task<> showCallConsoleForAccept() = 0;
  virtual void ensureCallConsoleVisible() = 0;
  virtual void clearActivePayload() = 0;
  // Opens a conversation with the product's AI in place of a call; false
  // when it cannot.
  virtual QCoro::Task<bool> openHalvixAiCall() = 0;
  // The call id whose system call surface is up; empty without one.
  virtual QString nativeSurfaceCallId() = 0;

  // Remote control of the call's peer.
  virtual bool handleRemoteControl(const QString& from, const QJsonObject& payload, const QString& callPeer) = 0;
  virtual void resetRemoteControl() = 0;

  // Media: where tracks come from, and which microphone and camera a call
  // opens first (empty: the provider's first).
  virtual CaptureDeviceProvider& capture() = 0;
  virtual QString preferredMicrophone() { return {}; }
  virtual QString preferredCamera() { return {}; }

  // The LAN: a signalling session for the user, and the texts that travel on it.
  virtual std::unique_ptr<LanCallSignaling> makeLanSignaling(const QString& userId, const QString& displayName) = 0;
  virtual void bindLanMessaging(const QString& userId, LanMessaging::Sender sender) = 0;
  virtual void unbindLanMessaging() = 0;
  virtual QCoro::Task<> handleLanMessage(QString from, QJsonObject payload) = 0;
};

// The signed-in account's, through the app's own services: those of
// `session`, the one the manager belongs to, or without one those of the
// live session (a manager of its own beside the account's).
class AppCallManagerHost : public CallManagerHost {
public:
  AppCallManagerHost();
  explicit AppCallManagerHost(AccountSession& session);
  ~AppCallManagerHost() override;

  CallHubAccess hubAccess() override;
  QCoro::Task<QString> signedInUserId() override;
  std::optional<IdentityScope> activeIdentityScope() override;
  QCoro::Task<UserProfile> profile(QString userId) override;
  QCoro::Task<QString> deviceId() override;
  QCoro::Task<WebRtcConfiguration> loadIceConfiguration() override;
  void recordMissedCall(const QString& callId, bool video, const QString& peerId, const QString& label) override;
  void recordCallWhileBusy(const QString& callId, bool video, const QString& peerId, const QString& label) override;
  void showMessage(const QString& text) override;
  void breadcrumb(const QString& message, const QString& category, const QString& level,
                  const QVariantMap& data) override;
  DesktopCallAttention& attention() override;
  QCoro::Task<CallPermission> callPermission(bool video) override;
  QCoro::Task<bool> recoverSessionBeforeAnswer() override;
  QCoro::Task<> showCallConsoleForAccept() override;
  void ensureCallConsoleVisible() override;
  void clearActivePayload() override;
  QCoro::Task<bool> openHalvixAiCall() override;
  QString nativeSurfaceCallId() override;
  bool handleRemoteControl(const QString& from, const QJsonObject& payload, const QString& callPeer) override;
  void resetRemoteControl() override;
  CaptureDeviceProvider& capture() override;
  // The settings "callMicrophone" and "callCamera" (empty: the first).
  QString preferredMicrophone() override;
  QString preferredCamera() override;
  std::unique_ptr<LanCallSignaling> makeLanSignaling(const QString& userId, const QString& displayName) override;
  void bindLanMessaging(const QString& userId, LanMessaging::Sender sender) override;
  void unbindLanMessaging() override;
  QCoro::Task<> handleLanMessage(QString from, QJsonObject payload) override;

  static constexpr Millis coldStartGrace{12000};

private:
  AccountSession& session() const;

  AccountSession* m_session = nullptr;  // the manager's owner, which outlives this
  std::unique_ptr<CaptureDeviceProvider> m_capture;
};
