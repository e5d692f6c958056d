#pragma once

// The camera stream hub as a viewer speaks it: a new connection at every
// connect, kept only once it started, with the handlers of the latest
// connect. A viewer asks for a camera's stream, sends its offer and
// candidates and ends the stream; the host's answers come back through the
// handlers, each payload carrying the camera id.

#include "core/shared/services/signalr/camera_hub_events.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>

namespace CameraViewer {

class CameraSignalRService : public QObject {
  Q_OBJECT
public:
  struct Handlers {
    std::function<void(const QString& senderId, bool accepted, const QJsonObject& payload)> onStreamResponse;
    std::function<void(const QString& senderId, const QJsonObject& payload)> onAnswer;
    std::function<void(const QString& senderId, const QJsonObject& payload)> onIceCandidate;
    std::function<void(const QString& senderId, const QJsonObject& payload)> onStreamEnd;
    std::function<void(bool connected)> onConnectionState;
  };

  // An invoke on a lost connection tries this many starts, pausing after
  // each failure, within the budget.
  static constexpr Millis connectBudget{10000};
  static constexpr std::array<Millis, 3> startPauses = {Millis(300), Millis(600), Millis(1200)};
  static constexpr Millis retryPause{200};

  explicit CameraSignalRService(QObject* parent = nullptr);
  ~CameraSignalRService() override;

  // Completes when connected, or without connecting when nobody is signed
  // in. Throws CameraHubError for an endpoint that is not HTTPS (before any
  // traffic), and the first start's error when the connection cannot be
  // started (a second start follows only a token refresh that worked).
  QCoro::Task<> connect(Handlers handlers);

  QCoro::Task<> requestStream(QString cameraId);
  QCoro::Task<> sendOffer(QString cameraId, QJsonObject payload);
  QCoro::Task<> sendIceCandidate(QString cameraId, QJsonObject payload);
  QCoro::Task<> sendStreamEnd(QString cameraId);
  // Closes the connection; the closed report reaches the handler.
  QCoro::Task<> dispose();

  QCoro::Task<> invoke(QString method, QJsonArray arguments);

  bool isConnected() const { return m_hub && m_hub->isConnected(); }
  HubConnection* connection() const { return m_hub.get(); }

private:
  QCoro::Task<> waitForConnected(QPointer<HubConnection> hub);
  void dispatch(const QString& event, const QJsonArray& arguments);
  void report(bool connected);

  std::unique_ptr<HubConnection> m_hub;
  Handlers m_handlers;
};

}  // namespace CameraViewer
