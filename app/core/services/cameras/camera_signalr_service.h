#pragma once

// The camera stream hub as this computer's camera host speaks it: one
// connection under this computer's device id, kept object and all after the
// hub closes it, so that the next connect or invoke starts it again. Stream
// requests, offers, answers, candidates and stream ends for this computer's
// cameras arrive with their sender and camera id; the host replies to the
// requester's account.

#include "core/shared/services/signalr/camera_hub_events.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace CameraHost {

class CameraSignalRService : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<void(const QString& senderId, const QString& cameraId, const QJsonObject& payload)>;
  struct Handlers {
    Handler onStreamRequest;
    Handler onOffer;
    Handler onAnswer;
    Handler onIceCandidate;
    Handler onStreamEnd;
  };
  // Told true when the connection is up and false when it is lost; one per
  // owner, however often it connects.
  using Listener = std::function<void(bool connected)>;

  // How long an invoke restarts a lost connection before it gives up.
  static constexpr Millis connectBudget{10000};
  static constexpr Millis retryPause{200};

  explicit CameraSignalRService(QObject* parent = nullptr);
  ~CameraSignalRService() override;

  // Completes when connected, or without connecting when nobody is signed
  // in. Throws CameraHubError for an API endpoint that is not HTTPS (before
  // any traffic), and the error of the refresh or second start when the
  // connection cannot be started.
  QCoro::Task<> connect(QString deviceId, Handlers handlers, QObject* listenerOwner, Listener listener);

  QCoro::Task<> respondToStreamRequest(QString requesterId, bool accepted, QJsonObject payload);
  QCoro::Task<> sendAnswer(QString requesterId, QJsonObject payload);
  QCoro::Task<> sendIceCandidate(QString requesterId, QJsonObject payload);
  // Forgets every listener, then closes the connection.
  QCoro::Task<> dispose();

  // One invocation, once the connection is up (restarting it for up to
  // connectBudget). Throws CameraHubError ("Camera hub not connected", the
  // null-argument text, the wait's time-out) or the hub's error.
  QCoro::Task<> invoke(QString method, QJsonArray arguments);

  bool isConnected() const { return m_hub && m_hub->isConnected(); }
  HubConnection* connection() const { return m_hub.get(); }

private:
  QCoro::Task<> startWithRefresh(QPointer<HubConnection> hub);
  QCoro::Task<> waitForConnected(QPointer<HubConnection> hub);
  void addListener(QObject* owner, Listener listener);
  void tell(bool connected);
  void dispatch(const QString& event, const QJsonArray& arguments);

  std::unique_ptr<HubConnection> m_hub;
  bool m_building = false;
  Handlers m_handlers;
  struct Registered {
    QPointer<QObject> owner;
    Listener listener;
  };
  QList<Registered> m_listeners;
};

}  // namespace CameraHost
