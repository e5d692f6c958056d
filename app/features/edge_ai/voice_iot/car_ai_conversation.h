#pragma once

// The assistant as the car hears it: a question goes to the device-command
// interpreter when it reads as a device request and to the cloud AI chat
// otherwise, the chat's answer is shortened for speaking, and the last
// twelve turns of the conversation are kept for the head unit. The
// transcript lives as long as the process; the chat room it talks in is the
// signed-in user's and is forgotten when another user asks.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

struct CarAiTurn {
  QString role;
  QString text;
  bool operator==(const CarAiTurn&) const = default;
  // CarAiTurn(role, "text")
  QString toString() const;
};

class CarAiConversation {
public:
  static constexpr int maxTurns = 12;
  // Trimmed; an empty text adds nothing and answers false.
  bool add(const QString& role, const QString& text);
  void clear() { m_turns.clear(); }
  // [{"role", "text"}, …], oldest first.
  QVariantList toWire() const;
  bool isEmpty() const { return m_turns.isEmpty(); }
  bool isNotEmpty() const { return !m_turns.isEmpty(); }
  const QList<CarAiTurn>& turns() const { return m_turns; }

private:
  QList<CarAiTurn> m_turns;
};

// The car conversation and its chat room, kept by the process.
class CarBridgeState {
public:
  static CarBridgeState& instance();
  CarAiConversation conversation;
  // The room the car talks in, and whose it is.
  QString chatRoomId;
  // Spans accounts: the room is used only while its account is the signed-in one.
  QString chatRoomUserId;

private:
  friend class AppRoot;
  CarBridgeState() = default;
};

// A map's "text" value or the value itself, as text, trimmed.
QString carAiTurnText(const QVariant& value);
// Without markdown marks and runs of blanks; at most about 400 characters,
// cut after the last sentence end past the first 200, never inside a
// character.
QString carConcise(const QString& text);

namespace CarAssistant {
// {"ok", "spoken", "source"}: source "device", "ai" or "none".
QCoro::Task<QVariantMap> handleAsk(QString text);
// The cloud AI's answer to `text`, shortened; none when there is none.
QCoro::Task<std::optional<QString>> askAi(QString text);
// {"ok", "spoken"}.
QCoro::Task<QVariantMap> initiateCall(QString contact);
}  // namespace CarAssistant
