#pragma once

// The live side of AI calls while a user is signed in: one client of the AI
// call hub feeding the process-wide screening controller.
//
// The client reconnects on its own: the hub's automatic reconnection covers a
// drop, and after a failed start or a connection closed for good it builds a
// new one after 2 s, doubling to 60 s, for as long as the session lasts; a
// change of the network links retries at once. Every await checks the
// client's generation, so a connection that comes up after dispose() is
// stopped at once and never feeds the controller.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "features/ai_calls/live/ai_screening_controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AiCallLiveClient : public QObject {
  Q_OBJECT
public:
  static constexpr const char* hubPath = "/AiCallHub";
  static constexpr Millis firstRetryDelay{2000};
  static constexpr Millis maxRetryDelay{60000};

  explicit AiCallLiveClient(AiScreeningController* controller, QObject* parent = nullptr);
  ~AiCallLiveClient() override;

  // Single flight: callers share one attempt; done at once while connected.
  QCoro::Task<> connect();
  // Stops the connection and any retry; the client stays unusable.
  QCoro::Task<> dispose();

  HubConnection* hub() const { return m_hub.get(); }
  bool retryPending() const { return m_retry.isActive(); }

  // The first argument as an object (JSON text decoded); empty otherwise.
  static QJsonObject payloadOf(const QJsonArray& arguments);
  // Feeds `controller` with one hub event; malformed ones change nothing.
  static void dispatch(AiScreeningController& controller, const QString& event, const QJsonArray& arguments);

private:
  QCoro::Task<> runConnect(quint64 generation);
  void bindEvents(HubConnection& hub);
  void scheduleRetry();
  void retryNow();

  QPointer<AiScreeningController> m_controller;
  std::unique_ptr<HubConnection> m_hub;
  std::optional<Completer<bool>> m_pending;
  quint64 m_generation = 0;
  bool m_disposed = false;
  ClockTimer m_retry;
  Millis m_nextDelay = firstRetryDelay;
};

class AiCallLive {
public:
  static constexpr Millis takeOverTimeout{6000};
  static constexpr int lineLimit = 200;

  static QCoro::Task<> start();
  static QCoro::Task<> stop();
  static AiScreeningController& controller();
  static AiCallLiveClient* client();

  static TakeOverOutcome outcomeOf(const AiCallResult& result);
  static HangUpOutcome hangUpOutcomeOf(const AiCallResult& result);
  static QCoro::Task<TakeOverOutcome> takeOverCall(ScreenedCall call);
  static QCoro::Task<HangUpOutcome> hangUpCall(ScreenedCall call);
};
