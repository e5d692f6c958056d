/*
 * Loads the user's chat rooms with their locally given titles, deletes rooms, and supplies the
 * texts a history list shows for them. load() gathers rooms and titles in local variables and
 * publishes both together, so listeners of changed() see a matching pair; a failed load keeps the
 * earlier lists and records the error kind. Both coroutines hold a QPointer to the controller and
 * check it with m_disposed before they publish a result, since the controller may go away while a
 * request is pending.
 */
#include "features/ai_studio/presentation/controller/ai_chat_rooms_controller.h"

#include "core/services/ai_chat/chat_room_name_store.h"
#include "core/services/ai_chat/chat_service.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/clock_text.h"
#include "core/widgets/ai/ai_answer_reading.h"
#include "features/ai_studio/data/ai_studio_api.h"
#include "l10n/keys/msg.h"

#include <QLocale>
#include <QPointer>

#include <exception>
#include <vector>

AiChatRoomsController::AiChatRoomsController(QObject* parent) : QObject(parent) {}

AiChatRoomsController::~AiChatRoomsController() { m_disposed = true; }

// The first match wins, so a text holding both "network" and "404" is "network". That word is
// matched in any case, the ApiException forms exactly.
QString AiChatRoomsController::errorKindOf(const QString& error) {
  if (error.contains(QLatin1String("ApiException(0)")) || error.toLower().contains(QLatin1String("network")))
    return QStringLiteral("network");
  if (error.contains(QLatin1String("ApiException(404)")) || error.contains(QLatin1String("404")))
    return QStringLiteral("notfound");
  return QStringLiteral("generic");
}

// An unset kind equals neither text and so gets the general message.
QString AiChatRoomsController::errorMessage(const AppLocalizations& t, const std::optional<QString>& kind) {
  if (kind == QLatin1String("network")) return t.text(tx::msgChatHistoryNoConnection);
  if (kind == QLatin1String("notfound")) return t.text(tx::msgChatHistoryUnavailable);
  return t.text(tx::msgChatHistoryLoadFailed);
}

QString AiChatRoomsController::roomTitle(const AppLocalizations& t, const ChatRoom& room, const QString& localTitle) {
  if (!localTitle.isEmpty()) return localTitle;
  for (const ChatMessage& m : room.messages) {
    if (m.role != QLatin1String("user")) continue;
    const QString text = m.text.trimmed();
    // 45 characters stay whole; 46 become 42 plus the ellipsis. Only the first user message is
    // considered: if it is blank, the loop ends and the date is tried next.
    if (!text.isEmpty()) return text.size() > 45 ? text.left(42) + QStringLiteral("\u2026") : text;
    break;
  }
  if (room.createdDate.isValid()) return ClockText::monthDayTime(room.createdDate, true);
  return t.text(tx::msgChatRoomFallbackName, room.id.size() < 7 ? room.id : room.id.right(6));
}

QString AiChatRoomsController::previewText(const AppLocalizations& t, const QString& text) {
  if (text.isEmpty()) return text;
  if (text.startsWith(QLatin1String("Error:")) || text.contains(QLatin1String("MCP")) ||
      text.startsWith(QLatin1String("Exception")))
    return t.text(tx::msgAiResponseError);
  // An answer's words, never its Markdown.
  return AiAnswerReading::preview(text);
}

QString AiChatRoomsController::lastText(const ChatRoom& room) {
  return room.messages.isEmpty() ? QString() : room.messages.last().text;
}

QCoro::Task<> AiChatRoomsController::load() {
  const QPointer<AiChatRoomsController> self(this);
  m_loading = true;
  m_errorKind.reset();
  Q_EMIT changed();
  try {
    const QString userId = co_await AiStudioApi::storedUserId();
    const QList<ChatRoom> rooms = co_await ChatService::listRooms(userId);
    if (!self) co_return;
    // Every title is read at the same time.
    std::vector<QCoro::Task<std::optional<QString>>> reads;
    reads.reserve(rooms.size());
    // QCoro tasks start running when called, so this loop launches the reads and the next one
    // collects them; reads[i] must stay aligned with rooms[i].
    for (const ChatRoom& room : rooms) reads.push_back(ChatRoomNameStore::get(room.id));
    QHash<QString, QString> titles;
    for (qsizetype i = 0; i < rooms.size(); ++i) {
      std::optional<QString> title;
      try {
        title = co_await std::move(reads[i]);
      } catch (...) {
        // A title that cannot be read counts as none.
      }
      if (title && !title->isEmpty()) titles.insert(rooms[i].id, *title);
    }
    if (!self || m_disposed) co_return;
    m_rooms = rooms;
    m_titles = titles;
  } catch (const std::exception& e) {
    if (!self || m_disposed) co_return;
    m_errorKind = errorKindOf(AiStudioApi::errorText(e));
    MessageService::show(AppLocalizations::of(this).text(tx::msgChatRoomsLoadFailed));
  }
  if (!self || m_disposed) co_return;
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> AiChatRoomsController::deleteRoom(QString roomId) {
  const QPointer<AiChatRoomsController> self(this);
  try {
    // The server goes first: if that call throws, the title and the list are left alone and the
    // room stays visible.
    const QString userId = co_await AiStudioApi::storedUserId();
    (void)co_await ChatService::deleteRoom(roomId, userId);
    co_await ChatRoomNameStore::remove(roomId);
    if (!self || m_disposed) co_return;
    // Matched by id because load() may have replaced m_rooms during the waits above.
    m_rooms.removeIf([&](const ChatRoom& r) { return r.id == roomId; });
    m_titles.remove(roomId);
    Q_EMIT changed();
  } catch (const std::exception&) {
    if (self && !m_disposed) MessageService::show(AppLocalizations::of(this).text(tx::msgChatRoomDeleteFailed));
  }
}
