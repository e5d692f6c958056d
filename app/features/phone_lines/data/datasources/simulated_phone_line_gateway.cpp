#include "features/phone_lines/data/datasources/simulated_phone_line_gateway.h"

SimulatedPhoneLineGateway::SimulatedPhoneLineGateway(std::optional<QRandomGenerator> random, QObject* parent)
    : PhoneLineGateway(parent), m_random(random ? *random : QRandomGenerator::securelySeeded()) {
  for (int i = 0; i < lineCount; ++i) {
    const QString label = i == 0 ? QStringLiteral("Front desk") : QStringLiteral("Line %1").arg(i + 1);
    m_lines.append(PhoneLine(QStringLiteral("sim-line-%1").arg(i), label, QString::fromLatin1(adapterName)));
  }
  scheduleNextRing();
}

SimulatedPhoneLineGateway::~SimulatedPhoneLineGateway() = default;

QCoro::Task<QList<PhoneLine>> SimulatedPhoneLineGateway::listLines() {
  QList<PhoneLine> lines = m_lines;
  co_return lines;
}

QCoro::Task<> SimulatedPhoneLineGateway::answer(QString lineId) {
  const PhoneLine* line = find(lineId);
  if (!line || line->state != PhoneLineState::ringing) co_return;
  cancelLineTimer(lineId);
  const auto number = line->remoteNumber;
  set(lineId, PhoneLineState::inCall);
  emitEvent(PhoneLineEventType::callStarted, lineId, number);
  arm(lineId, answeredBase + drawBelow(answeredSpread), [this, lineId] { endCall(lineId); });
}

QCoro::Task<> SimulatedPhoneLineGateway::dial(QString lineId, QString number) {
  const PhoneLine* line = find(lineId);
  const QString trimmed = number.trimmed();
  if (!line || line->state != PhoneLineState::idle || trimmed.isEmpty()) co_return;
  set(lineId, PhoneLineState::inCall, trimmed);
  emitEvent(PhoneLineEventType::callStarted, lineId, trimmed);
  arm(lineId, dialledBase + drawBelow(dialledSpread), [this, lineId] { endCall(lineId); });
}

QCoro::Task<> SimulatedPhoneLineGateway::hangup(QString lineId) {
  const PhoneLine* line = find(lineId);
  if (line && line->isBusy()) endCall(lineId);
  co_return;
}

QCoro::Task<> SimulatedPhoneLineGateway::dispose() {
  m_disposed = true;
  m_tick.cancel();
  // Moved out first: cancelling must not run into a map being emptied.
  auto timers = std::exchange(m_lineTimers, {});
  for (auto& [id, timer] : timers) timer.cancel();
  m_lines.clear();
  m_events.close();
  co_return;
}

PhoneLine* SimulatedPhoneLineGateway::find(const QString& lineId) {
  for (auto& line : m_lines)
    if (line.id == lineId) return &line;
  return nullptr;
}

void SimulatedPhoneLineGateway::set(const QString& lineId, PhoneLineState state, std::optional<QString> remoteNumber,
                                    bool clearRemoteNumber) {
  PhoneLine* line = find(lineId);
  if (!line) return;
  PhoneLineChanges changes;
  changes.state = state;
  changes.remoteNumber = std::move(remoteNumber);
  changes.clearRemoteNumber = clearRemoteNumber;
  *line = line->copyWith(changes);
}

void SimulatedPhoneLineGateway::emitEvent(PhoneLineEventType type, const QString& lineId,
                                          std::optional<QString> number) {
  const PhoneLine* line = find(lineId);
  if (!line || m_disposed || m_events.isClosed()) return;
  PhoneLineEvent event;
  event.type = type;
  event.line = *line;
  event.number = std::move(number);
  m_events.add(event);
}

void SimulatedPhoneLineGateway::arm(const QString& lineId, Millis duration, std::function<void()> action) {
  cancelLineTimer(lineId);
  if (m_disposed) return;
  m_lineTimers[lineId] = Clock::instance().startTimer(duration, false, this, [this, lineId, action] {
    // The timer that fires is the line's current one: arming cancels the one before.
    if (auto node = m_lineTimers.extract(lineId)) node.mapped().cancel();
    if (!m_disposed) action();
  });
}

void SimulatedPhoneLineGateway::cancelLineTimer(const QString& lineId) {
  if (auto node = m_lineTimers.extract(lineId)) node.mapped().cancel();
}

void SimulatedPhoneLineGateway::endCall(const QString& lineId) {
  const PhoneLine* line = find(lineId);
  if (!line || !line->isBusy()) return;
  cancelLineTimer(lineId);
  set(lineId, PhoneLineState::idle, std::nullopt, true);
  emitEvent(PhoneLineEventType::callEnded, lineId);
}

void SimulatedPhoneLineGateway::scheduleNextRing() {
  if (m_disposed) return;
  m_tick.cancel();
  m_tick = Clock::instance().startTimer(tickBase + drawBelow(tickSpread), false, this, [this] {
    maybeRingOrToggleOffline();
    scheduleNextRing();
  });
}

void SimulatedPhoneLineGateway::maybeRingOrToggleOffline() {
  if (m_disposed) return;
  if (m_lines.size() >= 2 && drawBelow(4) == 0) {
    toggleOffline();
    return;
  }
  QList<QString> idle;
  for (const auto& line : m_lines)
    if (line.state == PhoneLineState::idle) idle.append(line.id);
  if (idle.isEmpty()) return;
  const QString lineId = idle.at(drawBelow(static_cast<int>(idle.size())));
  const QString number = fakeNumber();
  set(lineId, PhoneLineState::ringing, number);
  emitEvent(PhoneLineEventType::ringing, lineId, number);
  arm(lineId, unansweredRing, [this, lineId] {
    const PhoneLine* line = find(lineId);
    if (!line || line->state != PhoneLineState::ringing) return;
    set(lineId, PhoneLineState::idle, std::nullopt, true);
    emitEvent(PhoneLineEventType::callEnded, lineId);
  });
}

void SimulatedPhoneLineGateway::toggleOffline() {
  const PhoneLine* candidate = nullptr;
  for (const auto& line : m_lines)
    if (line.state == PhoneLineState::idle || line.state == PhoneLineState::offline) candidate = &line;
  if (!candidate && !m_lines.isEmpty()) candidate = &m_lines.last();
  if (!candidate || candidate->isBusy()) return;
  const QString lineId = candidate->id;
  if (candidate->state == PhoneLineState::offline) {
    set(lineId, PhoneLineState::idle);
    emitEvent(PhoneLineEventType::connected, lineId);
    return;
  }
  cancelLineTimer(lineId);
  set(lineId, PhoneLineState::offline, std::nullopt, true);
  emitEvent(PhoneLineEventType::disconnected, lineId);
}

QString SimulatedPhoneLineGateway::fakeNumber() {
  return QStringLiteral("+44 20 7") + QString::number(100000 + drawBelow(899999));
}
