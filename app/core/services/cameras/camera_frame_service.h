#pragma once

// Still frames of the account's cameras, as the device hub delivers them:
// the latest frame of each camera in a notifier that screens and the watch
// relay listen to, and a message, naming the camera as its owner named it,
// when a camera goes offline or comes back.
// The service has its own device-hub client; the hub client retries a lost
// connection on its own and reports every change, which keeps `connected`
// current. The account's session closes the connection when it ends.

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/services/cameras/watch_sync_service.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class SignalRService;

class CameraFrameService : public QObject {
public:
  explicit CameraFrameService(AccountSession::Key);
  ~CameraFrameService() override;
  static CameraFrameService& instance();

  // Brings the hub connection up: done at once when it is, the connect under
  // way when there is one, else a new connect. Never fails; callers need not
  // wait.
  QCoro::Task<> ensureConnected();
  bool connected() const { return m_connected; }
  // A connection was asked for since the last disconnect.
  bool isWanted() const { return m_wanted; }
  bool isConnecting() const { return m_pending.has_value(); }
  // The notifier holding the latest frame of `cameraId` (made empty when
  // missing, kept for the service's life).
  FrameNotifier* notifierFor(const QString& cameraId);
  // Closes the hub connection; frames and the offline cameras stay, and the
  // next ensureConnected connects again.
  QCoro::Task<> disconnect();

  // A frame as the hub sends it: Base64, after the last comma when there is
  // one (a data URL). Undecodable frames are dropped.
  void handleFrame(const QString& cameraId, const QString& frameData);
  void handleCameraAlive(const QString& cameraId, bool alive);
  // The frame's bytes; nullopt when the text is not strict Base64.
  static std::optional<QByteArray> decodeFrame(const QString& frameData);

private:
  QCoro::Task<> connectOnce(Completer<bool> done);
  // Tells the changes waiting in `m_told`, in the order they came.
  QCoro::Task<> tellChanges();
  // The name the account's camera list gives `cameraId`; empty when it has
  // none, or when the list was never read.
  QCoro::Task<QString> nameOf(QString cameraId);

  std::unique_ptr<SignalRService> m_hub;
  QHash<QString, FrameNotifier*> m_notifiers;
  std::optional<Completer<bool>> m_pending;
  quint64 m_generation = 0;
  bool m_connected = false;
  bool m_wanted = false;
  QSet<QString> m_offline;
  QHash<QString, QString> m_names;
  QList<std::pair<QString, bool>> m_told;
  bool m_telling = false;
};
