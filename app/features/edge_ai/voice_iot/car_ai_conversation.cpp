/*
 * Answers the car's questions and keeps the conversation between them. handleAsk records the
 * user's turn, lets IotCommandService judge whether the sentence is a device request, and
 * otherwise passes it to askAi; whichever branch answers also records the assistant's turn. askAi
 * reads the session, sends the text into the remembered chat room and stores the room that comes
 * back for the next question. Turns and room are shared through CarBridgeState, one instance held
 * by the AppRoot, so a root must exist before either function runs.
 */
#include "features/edge_ai/voice_iot/car_ai_conversation.h"

#include "core/local_ai/iot_command_service.h"
#include "core/observability/app_errors.h"
#include "core/runtime/service_owner.h"
#include "core/services/ai_chat/chat_service.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QRegularExpression>

QString CarAiTurn::toString() const { return QStringLiteral("CarAiTurn(%1, \"%2\")").arg(role, text); }

bool CarAiConversation::add(const QString& role, const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  // The new turn goes in before the oldest is dropped: with twelve turns kept, a thirteenth pushes
  // out the first.
  m_turns.append(CarAiTurn{role, trimmed});
  while (m_turns.size() > maxTurns) m_turns.removeFirst();
  return true;
}

QVariantList CarAiConversation::toWire() const {
  QVariantList list;
  for (const CarAiTurn& turn : m_turns)
    list.append(QVariantMap{{QStringLiteral("role"), turn.role}, {QStringLiteral("text"), turn.text}});
  return list;
}

CarBridgeState& CarBridgeState::instance() { return AppRoot::current().get<CarBridgeState>(); }

// A map without "text" gives an empty string, which handleAsk then answers with source "none".
QString carAiTurnText(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return value.toMap().value(QStringLiteral("text")).toString().trimmed();
  return value.toString().trimmed();
}

QString carConcise(const QString& text) {
  static const QRegularExpression marks(QStringLiteral("[*_#>`]"));
  static const QRegularExpression lineFeeds(QStringLiteral("\\n{2,}"));
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
  QString s = text;
  // Marks go first because removing them can leave blanks side by side: "a * b" becomes "a  b"
  // here and "a b" once the runs of blanks are collapsed.
  s.remove(marks);
  s.replace(lineFeeds, QStringLiteral("\n"));
  s.replace(blanks, QStringLiteral(" "));
  s = s.trimmed();
  constexpr qsizetype limit = 400;
  if (s.size() <= limit) return s;
  // Never half a character: a high surrogate at the end goes with its pair.
  qsizetype keep = limit;
  if (s.at(keep - 1).isHighSurrogate()) --keep;
  QString head = s.left(keep);
  // lastIndexOf gives -1 for a mark that does not occur, so a head without a sentence end fails
  // the test below and stays at full length. With the last full stop at 350 the head becomes 351
  // characters; with the last one at 120 it keeps its 400 and ends mid-sentence.
  const qsizetype end = std::max({head.lastIndexOf(u'.'), head.lastIndexOf(u'!'), head.lastIndexOf(u'?')});
  if (end > 200) head = head.left(end + 1);
  return head + QStringLiteral(" …");
}

namespace CarAssistant {

namespace {
const QString kUnreachable = QStringLiteral("I could not reach the assistant. Please try again.");

QVariantMap carAnswer(bool ok, const QString& spoken, const QString& source) {
  return {{QStringLiteral("ok"), ok}, {QStringLiteral("spoken"), spoken}, {QStringLiteral("source"), source}};
}
}  // namespace

// A missing user, a reply without assistant text and an exception all end as nullopt, so callers
// have a single failure path; exceptions are reported before that.
QCoro::Task<std::optional<QString>> askAi(QString text) {
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty()) co_return std::nullopt;
    CarBridgeState& state = CarBridgeState::instance();
    ChatSendOptions options;
    // Another user's room is not this one's.
    if (state.chatRoomUserId == userId) options.chatRoomId = state.chatRoomId;
    const ChatSendResult result = co_await ChatService::sendMessageMeta(text, userId, options);
    // Looked up again after the suspension instead of carrying the earlier reference across it.
    CarBridgeState& after = CarBridgeState::instance();
    // Room and owner are written together, so the owner check above compares a matching pair. A
    // reply without a room id leaves the remembered room as it was.
    if (!result.chatRoom.id.isEmpty()) {
      after.chatRoomId = result.chatRoom.id;
      after.chatRoomUserId = userId;
    }
    QString last;
    bool any = false;
    // The room can hold several assistant messages; the loop runs to the end so that the last one
    // in the list is spoken.
    for (const ChatMessage& message : result.chatRoom.messages)
      if (message.role == u"assistant") {
        last = message.text;
        any = true;
      }
    if (!any) co_return std::nullopt;
    last = last.trimmed();
    if (last.isEmpty()) co_return std::nullopt;
    QString answer = carConcise(last);
    const QString provider = result.resolvedProviderName.value_or(QString());
    // Added after the shortening, so the provider's name is not cut off by the length limit.
    if (result.usedFallback && !provider.isEmpty()) answer += QStringLiteral(" (via %1)").arg(provider);
    co_return answer;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("car.askAi"));
  }
  co_return std::nullopt;
}

QCoro::Task<QVariantMap> handleAsk(QString text) {
  const QString trimmed = text.trimmed();
  // Blank input is answered before anything is recorded, so it leaves no turn in the transcript.
  if (trimmed.isEmpty()) co_return carAnswer(false, QStringLiteral("I did not catch that."), QStringLiteral("none"));
  (void)CarBridgeState::instance().conversation.add(QStringLiteral("user"), text);
  IotCommandService& iot = IotCommandService::instance();
  if (iot.looksLikeDeviceIntent(trimmed)) {
    const IotCommandResult result = co_await iot.handleUtterance(trimmed);
    (void)CarBridgeState::instance().conversation.add(QStringLiteral("assistant"), result.spoken);
    co_return carAnswer(result.ok, result.spoken, QStringLiteral("device"));
  }
  const std::optional<QString> answer = co_await askAi(text);
  if (!answer) {
    (void)CarBridgeState::instance().conversation.add(QStringLiteral("assistant"), kUnreachable);
    co_return carAnswer(false, kUnreachable, QStringLiteral("ai"));
  }
  (void)CarBridgeState::instance().conversation.add(QStringLiteral("assistant"), *answer);
  co_return carAnswer(true, *answer, QStringLiteral("ai"));
}

// Sends "Call " and the contact to the chat as an ordinary question; "ok" tells that the chat
// answered. Unlike handleAsk it records no turns.
QCoro::Task<QVariantMap> initiateCall(QString contact) {
  if (contact.trimmed().isEmpty())
    co_return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("spoken"), QStringLiteral("I did not catch who to call.")}};
  const QString ask = QStringLiteral("Call ") + contact;
  const std::optional<QString> answer = co_await askAi(ask);
  if (!answer)
    co_return QVariantMap{{QStringLiteral("ok"), false},
                          {QStringLiteral("spoken"), QStringLiteral("I could not start the call. Please try again.")}};
  co_return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("spoken"), *answer}};
}

}  // namespace CarAssistant
