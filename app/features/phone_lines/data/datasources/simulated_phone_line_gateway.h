#pragma once

// Two demonstration lines that behave like an adapter's: now and then a line
// rings with a made-up caller and gives up after a while, or goes offline
// and comes back; answered and dialled calls end on their own. Everything is
// announced as events, as a driver would. The schedule starts on creation.

#include "core/runtime/clock.h"
#include "features/phone_lines/domain/phone_line_gateway.h"

#include <QList>
#include <QRandomGenerator>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

class SimulatedPhoneLineGateway final : public PhoneLineGateway {
  Q_OBJECT
public:
  static constexpr int lineCount = 2;
  static constexpr const char* adapterName = "Simulated USB telephony adapter";
  // The schedule's tick is tickBase plus a draw of whole seconds below tickSpread; so are the calls' lengths.
  static constexpr Millis tickBase = std::chrono::seconds(12);
  static constexpr Millis tickSpread = std::chrono::seconds(14);
  static constexpr Millis unansweredRing = std::chrono::seconds(9);
  static constexpr Millis answeredBase = std::chrono::seconds(10);
  static constexpr Millis answeredSpread = std::chrono::seconds(8);
  static constexpr Millis dialledBase = std::chrono::seconds(8);
  static constexpr Millis dialledSpread = std::chrono::seconds(6);

  // Without a generator the draws come from a system-seeded one.
  explicit SimulatedPhoneLineGateway(std::optional<QRandomGenerator> random = std::nullopt, QObject* parent = nullptr);
  ~SimulatedPhoneLineGateway() override;

  QCoro::Task<QList<PhoneLine>> listLines() override;
  QCoro::Task<> dial(QString lineId, QString number) override;
  QCoro::Task<> answer(QString lineId) override;
  QCoro::Task<> hangup(QString lineId) override;
  PhoneLineEventStream& events() override { return m_events; }
  QCoro::Task<> dispose() override;
  bool isSimulated() const override { return true; }

private:
  int drawBelow(int n) { return static_cast<int>(m_random.bounded(n)); }
  // Whole seconds below `n`.
  Millis drawBelow(Millis n) {
    return std::chrono::seconds(m_random.bounded(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(n).count())));
  }
  PhoneLine* find(const QString& lineId);
  void set(const QString& lineId, PhoneLineState state, std::optional<QString> remoteNumber = std::nullopt,
           bool clearRemoteNumber = false);
  void emitEvent(PhoneLineEventType type, const QString& lineId, std::optional<QString> number = std::nullopt);
  void arm(const QString& lineId, Millis duration, std::function<void()> action);
  void cancelLineTimer(const QString& lineId);
  void endCall(const QString& lineId);
  void scheduleNextRing();
  void maybeRingOrToggleOffline();
  void toggleOffline();
  QString fakeNumber();

  QList<PhoneLine> m_lines;  // in creation order: the order of "first" and "last"
  QRandomGenerator m_random;
  ClockTimer m_tick;
  std::map<QString, ClockTimer> m_lineTimers;
  bool m_disposed = false;
  PhoneLineEventStream m_events;
};
