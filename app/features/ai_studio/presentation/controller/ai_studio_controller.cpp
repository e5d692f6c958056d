/*
 * Runs an AI conversation: it takes typed turns, receives replies, keeps the transcript and its
 * room, and copies them to the local database. sendMessage() tries the local tool loop first, then
 * the hub if it is connected, else REST. Hub replies arrive separately in handleMessage() or
 * handleVoice(), which ask acceptsRoom() whether the event belongs here. start() opens the hub;
 * until it is up, turns use REST. The history methods list cached and server rooms, and opening
 * one replaces the transcript through adoptRoom().
 */
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"

#include "core/local_ai/local_mcp_tool_loop.h"
#include "core/observability/app_errors.h"
#include "core/services/ai_chat/ai_reply_text.h"
#include "core/services/ai_chat/chat_service.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/utils/utc_time.h"
#include "features/ai_studio/data/ai_studio_api.h"
#include "features/ai_studio/data/cached_chat_room.h"
#include "l10n/keys/msg.h"
#include "platform/audio_clip_player.h"
#include "platform/media_player.h"

#include <QJsonObject>
#include <QTemporaryFile>

#include <exception>
#include <utility>

namespace {

QString studioNowIso() { return UtcTime::format(Clock::instance().nowUtc()); }

ChatMessage studioRow(const QString& role, const QString& text, std::optional<QString> voice = std::nullopt,
                bool pending = false) {
  ChatMessage m;
  m.role = role;
  m.text = text;
  m.voiceBase64 = std::move(voice);
  m.isPending = pending;
  m.createdDate = Clock::instance().nowUtc();
  return m;
}

}  // namespace

AiStudioController::AiStudioController(std::unique_ptr<AudioRecorder> recorder, QObject* parent)
    : QObject(parent),
      m_hub(new ChatSignalRService(this)),
      m_recorder(std::make_unique<VoiceRecorderService>(std::move(recorder))) {}

AiStudioController::~AiStudioController() { dispose(); }

// m_disposed is set before anything is torn down, so show() stays silent during the rest, and the
// destructor's call after an explicit dispose() returns at once.
void AiStudioController::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  m_scrollTimer.cancel();
  releasePlayback();
  if (m_recorder) m_recorder->dispose();
  // The hub client stops its connection as it goes, without calling back; an
  // asynchronous disconnect would outlive it.
  m_hubConnected = false;
  delete m_hub.data();
}

// ---------------------------------------------------------------- state

void AiStudioController::show(const QString& text) const {
  if (!m_disposed) MessageService::show(text);
}

// Each call replaces the waiting timer, so several updates in quick succession lead to one scroll
// request, scrollDelay after the last.
void AiStudioController::scrollToBottom() {
  m_scrollTimer.cancel();
  m_scrollTimer = Clock::instance().startTimer(scrollDelay, false, this, [this] {
    if (mounted()) Q_EMIT scrollRequested();
  });
}

// A room without turns on screen is dropped and m_startNewRoom set, so the next typed turn goes
// out without a room id. sendMessage() must call this before it appends the turn; afterwards the
// transcript is not empty and this does nothing.
void AiStudioController::resetRoomIfEmpty() {
  if (!m_messages.isEmpty() || !m_room) return;
  m_room.reset();
  m_startNewRoom = true;
}

// Replaces the whole transcript, so rows that are not in the given room, such as an answer from
// the local tool loop, leave the screen.
void AiStudioController::adoptRoom(const ChatRoom& room) {
  m_room = room;
  m_messages = room.messages;
}

void AiStudioController::appendAssistant(const QString& text, std::optional<QString> voice) {
  m_messages.append(studioRow(QStringLiteral("assistant"), text, std::move(voice)));
}

void AiStudioController::setInputText(const QString& text) {
  m_input = text;
  const bool has = !text.trimmed().isEmpty();
  if (has == m_hasText) return;
  m_hasText = has;
  update();
}

// With room "a" open, only events for "a" pass. Without an open room, an event passes only while a
// roomless turn is waiting and only if it names a room.
bool AiStudioController::acceptsRoom(const QString& roomId) {
  if (m_room && !m_room->id.isEmpty()) return roomId == m_room->id;
  // A turn that went without a room takes the first reply's room.
  return m_awaitingRoomlessReply && !roomId.isEmpty();
}

// ---------------------------------------------------------------- typed turns

QCoro::Task<> AiStudioController::sendMessage() {
  const QString text = m_input.trimmed();
  // m_sending covers the send itself and blocks a second one; m_busy covers the wait for an
  // answer. Over the hub the first ends soon after the send returns, while the second lasts until
  // the reply event.
  if (text.isEmpty() || m_sending) co_return;
  // One typed turn at a time, from the first moment.
  m_sending = true;
  const QPointer<AiStudioController> self(this);
  const QString userId = co_await AiStudioApi::storedUserId();
  if (!self || !mounted()) co_return;

  resetRoomIfEmpty();
  m_messages.append(studioRow(QStringLiteral("user"), text));
  setInputText(QString());
  m_busy = true;
  update();
  scrollToBottom();

  try {
    LocalMcpToolLoop& loop = LocalMcpToolLoop::instance();
    const AiTurnListener noProgress;
    const std::optional<QString> local = co_await loop.tryAsk(text, noProgress);
    if (!self || !mounted()) co_return;
    if (local) {
      // This computer answered: shown, and kept nowhere.
      appendAssistant(*local);
      m_busy = false;
      m_sending = false;
      update();
      scrollToBottom();
      co_return;
    }
    const QString notice = loop.takeSelfLimitNotice();
    if (!notice.isEmpty()) show(notice);

    const QString roomId = m_startNewRoom || !m_room ? QString() : m_room->id;
    if (m_hubConnected) {
      // Set before the send is awaited: the reply event may arrive during the wait, and
      // acceptsRoom() would refuse it without this flag.
      if (roomId.isEmpty()) m_awaitingRoomlessReply = true;
      co_await m_hub->sendMessage(roomId, text);
      if (!self || !mounted()) co_return;
      if (m_room && !m_room->id.isEmpty()) {
        const QVariantMap sent{{"role", "user"}, {"sendMessage", text}, {"createdDate", studioNowIso()}};
        co_await ChatLocalDb::saveChatMessage(m_room->id, userId, sent);
      }
      // The reply comes later as a hub event; the status row stays until then.
    } else {
      const ChatRoom answered = co_await ChatService::sendMessage(text, userId, roomId);
      if (!self || !mounted()) co_return;
      // The answer is a whole room, so its turns replace the row appended above. update() runs
      // before the database write, so the answer appears without waiting for it.
      adoptRoom(answered);
      m_busy = false;
      m_startNewRoom = false;
      update();
      const QVariantMap stored = roomMap(answered, userId);
      co_await ChatLocalDb::saveChatRoom(stored);
    }
    if (!self || !mounted()) co_return;
    m_sending = false;
    update();
  } catch (const std::exception& e) {
    if (!self || !mounted()) co_return;
    // The flags are cleared together, because a leftover m_sending would make later calls of
    // sendMessage() return at once. The error becomes an assistant row on screen and is not
    // stored.
    m_awaitingRoomlessReply = false;
    m_sending = false;
    m_busy = false;
    appendAssistant(AppLocalizations::of(this).text(tx::msgAiErrorPrefix, errorText(AppLocalizations::of(this), AiStudioApi::errorText(e))));
    update();
    scrollToBottom();
  }
}

// The credit test comes first, so such an error gets its own message even with the
// BadRequestException prefix. Otherwise "BadRequestException: Too long" becomes "Too long", and
// other texts pass unchanged.
QString AiStudioController::errorText(const AppLocalizations& t, const QString& error) {
  if (error.contains(QLatin1String("You do not have enough credit"))) return t.text(tx::msgNotEnoughCredit);
  if (error.contains(QLatin1String("BadRequestException"))) return QString(error).remove(QStringLiteral("BadRequestException: "));
  return error;
}

// ---------------------------------------------------------------- the hub

QCoro::Task<> AiStudioController::start() { co_await connectHub(); }

QCoro::Task<> AiStudioController::connectHub() {
  if (!m_hub || !mounted()) co_return;
  const QPointer<AiStudioController> self(this);
  // Named first: temporaries inside a co_await expression are not safe with this compiler.
  ChatSignalRService::StateCallback onState = [self](bool connected) {
    if (!self || !self->mounted()) return;
    self->m_hubConnected = connected;
    self->update();
  };
  ChatSignalRService::MessageCallback onMessage = [self](const ChatHubMessage& event) {
    if (self) self->handleMessage(event);
  };
  // handleVoice() is a coroutine and cannot be awaited from a plain callback, so it is started
  // detached; it takes the event by value because the reference may end with the callback.
  ChatSignalRService::VoiceCallback onVoice = [self](const ChatHubVoice& event) {
    if (self) fireAndForget(self->handleVoice(event), QStringLiteral("aiStudio.voiceEvent"));
  };
  try {
    co_await m_hub->connect(std::move(onState), std::move(onMessage), std::move(onVoice));
  } catch (...) {
    // The hub stays down; typed turns go over REST.
  }
}

void AiStudioController::handleMessage(const ChatHubMessage& event) {
  if (!mounted()) return;
  // Replies for another room (the AI chat room's turn, another device) are not this transcript's.
  if (!acceptsRoom(event.chatRoomId)) return;
  const bool adopting = !m_room || m_room->id.isEmpty();
  m_awaitingRoomlessReply = false;
  // This reply text is treated as a credit failure: it ends the wait and shows a message, but adds
  // no row and stores nothing. Case and surrounding blanks do not matter.
  if (event.message.trimmed().toLower() == QLatin1String("failed to process audio")) {
    m_busy = false;
    update();
    show(AppLocalizations::of(this).text(tx::msgSubscriptionCreditFinished));
    return;
  }
  appendAssistant(event.message);
  m_busy = false;
  if (event.chatRoom) {
    // The transcript on screen stays; the room becomes the server's.
    try {
      m_room = ChatRoom::fromMap(*event.chatRoom);
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("ai_studio_controller.handle_message"));
    }
    fireAndForget(saveServerRoom(event.chatRoom->toVariantMap()), QStringLiteral("aiStudio.saveRoom"));
  } else if (!event.chatRoomId.isEmpty()) {
    if (adopting) {
      ChatRoom room;
      room.id = event.chatRoomId;
      room.createdDate = Clock::instance().nowUtc();
      m_room = room;
    }
    // The lambda captures nothing and takes its data as parameters, which are kept in the
    // coroutine frame. Captures would live in the temporary lambda, which is gone at the end of
    // this statement while the coroutine may still be waiting. The time is taken now, so a slow
    // write does not shift it.
    fireAndForget([](QString roomId, QString text, QString at) -> QCoro::Task<> {
      try {
        const QString userId = co_await AiStudioApi::storedUserId();
        const QVariantMap reply{{"role", "assistant"}, {"receivedMessage", text}, {"createdDate", at}};
        co_await ChatLocalDb::saveChatMessage(roomId, userId, reply);
      } catch (...) {
        // Storing the reply is a convenience: it stays on screen either way.
      }
    }(event.chatRoomId, event.message, studioNowIso()), QStringLiteral("aiStudio.saveReply"));
  }
  update();
  scrollToBottom();
}

// Shows the reply at once as a row with placeholder text, stores it, then swaps the transcript for
// the server's copy, and plays the sound last. A failed store or fetch does not stop playback,
// which uses the event's own audio and not the adopted room's.
QCoro::Task<> AiStudioController::handleVoice(ChatHubVoice event) {
  if (!mounted()) co_return;
  if (!acceptsRoom(event.chatRoomId)) co_return;
  m_awaitingRoomlessReply = false;
  appendAssistant(voiceReplyText, event.audioBase64);
  m_busy = false;
  update();
  const QPointer<AiStudioController> self(this);
  if (!event.chatRoomId.isEmpty()) {
    try {
      const QString userId = co_await AiStudioApi::storedUserId();
      const QVariantMap reply{{"role", "assistant"},
                              {"receivedMessage", voiceReplyText},
                              {"receivedVoiceBase64", event.audioBase64},
                              {"createdDate", studioNowIso()}};
      co_await ChatLocalDb::saveChatMessage(event.chatRoomId, userId, reply);
      const ChatRoom room = co_await ChatService::getRoom(event.chatRoomId);
      if (!self || !mounted()) co_return;
      adoptRoom(room);
      update();
    } catch (...) {
      // The event's row stays on screen.
    }
    if (!self || !mounted()) co_return;
  }
  scrollToBottom();
  co_await playVoice(event.audioBase64);
}

// One refresh runs at a time, and a call during it is dropped. It waits refreshDelay before asking
// the server.
QCoro::Task<> AiStudioController::refreshRoomTranscript(QString roomId) {
  if (roomId.isEmpty() || m_refreshRunning) co_return;
  m_refreshRunning = true;
  const QPointer<AiStudioController> self(this);
  try {
    co_await delay(refreshDelay);
    if (!self) co_return;
    const QJsonObject data = co_await AiStudioApi::room(roomId);
    if (!self) co_return;
    if (mounted()) {
      adoptRoom(ChatRoom::fromMap(data));
      update();
      const QVariantMap stored = data.toVariantMap();
      co_await saveServerRoom(stored);
    }
  } catch (...) {
    // The transcript stays as it was.
  }
  // Also reached after a failure; otherwise one failed refresh would block later ones.
  if (self) m_refreshRunning = false;
}

// The map is taken by value because the owner may be added to it and because handleMessage()
// starts this detached, with a temporary map.
QCoro::Task<> AiStudioController::saveServerRoom(QVariantMap room) {
  try {
    // The server's record may leave its owner out; the cache keeps rooms by owner.
    if (room.value(QStringLiteral("userId")).toString().isEmpty() && room.value(QStringLiteral("UserId")).toString().isEmpty()) {
      const QString owner = co_await AiStudioApi::storedUserId();
      room.insert(QStringLiteral("userId"), owner);
    }
    co_await ChatLocalDb::saveChatRoom(room);
  } catch (...) {
    // Storing is a convenience: the room stays on screen either way.
  }
}

// ---------------------------------------------------------------- bubbles

QString AiStudioController::displayTextForBubble(const QString& text) {
  // Blank text and the two voice placeholders give an empty result, so a voice row shows no words
  // of its own.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed == QLatin1String("[Voice message]") || trimmed == voiceReplyText) return {};
  const QString readable = AiReplyText::readable(trimmed);
  if (readable != trimmed) return readable;
  if (trimmed.contains(QLatin1String("\"actions\""))) {
    // A plain text search, used where readable() changed nothing. The quoted key is 9 characters
    // long, so key + 9 starts right behind it. In {"actions":[],"message":"Hi"} key is 14, open 24
    // and close 27, which yields the 2 characters "Hi".
    const qsizetype key = trimmed.indexOf(QLatin1String("\"message\""));
    if (key >= 0) {
      const qsizetype open = trimmed.indexOf(u'"', key + 9);
      if (open >= 0) {
        const qsizetype close = trimmed.indexOf(u'"', open + 1);
        if (close > open + 1) return trimmed.mid(open + 1, close - open - 1);
      }
    }
  }
  return trimmed;
}

QString AiStudioController::bubbleTime(const ChatMessage& message) {
  return ClockText::time(message.createdDate.toLocalTime().time());
}

// ---------------------------------------------------------------- records

QVariantMap AiStudioController::messageMap(const ChatMessage& message) {
  // The reverse of CachedChatRoom::readTurns(): the role picks the sent or the received pair of
  // fields and the other pair stays null. An assistant "Hi" is written as receivedMessage "Hi"
  // with a null sendMessage.
  const bool user = message.role == QLatin1String("user");
  const QVariant none;
  const QVariant voice = message.voiceBase64 ? QVariant(*message.voiceBase64) : none;
  return {{"role", message.role},
          {"sendMessage", user ? QVariant(message.text) : none},
          {"receivedMessage", user ? none : QVariant(message.text)},
          {"sendVoiceBase64", user ? voice : none},
          {"receivedVoiceBase64", user ? none : voice},
          {"createdDate", UtcTime::format(message.createdDate)}};
}

QVariantMap AiStudioController::roomMap(const ChatRoom& room, const QString& userId, bool withTotals) {
  QVariantList messages;
  for (const ChatMessage& m : room.messages) messages.append(messageMap(m));
  // These keys must match the ones CachedChatRoom::read() looks up. A room without a valid time is
  // written with the current one, so reading it back gives its turns a fallback time.
  QVariantMap map{{"id", room.id},
                  {"userId", userId},
                  {"server", room.server},
                  {"model", room.model},
                  {"pureSentTokenCount", room.sentTokenCount},
                  {"pureReceivedTokenCount", room.receivedTokenCount},
                  {"createdDate", UtcTime::format(room.createdDate.isValid() ? room.createdDate
                                                                              : Clock::instance().nowUtc())},
                  {"messages", messages}};
  if (withTotals)
    for (const char* key : {"pureTotalTokenCount", "apiPromptTokenCount", "apiCompletionTokenCount", "apiTotalTokenCount"})
      map.insert(QLatin1String(key), 0);
  return map;
}

// ---------------------------------------------------------------- the dialog

QString AiStudioController::historyTitle(const AppLocalizations& t, const ChatRoom& room) {
  // The first turn counts whatever its role. 50 characters stay whole; 51 become 50 plus three
  // dots.
  if (room.messages.isEmpty()) return t.text(tx::msgEmptyChat);
  const QString text = room.messages.first().text;
  return text.size() > 50 ? text.left(50) + QStringLiteral("...") : text;
}

QString AiStudioController::historySubtitle(const ChatRoom& room) {
  return ClockText::monthDayTime(room.createdDate, true);
}

// Fills the list in up to two passes: cached summaries first, so something can show early, then
// the server's rooms, which replace them and are written to the cache.
QCoro::Task<> AiStudioController::loadChatRooms(bool fromServer, bool fromCache, bool showLoading) {
  const QPointer<AiStudioController> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  if (showLoading) {
    m_historyLoading = true;
    Q_EMIT historyChanged();
  }
  try {
    const QString userId = co_await AiStudioApi::storedUserId();
    if (!self || !mounted()) co_return;
    if (userId.isEmpty()) {
      show(t.text(tx::msgUserNotAuthenticated));
    } else {
      if (fromCache) {
        // The list names each room by its first turn; the rest is read when a room is opened.
        const QVariantList cached = co_await ChatLocalDb::getChatRoomSummaries(userId);
        if (!self || !mounted()) co_return;
        if (!cached.isEmpty()) {
          QList<ChatRoom> rooms;
          rooms.reserve(cached.size());
          // Holds the ids of rooms that came as cached summaries; openHistoryRoom() reads their
          // turns from the database. The server's list empties it again.
          m_historyTurnsUnread.clear();
          // Cached rows of any shape are read without throwing, their times as the cache wrote them.
          for (const QVariant& room : cached) {
            rooms.append(CachedChatRoom::read(room.toMap()));
            m_historyTurnsUnread.insert(rooms.last().id);
          }
          m_historyRooms = rooms;
          m_historyLoading = false;
          Q_EMIT historyChanged();
        } else if (!fromServer && showLoading) {
          // With no server pass to come, an empty cache is the final answer; otherwise loading
          // goes on until the server pass has ended.
          m_historyLoading = false;
          Q_EMIT historyChanged();
        }
      }
      if (fromServer) {
        // An inner try, so a server failure keeps the cached list and is reported only when there
        // is nothing to show.
        try {
          const QList<ChatRoom> rooms = co_await ChatService::listLatest(userId);
          if (!self || !mounted()) co_return;
          m_historyRooms = rooms;
          m_historyTurnsUnread.clear();
          Q_EMIT historyChanged();
          QVariantList maps;
          for (const ChatRoom& room : rooms) maps.append(roomMap(room, userId, true));
          co_await ChatLocalDb::saveChatRooms(userId, maps);
        } catch (const std::exception&) {
          if (!self || !mounted()) co_return;
          if (m_historyRooms.isEmpty()) show(t.text(tx::msgFailedLoadChatHistories));
        }
      }
    }
  } catch (const std::exception&) {
    if (!self || !mounted()) co_return;
    show(t.text(tx::msgFailedLoadChatHistories));
  }
  if (!self || !mounted()) co_return;
  if (showLoading) {
    m_historyLoading = false;
    Q_EMIT historyChanged();
  }
}

QCoro::Task<> AiStudioController::prepareHistoryDialog() { co_await loadChatRooms(false, true); }

// Shows the copy at hand first and then the server's. The room is taken by value because its turns
// are filled in here and it must outlast the waits, during which m_historyRooms may be replaced.
QCoro::Task<> AiStudioController::openHistoryRoom(ChatRoom room) {
  const QPointer<AiStudioController> self(this);
  if (m_historyTurnsUnread.contains(room.id)) {
    try {
      const QVariantList turns = co_await ChatLocalDb::getChatMessages(room.id);
      if (!self || !mounted()) co_return;
      room.messages = CachedChatRoom::readTurns(turns, room.createdDate);
    } catch (...) {
      // The room opens with the turn the list had, then its fresh copy.
      if (!self || !mounted()) co_return;
    }
  }
  adoptRoom(room);
  update();
  scrollToBottom();
  try {
    const QString userId = co_await AiStudioApi::storedUserId();
    const ChatRoom fresh = co_await ChatService::getRoom(room.id);
    if (!self || !mounted()) co_return;
    adoptRoom(fresh);
    update();
    scrollToBottom();
    const QVariantMap stored = roomMap(fresh, userId);
    co_await ChatLocalDb::saveChatRoom(stored);
  } catch (...) {
    // The room stays as the list had it.
  }
}

// Server first, then the local copy, then the list. An exception from the server call leaves the
// cached room and its list entry in place.
QCoro::Task<> AiStudioController::deleteHistoryRoom(QString roomId) {
  const QPointer<AiStudioController> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  try {
    const QString userId = co_await AiStudioApi::storedUserId();
    (void)co_await ChatService::deleteRoom(roomId, userId);
    co_await ChatLocalDb::deleteChatRoom(roomId);
    if (!self || !mounted()) co_return;
    // By id: a refresh may have replaced the list meanwhile.
    m_historyRooms.removeIf([&](const ChatRoom& r) { return r.id == roomId; });
    Q_EMIT historyChanged();
    show(t.text(tx::msgChatDeleted));
  } catch (const std::exception&) {
    if (self && mounted()) show(t.text(tx::msgFailedDeleteChat));
  }
}
