// AI Studio's spoken turns: the hold-to-record gesture with its minimum
// length and drag-to-cancel, the three roads a recording takes (a new
// conversation over REST, a room over the hub, a resend over REST after a
// dropped hub send, checked first), and the playback of spoken replies from
// a private file that goes once it has played.

#include "features/ai_studio/presentation/controller/ai_studio_controller.h"

#include "core/observability/app_errors.h"
#include "features/ai_studio/data/ai_studio_api.h"
#include "core/services/ai_chat/chat_service.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/voice/take_folder.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/utc_time.h"
#include "core/services/ai_chat/chat_send_recovery.h"
#include "l10n/keys/msg.h"
#include "platform/audio_clip_player.h"
#include "platform/media_player.h"

#include <QDir>
#include <QLineF>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

void studioBreadcrumb(const char* text) { AppErrors::breadcrumb(QString::fromUtf8(text), QStringLiteral("ai_chat")); }

// Bytes of a payload, after a data-URL head when it has one; empty when it is no base64.
QByteArray decodeStudioPayload(const QString& payload) {
  // Only the part after the last "base64," is decoded. For "data:audio/mpeg;base64,SUQz" the
  // marker is at 16, so the body starts at 23 and decodes to the bytes "ID3". Without a marker the
  // whole payload is taken as base64.
  QString body = payload;
  const qsizetype marker = body.lastIndexOf(QLatin1String("base64,"));
  if (marker >= 0) body = body.mid(marker + 7);
  // With the abort option one illegal character fails the whole decode, where Qt's default would
  // skip it and return shifted bytes. Callers see an empty array for a failed decode and for an
  // empty body alike.
  const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? decoded.decoded : QByteArray();
}

}  // namespace

// ---------------------------------------------------------------- gesture

void AiStudioController::pressStart(const QPointF& global) {
  // A second press during a take must not replace the origin and press time that the drag and the
  // minimum length are measured from.
  if (m_recording || m_recordingStarting) return;
  m_pressOrigin = global;
  m_cancelArmed = false;
  m_pressedAt = Clock::instance().monotonicMs();
  fireAndForget(startRecording(), QStringLiteral("aiStudio.recordStart"));
}

void AiStudioController::dragUpdate(const QPointF& global) {
  // m_recording is already true while the recorder is still starting, so a drag can cancel from
  // the first moment of the press.
  if (!m_recording || !m_pressOrigin) return;
  // Closer than 60 px nothing happens, inside the button or not.
  if (QLineF(*m_pressOrigin, global).length() < cancelDistance) return;
  // With no insideMicButton set, every point this far away counts as outside. From a press at
  // (100, 100), a move to (100, 150) is 50 px and ignored, while (100, 170) is 70 px and gets
  // tested.
  const bool outside = !(insideMicButton && insideMicButton(global));
  // Only a change of side goes on, so further moves outside the button don't cancel or show the
  // notice again.
  if (outside == m_cancelArmed) return;
  m_cancelArmed = outside;
  update();
  if (!outside) return;
  fireAndForget(stopRecording(false), QStringLiteral("aiStudio.recordCancel"));
  show(AppLocalizations::of(this).text(tx::msgVoiceCancelled));
}

void AiStudioController::pressEnd() {
  // Read before the reset below: a release after a drag that armed the cancel must not send the
  // take.
  const bool send = !m_cancelArmed;
  m_pressOrigin.reset();
  m_cancelArmed = false;
  fireAndForget(stopRecording(send), QStringLiteral("aiStudio.recordStop"));
}

void AiStudioController::pressCancel() {
  m_pressOrigin.reset();
  m_cancelArmed = false;
  fireAndForget(stopRecording(false), QStringLiteral("aiStudio.recordCancel"));
}

// ---------------------------------------------------------------- recording

QCoro::Task<> AiStudioController::startRecording() {
  if (m_recording || m_recordingStarting) co_return;
  // Both flags are set before the first wait, so a second press is turned away and a quick release
  // finds something to stop.
  m_recordingStarting = true;
  // The button shows the recording before the recorder answers.
  m_recording = true;
  update();
  Completer<bool> request;
  // The member and the local are copies of one request: a stop awaits the member's copy, and
  // completing the local one below wakes it.
  m_startRequest = request;
  const QPointer<AiStudioController> self(this);
  bool started = false;
  try {
    started = co_await m_recorder->startRecording();
  } catch (...) {
    // The recorder reports its own failures; here it only means no recording.
    started = false;
  }
  // The controller may have been destroyed during the wait, so no member may be touched before
  // this check. The same test follows the other waits in this file.
  if (!self) co_return;
  m_recordingStarting = false;
  // Set before the request completes, because a waiting stop reads this time to work out the
  // minimum length.
  if (started) m_recordingStartedAt = Clock::instance().monotonicMs();
  // A release that came meanwhile goes on now.
  request.complete(started);
  // Completing the request can let a waiting stop run, hence the second look at self. After a
  // failed start both coroutines clear the recording state, which does no harm when done twice.
  if (!self || started) co_return;
  if (mounted()) {
    m_recording = false;
    update();
  }
  m_pressedAt.reset();
  show(AppLocalizations::of(this).text(tx::msgFailedStartRecordingMic));
}

QCoro::Task<> AiStudioController::stopRecording(bool send) {
  // Makes a stop without a take a no-op, such as the release that follows a drag that has already
  // cancelled.
  if (!m_recording && !m_recordingStarting) co_return;
  const QPointer<AiStudioController> self(this);
  bool started = true;
  if (m_startRequest) {
    // Copied into the coroutine, since the member can be reset or replaced while this waits.
    const Completer<bool> request = *m_startRequest;
    started = co_await request.future();
    if (!self) co_return;
  }
  m_recordingStarting = false;
  m_startRequest.reset();
  // The start failed, and startRecording shows the message for that, so only the state is cleared
  // here.
  if (!started) {
    m_pressedAt.reset();
    if (mounted()) {
      m_recording = false;
      update();
    }
    co_return;
  }
  m_recording = false;
  update();
  if (!send) {
    co_await m_recorder->cancelRecording();
    if (!self) co_return;
    m_recordingStartedAt.reset();
    m_pressedAt.reset();
    co_return;
  }

  // At least 700 ms after the press and after the recorder's start.
  const qint64 now = Clock::instance().monotonicMs();
  // The longer of the two remainders wins. Pressed at 1000, recorder started at 1200, released at
  // 1500: the start leaves 700 - 300 = 400 and the press 700 - 500 = 200, so the stop waits 400 ms
  // more.
  qint64 wait = 0;
  for (const auto& at : {m_recordingStartedAt, m_pressedAt})
    if (at) wait = std::max(wait, minimumRecording.count() - (now - *at));
  if (wait > 0) {
    co_await delay(Millis(wait));
    if (!self) co_return;
  }
  // Taken before the times are cleared, because the choice between the two failure texts below
  // needs it. The press stands in when no start time is known.
  const std::optional<qint64> from = m_recordingStartedAt ? m_recordingStartedAt : m_pressedAt;
  const std::optional<QString> recording = co_await m_recorder->stopRecordingAndEncode();
  if (!self) co_return;
  m_recordingStartedAt.reset();
  m_pressedAt.reset();
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!recording || recording->isEmpty()) {
    const qint64 elapsed = from ? Clock::instance().monotonicMs() - *from : 0;
    show(elapsed >= minimumRecording.count() ? t.text(tx::msgRecordingFailedRetry) : t.text(tx::msgRecordingTooShort));
    co_return;
  }
  if (!mounted()) co_return;

  // Counted before the new turn is appended, so it covers earlier turns only. The delivery check
  // after a dropped send is given this number.
  const int before = ChatSendRecovery::countUserVoiceTurnsIn(m_messages, recording);
  resetRoomIfEmpty();
  ChatMessage turn;
  turn.role = QStringLiteral("user");
  turn.voiceBase64 = recording;
  // The turn is shown as pending before anything is sent, whichever road it then takes.
  turn.isPending = true;
  turn.createdDate = Clock::instance().nowUtc();
  m_messages.append(turn);
  m_busy = true;
  update();
  scrollToBottom();

  // Copied, because m_room can change while the send is awaited, and the refresh and the recovery
  // must stay with the room the turn was meant for.
  const QString roomId = m_room ? m_room->id : QString();
  std::optional<QString> failure;
  bool dropped = false;
  try {
    if (roomId.isEmpty() || m_startNewRoom) {
      // A new conversation goes over REST, also while the hub is up.
      co_await sendInitialVoice(*recording);
      if (!self) co_return;
      if (mounted()) {
        m_startNewRoom = false;
        update();
      }
    } else if (m_hubConnected) {
      try {
        co_await m_hub->sendVoice(*recording, roomId);
      } catch (const std::exception& e) {
        // Only a dropped connection leaves it open whether the turn arrived. Any other error is
        // rethrown to the outer handler and shown as a failure.
        if (!ChatSendRecovery::isConnectionDropped(e)) throw;
        // C++ allows no co_await inside a catch handler, so the drop is only noted here and the
        // recovery runs after the try block.
        dropped = true;
      }
      if (!self) co_return;
      if (mounted()) {
        m_busy = false;
        update();
      }
      // The spoken reply comes as the hub's voice event.
      if (!dropped) fireAndForget(refreshRoomTranscript(roomId), QStringLiteral("aiStudio.refresh"));
    } else {
      show(t.text(tx::msgSignalRNotConnectedVoice));
      if (mounted()) {
        m_busy = false;
        update();
      }
    }
  } catch (const std::exception& e) {
    failure = AiStudioApi::errorText(e);
  }
  if (!self) co_return;
  if (dropped) {
    try {
      // With false the recovery checks and, if it can't confirm the turn, offers a retry. It
      // doesn't resend by itself, as that could put the same turn in the room twice.
      co_await recoverDroppedVoice(*recording, before, roomId, false);
    } catch (const std::exception& e) {
      failure = AiStudioApi::errorText(e);
    }
    if (!self) co_return;
  }
  if (failure) {
    if (mounted()) {
      m_busy = false;
      update();
    }
    show(voiceErrorMessage(t, *failure));
  }
}

// Posts the recording, fetches the room the answer names, and shows that transcript in place of
// the one with the pending turn. Errors go up to stopRecording, which clears the busy state and
// shows them.
QCoro::Task<> AiStudioController::sendInitialVoice(QString recording) {
  const QPointer<AiStudioController> self(this);
  const QString userId = co_await AiStudioApi::voiceUserId();
  const QString newConversation;
  const QJsonObject data = co_await AiStudioApi::processVoice(recording, newConversation);
  const QString roomId = AiStudioApi::answerText(data, "chatRoomId", "ChatRoomId");
  const QString audio = AiStudioApi::answerText(data, "audioBase64", "AudioBase64");
  if (roomId.isEmpty()) throw std::runtime_error("Missing chat room ID");
  const ChatRoom room = co_await ChatService::getRoom(roomId);
  if (!self || !mounted()) co_return;
  QList<ChatMessage> transcript = room.messages;
  // The reply's audio comes with the answer and may also be in the fetched room. It is added as a
  // row of its own only when no assistant turn there has audio, so it doesn't appear twice.
  const bool roomHasAudio = std::any_of(transcript.begin(), transcript.end(), [](const ChatMessage& m) {
    return m.role == QLatin1String("assistant") && !m.voiceBase64.value_or(QString()).isEmpty();
  });
  if (!audio.isEmpty() && !roomHasAudio) {
    ChatMessage reply;
    reply.role = QStringLiteral("assistant");
    reply.text = voiceReplyText;
    reply.voiceBase64 = audio;
    reply.createdDate = Clock::instance().nowUtc();
    transcript.append(reply);
    try {
      const QVariantMap stored{{"role", "assistant"},
                               {"receivedMessage", voiceReplyText},
                               {"receivedVoiceBase64", audio},
                               {"createdDate", UtcTime::format(reply.createdDate)}};
      co_await ChatLocalDb::saveChatMessage(roomId, userId, stored);
    } catch (...) {
      // A reply that cannot be cached still plays and shows.
    }
    if (!self || !mounted()) co_return;
  }
  // The room and transcript are set together and announced once. Joining the room on the hub and
  // playing the reply come after, so neither wait holds up the display.
  m_room = room;
  m_messages = transcript;
  m_busy = false;
  m_startNewRoom = false;
  update();
  scrollToBottom();
  if (m_hubConnected) co_await m_hub->setActiveChatRoom(roomId);
  if (!self || !mounted()) co_return;
  if (!audio.isEmpty()) co_await playVoice(audio);
}

QCoro::Task<QString> AiStudioController::sendVoiceOverRest(QString recording, QString roomId) {
  const QJsonObject data = co_await AiStudioApi::processVoice(recording, roomId);
  QString answered = AiStudioApi::answerText(data, "chatRoomId", "ChatRoomId");
  // An answer that names no room is taken to mean the room that was asked for; it is an error only
  // when both are empty.
  if (answered.isEmpty()) answered = roomId;
  if (answered.isEmpty()) throw std::runtime_error("Missing chat room ID");
  co_return answered;
}

// Ends in one of three ways: the turn is found on the server and its room is shown, it is sent
// again over REST, or the user is offered a retry. The parameters are taken by value because they
// must outlive the waits.
QCoro::Task<> AiStudioController::recoverDroppedVoice(QString recording, int before, QString roomId,
                                                      bool resendIfMissing) {
  if (!mounted()) co_return;
  const QPointer<AiStudioController> self(this);
  studioBreadcrumb("messages ai: realtime voice send cut off by a connection close \u2014 verifying delivery");
  const VoiceSendVerification check = co_await ChatSendRecovery::verifyVoiceDelivery(recording, roomId, before);
  if (!self || !mounted()) co_return;
  // The room is needed as well as the verdict, since it is what gets shown and searched for the
  // reply.
  if (check.verdict == VoiceSendVerdict::delivered && check.room) {
    studioBreadcrumb("messages ai: dropped voice send had already reached the server \u2014 not resent");
    co_await adoptRoomAndPlayLatestReply(*check.room);
    co_return;
  }
  if (resendIfMissing) {
    studioBreadcrumb("messages ai: user retried an unconfirmed voice send \u2014 re-sending over REST");
    const QString answered = co_await sendVoiceOverRest(recording, roomId);
    const ChatRoom room = co_await ChatService::getRoom(answered);
    if (!self || !mounted()) co_return;
    co_await adoptRoomAndPlayLatestReply(room);
    co_return;
  }
  studioBreadcrumb("messages ai: dropped voice send could not be confirmed \u2014 told the user, offered retry");
  const AppLocalizations& t = AppLocalizations::of(this);
  MessageOptions options;
  options.report = false;
  // The action may be pressed much later, so it holds its own copies of the recording, count and
  // room, and a guarded pointer that makes it do nothing once the controller is gone.
  options.action = SnackBarAction{t.text(tx::msgRetry), [self, recording, before, roomId] {
                                    if (self)
                                      fireAndForget(self->retryDroppedVoice(recording, before, roomId),
                                                    QStringLiteral("aiStudio.voiceRetry"));
                                  }};
  MessageService::show(t.text(tx::msgAiVoiceNotDelivered), options);
}

QCoro::Task<> AiStudioController::retryDroppedVoice(QString recording, int before, QString roomId) {
  const QPointer<AiStudioController> self(this);
  if (mounted()) {
    m_busy = true;
    update();
  }
  std::optional<QString> failure;
  try {
    // Passing true still checks delivery first, with the count from the original send, so a turn
    // that has arrived in the meantime is shown and not sent again.
    co_await recoverDroppedVoice(recording, before, roomId, true);
  } catch (const std::exception& e) {
    failure = AiStudioApi::errorText(e);
  }
  if (!self || !mounted()) co_return;
  if (failure) show(voiceErrorMessage(AppLocalizations::of(this), *failure));
  // Reached after success and failure alike, so the busy state set above can't stay on.
  m_busy = false;
  update();
}

QCoro::Task<> AiStudioController::adoptRoomAndPlayLatestReply(ChatRoom room) {
  adoptRoom(room);
  m_busy = false;
  m_startNewRoom = false;
  update();
  scrollToBottom();
  // Searches from the newest turn back and plays one reply at most. If the last turns are a spoken
  // reply, a user turn and a written reply, the written one is skipped and the spoken one plays.
  for (auto it = room.messages.crbegin(); it != room.messages.crend(); ++it) {
    if (it->role != QLatin1String("assistant") || it->voiceBase64.value_or(QString()).isEmpty()) continue;
    co_await playVoice(*it->voiceBase64);
    co_return;
  }
}

QString AiStudioController::voiceErrorMessage(const AppLocalizations& t, const QString& error) {
  // Lowered once so that the matches ignore case: "Token Forbidden" gives the credit text. The
  // first match wins, and an unknown error gets the general send failure.
  const QString lower = error.toLower();
  if (lower.contains(QLatin1String("token forbidden"))) return t.text(tx::msgSubscriptionCreditFinished);
  if (lower.contains(QLatin1String("failed to process audio"))) return t.text(tx::msgVoiceProcessingFailed);
  return t.text(tx::msgVoiceMessageSendFailed);
}

// ---------------------------------------------------------------- playback

QString AiStudioController::detectAudioExtension(const QByteArray& bytes) {
  // The WAVE test reads bytes 8 to 11, so anything shorter than 12 bytes is not examined.
  if (bytes.size() < 12) return QStringLiteral("bin");
  if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE") return QStringLiteral("wav");
  // An MP3 begins with an ID3 tag or with a frame sync of eleven set bits. FF FB passes, as FB &
  // E0 is E0; FF D8 doesn't, as D8 & E0 is C0.
  if (bytes.startsWith("ID3") || (uchar(bytes[0]) == 0xFF && (uchar(bytes[1]) & 0xE0) == 0xE0))
    return QStringLiteral("mp3");
  return QStringLiteral("bin");
}

QString AiStudioController::playingFile() const { return m_playingFile ? m_playingFile->fileName() : QString(); }

void AiStudioController::releasePlayback() {
  // Paused before the reset below, which deletes the file from disk along with its QTemporaryFile.
  if (m_player) m_player->pause();
  // The reply's private file goes with its playback.
  m_playingFile.reset();
  if (m_memoryPlayer) m_memoryPlayer->stop();
}

QCoro::Task<> AiStudioController::playVoice(QString payload) {
  if (!mounted()) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString trimmed = payload.trimmed();
  if (trimmed.isEmpty()) {
    show(t.text(tx::msgNoAudioToPlay));
    co_return;
  }
  // Comes before decoding, so the reply playing now stops even when the new payload turns out to
  // be unusable.
  releasePlayback();
  const QByteArray bytes = decodeStudioPayload(trimmed);
  if (bytes.isEmpty()) {
    show(t.text(tx::msgNoAudioToPlay));
    co_return;
  }
  try {
    // A file of its own, created exclusively under a random name in the user's private clip folder.
    const TakeFolder folder(VoiceRecorderService::clipFolder(), {QStringLiteral("ai_voice_")});
    if (!folder.prepare()) throw std::runtime_error("the private voice folder is not available");
    auto file = std::make_unique<QTemporaryFile>(
        QDir(folder.path()).filePath(QStringLiteral("ai_voice_XXXXXX.") + detectAudioExtension(bytes)));
    // A short write counts as a failure, and the flush puts buffered bytes on disk before the
    // player opens the file by name.
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush())
      throw std::runtime_error("the reply could not be written");
    // Closing keeps the file on disk; QTemporaryFile removes it when the object is destroyed.
    file->close();
    // One player serves all replies, so its signals are connected once and the handlers work on
    // whichever file m_playingFile holds at the time.
    if (!m_player) {
      m_player = MediaPlayer::create();
      connect(m_player.get(), &MediaPlayer::finished, this, [this] { m_playingFile.reset(); });
      connect(m_player.get(), &MediaPlayer::failed, this, [this](const QString&) {
        // A failure reported after the file was already released shows nothing, as no reply is
        // playing then.
        const bool hadFile = m_playingFile != nullptr;
        m_playingFile.reset();
        if (hadFile && mounted()) show(AppLocalizations::of(this).text(tx::msgPlayVoiceFailed));
      });
    }
    const QUrl source = QUrl::fromLocalFile(file->fileName());
    // The member takes the file before playback starts; left in the local, it would be deleted
    // when this block ends.
    m_playingFile = std::move(file);
    m_player->play(source);
  } catch (const std::exception&) {
    // Whether the folder, the file or the player failed, the file is given up and the bytes are
    // decoded again for the memory player. The user sees an error only if that throws too.
    m_playingFile.reset();
    // From memory instead.
    try {
      if (!m_memoryPlayer) m_memoryPlayer = AudioClipPlayers::create(QStringLiteral("ai-studio-reply"));
      m_memoryPlayer->play(decodeStudioPayload(payload));
    } catch (const std::exception&) {
      show(t.text(tx::msgPlayVoiceFailed));
    }
  }
}
