/*
 * Runs one AI chat screen: the open room, composer, room list, engine choice, credits and voice
 * playback, with signals telling the view to repaint. A send starts in sendText and goes either to
 * the attachment stream or past local commands into cloudTurn, which tries a local engine, a mesh
 * computer, and then REST or the realtime hub. m_busy keeps turns from overlapping. The screen can
 * close during any wait, so coroutines hold a QPointer and check it with mounted() before they
 * touch members again. start() comes first, as it loads the user id that listing and storing rooms
 * need.
 */
#include "features/ai_chat/presentation/controller/ai_chat_room_controller.h"

#include "core/i18n/message_format.h"
#include "core/local_ai/local_mcp_tool_loop.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/ai_chat/ai_chat_token_format.h"
#include "core/services/ai_chat/chat_room_name_store.h"
#include "core/services/ai_chat/chat_send_recovery.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/services/ai_platform/ai_chat_stream.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "core/services/ai_platform/ai_model_ids.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/routing/ai_route_resolver.h"
#include "core/services/voice/thread_voice_playback.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/audio_session_config.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/audio_playback_failure.h"
#include "core/voice_assist/action_texts.h"
#include "core/voice_assist/app_action_executors.h"
#include "core/voice_assist/sensitive_action_dialog.h"
#include "core/voice_assist/sensitive_actions.h"
#include "core/widgets/ai/ai_answer_reading.h"
#include "features/voice_ai/voice_room_lines.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/iot.h"
#include "l10n/keys/msg.h"
#include "platform/media_player.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QGuiApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonValue>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const QString pinnedRoomsKey = QStringLiteral("ai_chat_pinned_rooms");
const QString sendSite = QStringLiteral("ai_chat.send");

// An ApiException gives its own message and other exceptions their what() text. The result is both
// reported and matched word by word in aiChatErrorMessage.
QString errorText(const std::exception& e) {
  if (const auto* api = dynamic_cast<const ApiException*>(&e)) return api->message();
  return QString::fromUtf8(e.what());
}

// The comparison is case-sensitive, so the caller lowers the text first and the parts must be
// written in lower case.
bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (text.contains(QLatin1String(part))) return true;
  return false;
}

// Options for a message that is shown without being reported as well. Without a duration the
// message service's own default stays.
MessageOptions unreported(std::optional<int> durationMs = std::nullopt) {
  MessageOptions options;
  options.report = false;
  if (durationMs) options.duration = Millis(*durationMs);
  return options;
}

// The stack given here is the name of the method that failed, not a captured trace.
void reportAt(const QString& error, const QString& site, const char* stack) {
  AppErrorReport report;
  report.stack = QString::fromLatin1(stack);
  AppErrors::report(error, site, report);
}

// Builds the transcript's copy of the attachments; the send itself uses the original list. Bytes
// go in as base64, so 3 bytes take 4 characters, and a missing type or missing bytes leaves its
// key out instead of writing null.
QJsonArray attachmentsJson(const QList<ComposerAttachment>& attachments) {
  QJsonArray out;
  for (const ComposerAttachment& a : attachments) {
    QJsonObject o{{"name", a.name}, {"size", a.sizeBytes}, {"isImage", a.isImage}};
    if (a.mimeType) o.insert("mimeType", *a.mimeType);
    if (a.bytes) o.insert("bytes", QString::fromLatin1(a.bytes->toBase64()));
    out.append(o);
  }
  return out;
}

QDateTime now() { return Clock::instance().nowUtc(); }

ChatMessage row(const QString& role, const QString& text) {
  ChatMessage m;
  m.role = role;
  m.text = text;
  m.createdDate = now();
  return m;
}

// Switches every device, or the first whose name matches after trimming and without regard to
// case: " kitchen lamp" finds "Kitchen Lamp". If two devices share a name, the earlier one in the
// list is switched. An unknown name gives a failed result with a sentence to show.
QCoro::Task<IotCommandResult> controlDeviceByName(DeviceCommand command) {
  IotCommandService& iot = IotCommandService::instance();
  if (command.all) {
    IotCommandResult all = co_await iot.executeOnAll(command.on);
    co_return all;
  }
  // The list has to be loaded before the search, or a known device could be reported as unknown.
  co_await iot.loadDevices();
  const QString wanted = command.name.trimmed();
  for (const ExtensionModel& device : iot.devices()) {
    if (device.deviceName.trimmed().compare(wanted, Qt::CaseInsensitive) != 0) continue;
    IotCommandResult one = co_await iot.executeOnExtension(device, command.on);
    co_return one;
  }
  const QString unknown = AppLocalizations::of(nullptr).text(tx::iotNoDeviceCalled, wanted);
  co_return IotCommandResult{false, unknown};
}

}  // namespace

// Fills in the ports that need no screen. Others, such as the pickers and rename dialogs, are left
// for the screen to set, which is why their callers test them before use.
AiChatRoomPorts AiChatRoomPorts::defaults() {
  AiChatRoomPorts ports;
  ports.controlDevice = [](DeviceCommand command) { return controlDeviceByName(std::move(command)); };
  ports.performAction = [](QString intent, QJsonObject args, AppActionRegistry::Confirm confirm) {
    ActionContext context;
    context.surface = HvActionSurface::aiChatPage;
    context.road = ActionRoad::userCommand;
    return appActionRegistry().perform(std::move(intent), std::move(args), std::move(confirm), context);
  };
  ports.confirmSensitive = [](QString title, QString detail) {
    // The order is swapped on purpose: the port takes the title first, the navigator helper takes
    // the detail first.
    return confirmSensitiveViaNavigator(std::move(detail), std::move(title));
  };
  ports.openRoute = [](QString route, QVariantMap arguments) {
    if (AppNavigator* nav = AppNavigator::key()) nav->pushNamed(route, arguments);
  };
  ports.goHome = [] {
    if (AppNavigator* nav = AppNavigator::key()) nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
  };
  return ports;
}

AiChatRoomController::AiChatRoomController(QVariantMap routeArguments, QString initialText, AiChatRoomPorts ports,
                                           QObject* parent)
    : QObject(parent), m_args(std::move(routeArguments)), m_ports(std::move(ports)) {
  m_hub = new ChatSignalRService(this);
  // A blank text is ignored. Any other text is marked as coming from outside, which sendText uses
  // to quote it and to keep it away from local commands.
  if (!initialText.trimmed().isEmpty()) {
    m_composerText = initialText;
    m_outsidePending = true;
  }
}

AiChatRoomController::~AiChatRoomController() { dispose(); }

void AiChatRoomController::dispose() {
  // Safe to call more than once: the destructor calls it again after a screen has already done so.
  if (m_disposed) return;
  if (const std::optional<QString> id = roomId(); id && m_hub)
    fireAndForget(m_hub->clearActiveChatRoom(*id), QStringLiteral("ai_chat.hub"));
  m_disposed = true;
  // m_disposed is set before the stream is ended, so a coroutine woken by this finds the
  // controller already disposed. The exchange empties the member first, so the callback cannot be
  // run a second time from here.
  if (auto end = std::exchange(m_endStream, nullptr)) end();
  // The hub client stops with its owner; the player goes with the screen.
  if (m_player) m_player->pause();
}

// A room made on this screen has an empty id until the server stores it and counts as no room
// here. Hub calls, REST options and storing all rely on that difference, so test this and not
// m_room when a server room is meant.
std::optional<QString> AiChatRoomController::roomId() const {
  if (m_room && !m_room->id.isEmpty()) return m_room->id;
  return std::nullopt;
}

// A room that failed to load blocks typing until the user retries, opens another room or starts a
// new chat; otherwise the text would land in a different chat than the one expected.
bool AiChatRoomController::composerEnabled() const {
  if (m_failedRoomId) return false;
  return !AiCreditGate::instance().exhausted();
}

void AiChatRoomController::setComposerText(const QString& text) {
  // The early return also stops a loop when a view writes back the text it was just told about.
  if (text == m_composerText) return;
  m_composerText = text;
  Q_EMIT composerTextChanged(text);
  update();
}

void AiChatRoomController::addAttachments(const QList<ComposerAttachment>& attachments) {
  if (attachments.isEmpty() || !mounted()) return;
  m_pending.append(attachments);
  update();
}

void AiChatRoomController::removeAttachment(int index) {
  // The index comes from the view, and the list may have become shorter since it was drawn.
  if (index < 0 || index >= m_pending.size()) return;
  m_pending.removeAt(index);
  update();
}

void AiChatRoomController::scrollToBottom(bool force) {
  if (!mounted()) return;
  // Without force the view moves only while it follows the bottom, so new text does not pull away
  // a user who is reading further up.
  if (force || m_stickToBottom) Q_EMIT scrollRequested(force);
}

void AiChatRoomController::showText(const QString& text, std::optional<int> durationMs) {
  if (!mounted()) return;
  MessageService::show(text, unreported(durationMs));
}

// ---------------------------------------------------------------- transcript

void AiChatRoomController::rebuildRoom(QList<ChatMessage> messages) {
  // Swaps the messages in a copy of the room and leaves its id and counters as they are. It does
  // not notify, so callers must call update() or emit lastRowChanged themselves.
  if (!m_room) return;
  ChatRoom copy = *m_room;
  copy.messages = std::move(messages);
  m_room = std::move(copy);
}

void AiChatRoomController::adoptRoom(std::optional<ChatRoom> room) {
  if (!mounted()) return;
  m_room = std::move(room);
  update();
  // Adopting no room at all may clear the remembered room. Adopting a room with an empty id may
  // not, so a chat that is still local does not erase the last stored one.
  rememberActiveRoom(!m_room.has_value());
}

void AiChatRoomController::appendUser(const QString& text, const QJsonArray& attachments) {
  if (!mounted()) return;
  ChatMessage user = row(QStringLiteral("user"), text);
  user.attachments = attachments;
  // The first message needs a room to live in. This one has no id, so roomId() still answers
  // "none" and the turn is treated as a new chat.
  if (!m_room) {
    ChatRoom local;
    local.server = QStringLiteral("local-mcp");
    local.model = QStringLiteral("local");
    local.createdDate = now();
    local.messages = {user};
    m_room = std::move(local);
  } else {
    QList<ChatMessage> messages = m_room->messages;
    messages.append(user);
    rebuildRoom(std::move(messages));
  }
  update();
  scrollToBottom(true);
}

void AiChatRoomController::appendAssistant(const QString& userText, const QString& text, const QString& providerName,
                                           const QString& model, int tokens) {
  if (!mounted()) return;
  ChatMessage reply = row(QStringLiteral("assistant"), text);
  if (!providerName.isEmpty()) reply.providerName = providerName;
  if (!model.isEmpty()) reply.model = model;
  reply.tokens = tokens;
  // With no room the user's row has to be created together with the reply. When a room exists
  // appendUser has already added that row, and userText is not used.
  if (!m_room) {
    ChatRoom local;
    local.server = QStringLiteral("local-mcp");
    local.model = model.isEmpty() ? QStringLiteral("local") : model;
    local.createdDate = now();
    local.messages = {row(QStringLiteral("user"), userText), reply};
    m_room = std::move(local);
  } else {
    QList<ChatMessage> messages = m_room->messages;
    messages.append(reply);
    rebuildRoom(std::move(messages));
  }
  update();
}

// Rewrites the newest assistant row, which is how a streamed answer grows. A model or provider
// that is absent leaves the row's value, while an empty string overwrites it.
void AiChatRoomController::replaceLastAssistant(const QString& text, std::optional<QString> model,
                                                std::optional<QString> providerName) {
  if (!mounted()) return;
  if (m_room) {
    QList<ChatMessage> messages = m_room->messages;
    // Searches from the end, so in user, assistant, user, assistant the fourth row is changed. If
    // there is no assistant row, the text is appended as a new one below.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
      if (messages[i].role != u"assistant") continue;
      ChatMessage replaced = messages[i];
      replaced.text = text;
      if (model) replaced.model = *model;
      if (providerName) replaced.providerName = *providerName;
      messages[i] = std::move(replaced);
      const bool last = i == messages.size() - 1;
      rebuildRoom(std::move(messages));
      // A streamed piece repaints only its own bubble.
      if (last) Q_EMIT lastRowChanged();
      else update();
      return;
    }
  }
  appendAssistant(QString(), text, providerName.value_or(QString()), model.value_or(QString()));
}

// Gives the whole conversation without blank rows. Since sendText has already added the user's
// row, the text parameter matters only when nothing else is left.
QList<MeshChatMessage> AiChatRoomController::meshChatMessages(const QString& text) const {
  QList<MeshChatMessage> out;
  if (m_room)
    for (const ChatMessage& m : m_room->messages)
      if (!m.text.trimmed().isEmpty()) out.append({m.role, m.text});
  if (out.isEmpty()) out.append({QStringLiteral("user"), text});
  return out;
}

// ---------------------------------------------------------------- one turn

QCoro::Task<> AiChatRoomController::sendPreset(QString text) {
  // Checked before the composer is touched, so a preset tapped during a turn does not overwrite
  // the user's draft.
  if (m_busy) co_return;
  setComposerText(text);
  co_await sendText();
}

QCoro::Task<> AiChatRoomController::sendText() {
  if (m_busy || m_failedRoomId || !mounted()) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString typed = m_composerText.trimmed();
  // A copy, because m_pending is cleared below while the send still needs the files.
  const QList<ComposerAttachment> attachments = m_pending;
  if (typed.isEmpty() && attachments.isEmpty()) co_return;
  // Checked before anything changes, so a rejected file leaves the text and the attachments in the
  // composer to be corrected.
  if (const std::optional<AttachmentRejection> rejected = ComposerAttachmentPolicy::validate(attachments)) {
    showText(attachmentRejectionMessage(t, *rejected), 6000);
    co_return;
  }
  // The first turn of a room opened with a handed-in text is that text,
  // however the user edited it: it is sent quoted and never acted on here.
  const bool outside = std::exchange(m_outsidePending, false) && !typed.isEmpty();
  const QString text = outside ? quotedOutsideText(t, typed) : typed;
  // Set before the first wait. A second tap during the waits below is then turned away by the
  // check at the top.
  m_busy = true;
  // True while the room has no server id, not just on an empty screen. applySendResult uses it to
  // decide whether the chat needs a title.
  const bool newChat = !roomId().has_value();
  // Files sent without words get a label such as "📎 Attachment", so the stored turn has a user
  // text. The row on screen keeps the empty text and shows the files themselves.
  const QString displayText = text.isEmpty() ? QStringLiteral("📎 ") + t.text(tx::msgAttachmentLabel) : text;
  appendUser(text, attachmentsJson(attachments));
  setComposerText(QString());
  if (!attachments.isEmpty()) m_pending.clear();
  update();

  QPointer<AiChatRoomController> self(this);
  if (!attachments.isEmpty()) {
    // The failure is held back until m_busy is cleared and then thrown on. Throwing straight away
    // would leave the screen locked in a running turn.
    std::exception_ptr failure;
    try {
      co_await sendWithAttachments(text, displayText, attachments);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self || !mounted()) co_return;
    m_busy = false;
    update();
    scrollToBottom(false);
    fireAndForget(loadCredits(), QStringLiteral("ai_chat.credits"));
    if (failure) std::rethrow_exception(failure);
    co_return;
  }

  LocalActionOutcome local;
  // Text handed in from outside skips this step, so its words cannot switch a device or start an
  // action.
  if (!outside) local = co_await tryLocalAction(text);
  if (!self || !mounted()) co_return;
  // A cancelled command ends the turn with a refusal line. One that acted ends it with its reply,
  // unless that reply is blank. Everything else, a failed command included, goes on to the cloud
  // turn.
  if (local.action == LocalAction::cancelled || (local.action == LocalAction::acted && !local.reply.trimmed().isEmpty())) {
    appendAssistant(text, local.action == LocalAction::cancelled ? t.text(tx::msgAiWontDoThat) : local.reply, QString());
    m_busy = false;
    update();
    scrollToBottom(false);
    co_return;
  }

  // A failed turn is reported and shown as a sentence, and the code then falls through to the
  // cleanup. The user's row stays in the transcript, so the turn can be asked again.
  try {
    co_await cloudTurn(text, newChat);
  } catch (const std::exception& e) {
    reportAt(errorText(e), sendSite, "AiChatRoomController::sendText");
    if (self && mounted()) showText(aiChatErrorMessage(AppLocalizations::of(this), errorText(e)));
  }
  if (!self || !mounted()) co_return;
  m_busy = false;
  update();
  scrollToBottom(false);
  fireAndForget(loadRooms(), QStringLiteral("ai_chat.rooms"));
  fireAndForget(loadCredits(), QStringLiteral("ai_chat.credits"));
}

// Tries the roads in a fixed order and stops at the first that answers: local engine, direct mesh
// chat, then REST or hub. m_engineChoice selects among them: unset means automatic, "cloud" skips
// both local roads, and any other value is the key of a local model.
QCoro::Task<> AiChatRoomController::cloudTurn(QString text, bool newChat) {
  QPointer<AiChatRoomController> self(this);
  const bool cloudChosen = m_engineChoice == QStringLiteral("cloud");
  std::optional<QString> preferredKey;
  if (m_engineChoice && !cloudChosen) preferredKey = m_engineChoice;
  bool wantLocal = false;
  if (!cloudChosen) {
    // A model picked by key settles the question, so the stored routing preference is asked only
    // in automatic mode.
    if (preferredKey) {
      wantLocal = true;
    } else {
      const bool prefers = co_await AiChatRouting::prefersLocal();
      if (!self || !mounted()) co_return;
      wantLocal = prefers;
    }
  }

  std::optional<LocalTurnResult> result;
  QString sharedProviderId;
  bool noticeShown = false;
  if (!cloudChosen) {
    LocalMcpToolLoop& loop = LocalMcpToolLoop::instance();
    if (wantLocal)
      result = co_await loop.askLocalDetailed(text, preferredKey);
    else
      result = co_await loop.tryAskDetailed(text);
    // The loop's leftovers belong to this attempt: take them before any other wait.
    const QString notice = loop.takeSelfLimitNotice();
    sharedProviderId = loop.takePreferredSharedAiId();
    if (!self || !mounted()) co_return;
    if (!notice.isEmpty()) {
      showText(notice);
      noticeShown = true;
    }
  }
  const AppLocalizations& t = AppLocalizations::of(this);

  // A blocked answer is shown but not stored, and the user is offered credits. It does not fall
  // through to another road.
  if (result && result->blocked) {
    appendAssistant(text, result->reply, QString());
    promptBuyCredits();
    co_return;
  }
  if (result) {
    // Prompt and completion tokens are added up for the caption: 120 and 30 show as 150.
    const int tokens = result->promptTokens + result->completionTokens;
    appendAssistant(text, result->reply, t.text(tx::msgAiProviderLocalAi), result->modelKey, tokens);
    co_await persistLocalTurn(text, result->reply, QStringLiteral("local"), result->modelKey, tokens);
    co_return;
  }

  if (!cloudChosen) {
    // The mesh computer gets the whole conversation, not just the last text. A blank answer means
    // this road gave nothing, and the turn goes on.
    const QList<MeshChatMessage> conversation = meshChatMessages(text);
    const QString direct = co_await AiChatRouting::tryDirectMeshChat(conversation);
    if (!self || !mounted()) co_return;
    if (!direct.trimmed().isEmpty()) {
      appendAssistant(text, direct, t.text(tx::msgAiProviderYourComputerDirect));
      co_await persistLocalTurn(text, direct, QStringLiteral("mesh"), QString(), 0);
      co_return;
    }
  }
  // Told only to a user who wanted a local answer, and not after the loop's own notice, so one
  // turn does not show two messages about the same thing.
  if (wantLocal && !noticeShown) showText(t.text(tx::msgAiLocalUnavailableViaCloud));

  const std::optional<QString> id = roomId();
  // The hub message cannot carry a shared AI, so a turn rerouted to one goes over REST.
  if (!m_hubConnected || !id || !sharedProviderId.isEmpty()) {
    ChatSendOptions options;
    options.chatRoomId = id.value_or(QString());
    options.sharedProviderId = sharedProviderId;
    // Without a stored room the id goes out empty, and applySendResult then adopts the room that
    // comes back.
    ChatSendResult sent = co_await ChatService::sendMessageMeta(text, m_userId, options);
    if (!self || !mounted()) co_return;
    co_await applySendResult(std::move(sent), text, newChat);
    co_return;
  }

  RecoveryInput recovery;
  // The transcript already holds the row added for this send, so it is taken off: a count of 3
  // means 2 earlier ones. Recovery compares with this to see whether the dropped send arrived. The
  // floor of 0 covers a transcript that no longer holds the row.
  recovery.countBefore = std::max(0, ChatSendRecovery::countUserTurns(m_room, text) - 1);
  recovery.sharedProviderId = sharedProviderId;
  recovery.roomId = *id;
  recovery.text = text;
  recovery.newChat = newChat;
  bool dropped = false;
  try {
    // Nothing is appended after a successful hub send, as the reply comes in through
    // handleReceiveMessage.
    co_await m_hub->sendMessage(*id, text);
  } catch (const std::exception& e) {
    // Only a dropped connection is recovered, because there the message may or may not have
    // arrived. Other errors go to sendText. The flag is needed because C++ does not allow co_await
    // inside a catch block.
    if (!ChatSendRecovery::isConnectionDropped(e)) throw;
    dropped = true;
  }
  if (!self || !mounted()) co_return;
  if (dropped) co_await recoverDroppedSend(recovery);
}

// Tries the text as an app command first and as a device command second. An empty outcome means
// the text was not settled here and cloudTurn should answer it; exceptions end that way too.
QCoro::Task<AiChatRoomController::LocalActionOutcome> AiChatRoomController::tryLocalAction(QString text) {
  QPointer<AiChatRoomController> self(this);
  try {
    const std::optional<VoiceCommand> command = matchVoiceCommand(text, true);
    if (!command) {
      const std::optional<DeviceCommand> device = matchDeviceCommand(text);
      if (!device || !m_ports.controlDevice) co_return LocalActionOutcome{};
      const IotCommandResult done = co_await m_ports.controlDevice(*device);
      if (!self || !mounted()) co_return LocalActionOutcome{};
      // The device's sentence is shown whether or not it worked, but only success ends the turn.
      // After a failure the same text still goes to the cloud.
      showText(done.spoken);
      if (done.ok) co_return LocalActionOutcome{LocalAction::acted, done.spoken};
      co_return LocalActionOutcome{};
    }
    if (!m_ports.performAction) co_return LocalActionOutcome{};
    // Tells a user's "no" apart from an action that failed for another reason, which the action's
    // result alone would not show. It is shared because the callback sets it and this coroutine
    // reads it.
    auto refused = std::make_shared<bool>(false);
    const QJsonObject commandArgs = command->args;
    AppActionRegistry::Confirm confirm = [self, refused, commandArgs](const HvAction& action, const QJsonObject&,
                                                                       ActionContext&) -> QCoro::Task<bool> {
      // A closed screen or a missing dialog also answers "no", but does not set the flag, since
      // the user refused nothing.
      if (!self || !self->mounted() || !self->m_ports.confirmSensitive) co_return false;
      // The summary is built from the arguments matched in the user's text, not from those passed
      // to the callback.
      const ConfirmSummary summary = sensitiveClientActionSummary(action, commandArgs);
      const bool approved = co_await self->m_ports.confirmSensitive(summary.title, summary.detail);
      if (!approved) *refused = true;
      co_return approved;
    };
    const ClientActionResult performed = co_await m_ports.performAction(command->intent, command->args, confirm);
    if (!self || !mounted()) co_return LocalActionOutcome{};
    // Tested before the result, so a refusal ends the turn and the text is not sent on to the
    // cloud.
    if (*refused) co_return LocalActionOutcome{LocalAction::cancelled, {}};
    if (performed.ok) {
      const QString sentence = actionConfirmation(AppLocalizations::of(this), *command);
      showText(sentence);
      co_return LocalActionOutcome{LocalAction::acted, sentence};
    }
    QString message;
    // A failed action may explain itself in a "message" field of its value. If the value is not an
    // object, its error text is used.
    if (performed.value && performed.value->isObject())
      message = performed.value->toObject().value(QStringLiteral("message")).toVariant().toString();
    else
      message = performed.error.value_or(QString());
    if (!message.trimmed().isEmpty()) showText(message);
    co_return LocalActionOutcome{};
  } catch (const std::exception&) {
    co_return LocalActionOutcome{};
  }
}

QString AiChatRoomController::actionConfirmation(const AppLocalizations& t, const VoiceCommand& command) {
  return ActionTexts::done(t, command);
}

QString AiChatRoomController::quotedOutsideText(const AppLocalizations& t, const QString& text) {
  QStringList lines{t.text(tx::aiChatOutsideTextNote), QString()};
  // Each line is quoted, blank ones too: "a\nb" becomes the note, an empty line, "> a" and "> b".
  for (const QString& line : text.split(u'\n')) lines.append(QStringLiteral("> ") + line);
  return lines.join(u'\n');
}

QCoro::Task<> AiChatRoomController::applySendResult(ChatSendResult result, QString userText, bool newChat) {
  QPointer<AiChatRoomController> self(this);
  // Adopted first, because the title, and the hub call at the end, need the id this room brings.
  adoptRoom(result.chatRoom);
  const std::optional<QString> id = roomId();
  // A chat gets its title once, from its first text. deriveTitle may find none, and the sidebar
  // then makes one up from the messages.
  if (newChat && id) {
    if (const std::optional<QString> title = ChatRoomNameStore::deriveTitle(userText)) {
      co_await ChatRoomNameStore::save(*id, *title);
      if (!self || !mounted()) co_return;
      m_titles.insert(*id, *title);
    }
  }
  AiCreditGate::instance().noteStatus(result.aiStatus);
  const QString fallback = result.resolvedProviderName.value_or(QString());
  if (result.usedFallback && !fallback.isEmpty())
    showText(AppLocalizations::of(this).text(tx::msgAiAnsweredByFallback, fallback));
  // A new chat learns its id only from this result, so the hub has to be told now which room to
  // follow.
  if (id && m_hubConnected) co_await m_hub->setActiveChatRoom(*id);
}

// Finds out whether a send cut off by a closed connection had arrived, so that the same message is
// not sent twice. It ends in one of three ways: the stored room is adopted, the text is sent again
// over REST, or the user is told and can retry.
QCoro::Task<> AiChatRoomController::recoverDroppedSend(RecoveryInput input) {
  if (!mounted()) co_return;
  QPointer<AiChatRoomController> self(this);
  const QString category = QStringLiteral("ai_chat");
  AppErrors::breadcrumb(QStringLiteral("ai chat: realtime send cut off by a connection close — verifying delivery"),
                        category);
  const QString userId = m_userId;
  // Works on copies of the input and the user id and not on the controller.
  auto resend = [input, userId]() -> QCoro::Task<ChatSendResult> {
    ChatSendOptions options;
    options.chatRoomId = input.roomId;
    options.sharedProviderId = input.sharedProviderId;
    ChatSendResult sent = co_await ChatService::sendMessageMeta(input.text, userId, options);
    co_return sent;
  };
  const ChatResendResult outcome = co_await ChatSendRecovery::recover(input.roomId, input.text, input.countBefore, resend);
  if (!self || !mounted()) co_return;
  switch (outcome.kind) {
    case ChatResendKind::alreadyDelivered:
      AppErrors::breadcrumb(QStringLiteral("ai chat: dropped send had already reached the server — not resent"),
                            category);
      if (outcome.room) adoptRoom(*outcome.room);
      break;
    case ChatResendKind::resent:
      AppErrors::breadcrumb(QStringLiteral("ai chat: dropped send safely re-sent over REST"), category);
      // A resent turn is finished like a normal REST turn, with the newChat value from the first
      // try.
      if (outcome.sendResult) co_await applySendResult(*outcome.sendResult, input.text, input.newChat);
      break;
    case ChatResendKind::unverifiable: {
      AppErrors::breadcrumb(
          QStringLiteral("ai chat: dropped send could not be verified — told the user, offered retry"), category);
      const AppLocalizations& t = AppLocalizations::of(this);
      MessageOptions options = unreported();
      // The retry runs the same recovery with the first countBefore. If the message turns up on
      // the server in the meantime, it can still be recognised instead of being sent again.
      options.action = SnackBarAction{t.text(tx::msgRetry), [self, input] {
                                        if (!self) return;
                                        // A retry that fails again is reported and told, never lost.
                                        auto again = [](QPointer<AiChatRoomController> c,
                                                        RecoveryInput in) -> QCoro::Task<> {
                                          try {
                                            co_await c->recoverDroppedSend(in);
                                          } catch (const std::exception& e) {
                                            reportAt(errorText(e), sendSite, "AiChatRoomController::retrySend");
                                            if (c && c->mounted())
                                              c->showText(aiChatErrorMessage(AppLocalizations::of(c.data()),
                                                                             errorText(e)));
                                          }
                                        };
                                        // The controller pointer and the input go in as
                                        // parameters, so the coroutine's frame owns them. A
                                        // lambda's captures would be gone once the closure is
                                        // destroyed, while the coroutine still waits.
                                        fireAndForget(again(self, input), sendSite);
                                      }};
      MessageService::show(t.text(tx::msgAiSendNotDelivered), options);
      break;
    }
  }
}

QCoro::Task<> AiChatRoomController::persistLocalTurn(QString userText, QString reply, QString server, QString model,
                                                     int tokens) {
  // Without a user there is no account to store the turn for, and a turn with both texts blank
  // holds nothing.
  if (m_userId.isEmpty() || (userText.trimmed().isEmpty() && reply.trimmed().isEmpty())) co_return;
  QPointer<AiChatRoomController> self(this);
  try {
    ChatAppendTurn turn;
    turn.userId = m_userId;
    turn.userMessage = userText;
    turn.assistantMessage = reply;
    // Empty while the room is still local; the id that comes back then becomes the room's id
    // below.
    turn.chatRoomId = roomId().value_or(QString());
    turn.server = server;
    turn.model = model;
    turn.sentTokenCount = 0;
    turn.receivedTokenCount = tokens;
    const std::optional<QString> stored = co_await ChatService::appendTurn(turn);
    if (!self || !mounted() || !stored || stored->isEmpty()) co_return;
    // A room that already has an id needs no change on screen, just a fresh list.
    if (roomId()) {
      fireAndForget(loadRooms(), QStringLiteral("ai_chat.rooms"));
      co_return;
    }
    // Gives the local room its server id and keeps its messages, date and counters. Without this
    // the next turn would again go out with no room id and would not join this one.
    ChatRoom adopted;
    adopted.id = *stored;
    adopted.server = m_room ? m_room->server : server;
    adopted.model = m_room ? m_room->model : model;
    adopted.createdDate = m_room ? m_room->createdDate : now();
    if (m_room) {
      adopted.messages = m_room->messages;
      adopted.sentTokenCount = m_room->sentTokenCount;
      adopted.wholeSentTokenCount = m_room->wholeSentTokenCount;
      adopted.receivedTokenCount = m_room->receivedTokenCount;
      adopted.wholeReceivedTokenCount = m_room->wholeReceivedTokenCount;
    }
    adoptRoom(adopted);
    const QString id = *stored;
    if (const std::optional<QString> title = ChatRoomNameStore::deriveTitle(userText)) {
      co_await ChatRoomNameStore::save(id, *title);
      if (!self || !mounted()) co_return;
      m_titles.insert(id, *title);
    }
    fireAndForget(loadRooms(), QStringLiteral("ai_chat.rooms"));
  } catch (const std::exception&) {
    // The turn stays on screen until the room is read again.
  }
}

// Turns an error into a sentence by its words, and the first match wins. "Provider timeout" is
// therefore told as a timeout and not as a missing provider, and "401 token forbidden" as used-up
// credits and not as a bad key. Keep this order when adding words.
QString AiChatRoomController::aiChatErrorMessage(const AppLocalizations& t, const QString& error) {
  if (const std::optional<AttachmentRejection> rejected = ComposerAttachmentPolicy::fromServerMessage(error))
    return attachmentRejectionMessage(t, *rejected);
  const QString e = error.toLower();
  if (containsAny(e, {"token forbidden", "credits", "subscription"})) return t.text(tx::msgAiCreditsUsedUp);
  if (containsAny(e, {"api key", "apikey", "unauthorized", "401"})) return t.text(tx::msgAiCheckApiKey);
  if (containsAny(e, {"timeout", "timed out", "socket"})) return t.text(tx::msgAiTimedOut);
  if (containsAny(e, {"provider", "reaching", "no ai", "no provider"})) return t.text(tx::msgAiUnavailableCheckSettings);
  return t.text(tx::msgAiAssistantUnavailable);
}

void AiChatRoomController::promptBuyCredits() {
  if (!mounted()) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  MessageOptions options = unreported(6000);
  // The message can outlast the screen, so its button checks that the controller still exists.
  QPointer<AiChatRoomController> self(this);
  options.action = SnackBarAction{t.text(tx::msgBuy), [self] {
                                    if (self && self->m_ports.openProviderPage) self->m_ports.openProviderPage();
                                  }};
  MessageService::show(t.text(tx::msgAiLimitReached), options);
}

// ---------------------------------------------------------------- attachment turns

QCoro::Task<> AiChatRoomController::sendWithAttachments(QString text, QString displayText,
                                                        QList<ComposerAttachment> attachments) {
  QPointer<AiChatRoomController> self(this);
  // An empty assistant row goes in first as a placeholder. The pieces, the final result and the
  // error sentences then replace its text instead of adding rows.
  appendAssistant(displayText, QString(), QString());
  QString streamed;
  bool finalApplied = false;
  bool shown = false;
  std::optional<AiPlatformChatResult> finalResult;
  std::optional<QString> failure;
  {
    std::unique_ptr<AiChatStream> stream = AiPlatformApi::chatStreamDetailed(text, attachments);
    // The one thing this method waits for. Normal end, error, a closed screen and dispose() each
    // complete it; an empty value means a normal end and a text means a failure.
    Completer<std::optional<QString>> ended;
    AiChatStream::Listener listener;
    // Captures the locals by reference, which holds as long as this coroutine waits. The stream
    // must therefore be cancelled before the block ends.
    listener.onChunk = [&, self](const AiPlatformStreamChunk& chunk) {
      if (!self || !self->mounted()) {
        ended.complete(QStringLiteral("closed"));
        return;
      }
      // The result chunk carries the final text, model and provider, so it replaces what was
      // streamed.
      if (chunk.isResult()) {
        finalResult = chunk.result;
        applyAttachmentResult(chunk.result, streamed);
        finalApplied = true;
        return;
      }
      if (chunk.delta.isEmpty()) return;
      // The row is rewritten with the whole text so far: after "Hel" and "lo" it reads "Hello".
      streamed += chunk.delta;
      replaceLastAssistant(streamed);
      scrollToBottom(false);
      shown = true;
    };
    listener.onDone = [ended]() mutable { ended.complete(std::nullopt); };
    listener.onError = [ended](const QString& message) mutable { ended.complete(message); };
    // Lets dispose() end the wait. Without it a stream that stays silent would keep this coroutine
    // waiting after the screen has closed.
    m_endStream = [ended]() mutable { ended.complete(QStringLiteral("closed")); };
    stream->listen(this, listener);
    failure = co_await ended.future();
    // The wait is over, so dispose() must find nothing left to end.
    if (self) m_endStream = nullptr;
    stream->cancel();
  }
  if (!self || !mounted()) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!failure) {
    // The stream ended normally but brought neither text nor a result; the placeholder would
    // otherwise stay empty.
    if (!finalApplied && !shown) replaceLastAssistant(t.text(tx::msgAiCouldNotReachService));
  } else if (!shown) {
    try {
      // The stream failed before any text was shown, so the question is asked once more as a
      // single request. Once text is on screen this is not done, and the failure is just reported.
      const AiPlatformChatResult single = co_await AiPlatformApi::chat(text, attachments);
      if (!self || !mounted()) co_return;
      finalResult = single;
      applyAttachmentResult(single, QString());
    } catch (const std::exception& e) {
      reportAt(errorText(e), QStringLiteral("ai_chat.send.attachments"), "AiChatRoomController::sendWithAttachments");
      if (!self || !mounted()) co_return;
      const QString sentence = aiChatErrorMessage(t, errorText(e));
      showText(sentence);
      replaceLastAssistant(sentence);
      co_return;
    }
  } else {
    reportAt(*failure, QStringLiteral("ai_chat.send.attachments.stream"), "AiChatRoomController::sendWithAttachments");
  }
  // A reply that stopped after some text and before its result (the stream
  // cut, stalled or broke) is only part of an answer: it keeps its mark and
  // its attachments for a retry, and the server's room never holds it.
  if (!finalResult && shown) {
    markLastAssistantIncomplete();
    m_retryAttachments = attachments;
    co_return;
  }
  // A whole answer is kept in the server's room, so a reload keeps the turn.
  if (finalResult && finalResult->ok()) co_await storeAttachmentTurn(displayText);
}

void AiChatRoomController::markLastAssistantIncomplete() {
  // Marks the last row only if it is an assistant's, so a message from the user cannot get the
  // mark.
  if (!m_room || m_room->messages.isEmpty() || m_room->messages.last().role != u"assistant") return;
  QList<ChatMessage> messages = m_room->messages;
  messages.last().incomplete = true;
  rebuildRoom(std::move(messages));
  update();
}

bool AiChatRoomController::lastReplyIncomplete() const {
  // regenerate() uses this to decide whether the kept attachments belong to the reply it asks for
  // again.
  return m_room && !m_room->messages.isEmpty() && m_room->messages.last().incomplete;
}

QCoro::Task<> AiChatRoomController::storeAttachmentTurn(QString displayText) {
  if (!m_room || m_room->messages.isEmpty()) co_return;
  const ChatMessage& last = m_room->messages.last();
  if (last.role != u"assistant" || last.text.trimmed().isEmpty()) co_return;
  // Text and model are copied because `last` refers into m_room, which persistLocalTurn may
  // replace while it runs.
  const QString reply = last.text;
  const QString model = last.model.value_or(QString());
  co_await persistLocalTurn(displayText, reply, QStringLiteral("halvix"), model, 0);
}

// Writes the outcome of an attachment turn into the placeholder row. Used for the stream's result
// chunk and for the single request, which passes an empty streamed text.
void AiChatRoomController::applyAttachmentResult(const std::optional<AiPlatformChatResult>& result,
                                                 const QString& streamed) {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!result) {
    replaceLastAssistant(streamed.isEmpty() ? t.text(tx::msgAiCouldNotReachService) : streamed);
    return;
  }
  // A good answer reports no status to the credit gate and a failed one reports its error code,
  // possibly empty.
  AiCreditGate::instance().noteStatus(result->ok() ? std::nullopt : std::optional<QString>(result->error.value_or(QString())));
  if (result->ok()) {
    // Takes the first text that is not empty: the result's own, then what was streamed, then a "no
    // answer" sentence.
    QString reply = result->text;
    if (reply.isEmpty()) reply = streamed;
    if (reply.isEmpty()) reply = t.text(tx::msgAiNoAnswer);
    const QString provider = result->provider.value_or(QString()).isEmpty() ? platformProviderName : *result->provider;
    replaceLastAssistant(reply, result->model.value_or(QString()), provider);
    return;
  }
  const QString error = result->error.value_or(QString());
  // Known causes come first, because each has its own sentence: credits, a model that cannot see
  // images, a rejected file. Only then is the result's text shown, and the raw error comes last.
  if (AiCreditGate::isCreditCode(error)) {
    replaceLastAssistant(t.text(tx::aiCreditExhaustedBody));
  } else if (error.contains(QLatin1String("model_cannot_view_images"))) {
    replaceLastAssistant(t.text(tx::msgAiCannotReadImages));
    offerVisionModelSwitch();
  } else if (const std::optional<AttachmentRejection> rejected = ComposerAttachmentPolicy::fromServerMessage(error)) {
    replaceLastAssistant(attachmentRejectionMessage(t, *rejected));
  } else if (!result->text.isEmpty()) {
    replaceLastAssistant(result->text);
  } else {
    replaceLastAssistant(error.isEmpty() ? t.text(tx::msgAiCouldNotAnswer) : error);
  }
}

void AiChatRoomController::offerVisionModelSwitch() {
  if (!mounted()) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  MessageOptions options = unreported(7000);
  QPointer<AiChatRoomController> self(this);
  options.action = SnackBarAction{t.text(tx::msgChooseModel), [self] {
                                    if (self) fireAndForget(self->pickModel(), QStringLiteral("ai_chat.pick_model"));
                                  }};
  MessageService::show(t.text(tx::msgAiCannotReadImages), options);
}

QString AiChatRoomController::attachmentRejectionMessage(const AppLocalizations& t, const AttachmentRejection& r) {
  // A blank name (the policy's "attachment") reads as the word of the user's language.
  const QString name = r.name.isEmpty() || r.name == u"attachment" ? t.text(tx::msgAttachmentLabel) : r.name;
  switch (r.issue) {
    case AttachmentIssue::tooMany:
      return t.text(tx::msgAiAttachmentTooMany, QString::number(ComposerAttachmentPolicy::maxFiles));
    case AttachmentIssue::imageTypeUnknown:
      return t.text(tx::msgAiAttachmentImageTypeUnknown, name);
    case AttachmentIssue::imageTypeUnsupported: {
      QString kind = r.mime.value_or(QString());
      // Keeps what follows the last slash: "image/tiff" is shown as "TIFF". A missing type gives
      // an empty word.
      if (kind.contains(u'/')) kind = kind.mid(kind.lastIndexOf(u'/') + 1);
      return t.text(tx::msgAiAttachmentImageTypeUnsupported, name, kind.toUpper());
    }
    case AttachmentIssue::noData:
      return t.text(tx::msgAiAttachmentNoData, name);
    case AttachmentIssue::tooLarge:
      return t.text(tx::msgAiAttachmentTooLarge, name, ComposerAttachmentPolicy::megabytes(ComposerAttachmentPolicy::maxFileBytes));
    case AttachmentIssue::totalTooLarge:
      return t.text(tx::msgAiAttachmentTotalTooLarge, ComposerAttachmentPolicy::megabytes(ComposerAttachmentPolicy::maxTotalBytes));
  }
  // Reached only by a value outside the cases above, each of which returns.
  return t.text(tx::msgAttachmentLabel);
}

// ---------------------------------------------------------------- start-up and rooms

QCoro::Task<> AiChatRoomController::start() {
  // These three loads run beside the room's own, so a slow one does not hold back the transcript.
  fireAndForget(loadPlatformSelection(), QStringLiteral("ai_chat.selection"));
  fireAndForget(loadInChatControls(), QStringLiteral("ai_chat.controls"));
  fireAndForget(loadCredits(), QStringLiteral("ai_chat.credits"));
  co_await init();
}

QCoro::Task<> AiChatRoomController::init() {
  QPointer<AiChatRoomController> self(this);
  m_loading = true;
  update();
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self || !mounted()) co_return;
    // Has to be known before loadRooms, which returns at once when the user id is empty.
    m_userId = session.userId.value_or(QString());
    fireAndForget(loadRooms(), QStringLiteral("ai_chat.rooms"));
    const QString wanted = m_args.value(QStringLiteral("roomId")).toString();
    const bool newChat = m_args.value(QStringLiteral("newChat")).toBool();
    std::optional<QString> initial;
    if (!wanted.trimmed().isEmpty()) initial = wanted;
    co_await openInitialRoom(initial, newChat);
    // Placed after the room has opened, so the call starts with that room's id.
    if (self && mounted() && m_args.value(QStringLiteral("agentCall")).toBool()) {
      const QString brief = m_args.value(QStringLiteral("brief")).toString();
      const QString mode = m_args.value(QStringLiteral("callMode"), QStringLiteral("conversational")).toString();
      // Only "announcement" makes the call end after the first reply; any other mode, or none,
      // keeps it going.
      fireAndForget(openAgentCall(mode == u"announcement", brief), QStringLiteral("ai_chat.agent_call"));
    }
  } catch (const std::exception&) {
    if (self && mounted()) showText(AppLocalizations::of(this).text(tx::msgAiRoomLoadFailed));
  }
  if (!self || !mounted()) co_return;
  // Reached after a failed load too, so the screen does not stay in its loading state.
  m_loading = false;
  update();
  scrollToBottom(true);
  // The hub comes last, when the opening room is settled and can be made the active one.
  fireAndForget(connectRealtime(), QStringLiteral("ai_chat.hub"));
}

QCoro::Task<> AiChatRoomController::openInitialRoom(std::optional<QString> wanted, bool newChat) {
  QPointer<AiChatRoomController> self(this);
  // A room named in the route wins even if newChat is set as well. Next comes the remembered room,
  // unless a new chat was asked for, and last an empty screen.
  if (wanted) {
    const QString id = wanted->trimmed();
    co_await loadRoomOrOfferRetry(id);
    co_return;
  }
  if (!newChat) {
    const QString remembered = co_await AiActiveChatStore::read(m_userId);
    if (!self || !mounted()) co_return;
    if (!remembered.trimmed().isEmpty()) {
      const QString id = remembered.trimmed();
      co_await loadRoomOrOfferRetry(id);
      co_return;
    }
  }
  adoptRoom(std::nullopt);
}

QCoro::Task<> AiChatRoomController::loadRoomOrOfferRetry(QString id) {
  QPointer<AiChatRoomController> self(this);
  m_failedRoomId.reset();
  m_retrying = true;
  update();
  const std::optional<QString> before = roomId();
  // The answer is used only if the user has not moved on. If room A was open while B loads and the
  // user opens C, the current id is neither A nor B, and B's answer or failure is dropped.
  auto stillThere = [&] { return roomId() == before || roomId() == id; };
  try {
    ChatRoom room = co_await ChatService::getRoom(id);
    if (self && mounted() && stillThere()) {
      adoptRoom(std::move(room));
      scrollToBottom(true);
    }
  } catch (const std::exception& e) {
    reportAt(errorText(e), QStringLiteral("ai_chat.resume"), "AiChatRoomController::loadRoomOrOfferRetry");
    // Setting this blocks the composer and lets retryResume() try the same id again.
    if (self && mounted() && stillThere()) m_failedRoomId = id;
  }
  if (!self || !mounted()) co_return;
  m_retrying = false;
  update();
}

QCoro::Task<> AiChatRoomController::retryResume() {
  // A retry already under way makes this do nothing, so repeated taps do not start parallel loads.
  if (!m_failedRoomId || m_failedRoomId->isEmpty() || m_retrying) co_return;
  const QString id = *m_failedRoomId;
  co_await loadRoomOrOfferRetry(id);
}

void AiChatRoomController::newChatAfterFailedResume() {
  m_failedRoomId.reset();
  // Adopting no room also clears the remembered id, so the next start does not run into the same
  // failing room.
  adoptRoom(std::nullopt);
  if (m_ports.focusComposer) m_ports.focusComposer();
}

QCoro::Task<> AiChatRoomController::openRoom(QString id) {
  if (m_ports.closeDrawer) m_ports.closeDrawer();
  if (roomId() == id) co_return;
  QPointer<AiChatRoomController> self(this);
  std::optional<ChatRoom> room;
  try {
    room = co_await ChatService::getRoom(id);
  } catch (const std::exception&) {
    if (self && mounted()) showText(AppLocalizations::of(this).text(tx::msgCouldNotOpenChat));
    co_return;
  }
  if (!self || !mounted()) co_return;
  // Reset only once the new room is here. If loading fails, the method has already returned and
  // the screen stays as it was.
  m_failedRoomId.reset();
  adoptRoom(std::move(room));
  scrollToBottom(true);
  if (m_hubConnected) co_await m_hub->setActiveChatRoom(id);
}

QCoro::Task<> AiChatRoomController::connectRealtime() {
  QPointer<AiChatRoomController> self(this);
  try {
    // The hub's callbacks hold a QPointer because they can arrive after the screen has gone.
    ChatSignalRService::StateCallback onState = [self](bool up) {
      if (!self || !self->mounted()) return;
      self->m_hubConnected = up;
      self->update();
    };
    ChatSignalRService::MessageCallback onMessage = [self](const ChatHubMessage& message) {
      if (!self || !self->mounted()) return;
      const std::optional<QString> id = self->roomId();
      // A message for another room is dropped; with no stored room open, none is accepted.
      if (id && message.chatRoomId == *id) self->handleReceiveMessage(message);
    };
    ChatSignalRService::VoiceCallback onVoice = [self](const ChatHubVoice& voice) {
      if (!self || !self->mounted()) return;
      const std::optional<QString> id = self->roomId();
      // Looser than for messages: while no stored room is open, a voice reply from any room is
      // taken, and its room is then adopted.
      if (!id || voice.chatRoomId == *id)
        fireAndForget(self->handleReceiveVoice(voice.chatRoomId), QStringLiteral("ai_chat.play_audio"));
    };
    co_await m_hub->connect(std::move(onState), std::move(onMessage), std::move(onVoice));
  } catch (const std::exception&) {
    if (self && mounted()) showText(AppLocalizations::of(this).text(tx::msgAiSignalRConnectionFailed));
  }
  if (!self || !mounted()) co_return;
  // Catches up for a room opened while the hub was still connecting, since openRoom tells the hub
  // only when it is connected.
  if (const std::optional<QString> id = roomId()) co_await m_hub->setActiveChatRoom(*id);
}

void AiChatRoomController::handleReceiveMessage(const ChatHubMessage& message) {
  if (!mounted()) return;
  // The server sends this fixed text in place of an answer. It is matched without regard to case
  // and told as finished credit, and no row is added.
  if (message.message.trimmed().toLower() == u"failed to process audio") {
    showText(AppLocalizations::of(this).text(tx::msgSubscriptionCreditFinished));
    return;
  }
  if (message.chatRoom) {
    try {
      ChatRoom room = ChatRoom::fromMap(*message.chatRoom);
      // The provider may be given for the whole room. It belongs to the newest answer, so only the
      // last assistant row gets it, and only if that row names none itself.
      if (const std::optional<QString> provider = ChatMessage::providerNameFromMap(*message.chatRoom)) {
        for (qsizetype i = room.messages.size() - 1; i >= 0; --i) {
          if (room.messages[i].role != u"assistant") continue;
          if (!room.messages[i].providerName) room.messages[i].providerName = provider;
          break;
        }
      }
      adoptRoom(std::move(room));
      scrollToBottom(false);
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("ai_chat.receive"));
    }
  } else if (m_room) {
    QList<ChatMessage> messages = m_room->messages;
    messages.append(row(QStringLiteral("assistant"), message.message));
    rebuildRoom(std::move(messages));
    update();
    scrollToBottom(false);
  }
  fireAndForget(loadCredits(), QStringLiteral("ai_chat.credits"));
}

QCoro::Task<> AiChatRoomController::loadRooms() {
  if (m_userId.isEmpty()) co_return;
  QPointer<AiChatRoomController> self(this);
  try {
    const QList<ChatRoom> rooms = co_await ChatService::listRooms(m_userId);
    if (!self || !mounted()) co_return;
    // The title reads run at the same time and fill one map. It is shared, so it lives as long as
    // the last read that uses it.
    auto titles = std::make_shared<QHash<QString, QString>>();
    std::vector<QCoro::Task<>> reads;
    for (const ChatRoom& r : rooms) {
      auto read = [](QString id, std::shared_ptr<QHash<QString, QString>> into) -> QCoro::Task<> {
        const std::optional<QString> title = co_await ChatRoomNameStore::get(id);
        if (title && !title->isEmpty()) into->insert(id, *title);
      };
      reads.push_back(read(r.id, titles));
    }
    co_await waitAll(std::move(reads));
    if (!self || !mounted()) co_return;
    // Rooms and titles change together after every read has ended, so the sidebar does not show
    // new rooms with old names.
    m_rooms = rooms;
    m_titles = *titles;
    update();
  } catch (const std::exception&) {
    // The list shown stays.
  }
}

QString toString(AiChatRole role) {
  return role == AiChatRole::user ? QStringLiteral("AiChatRole.user") : QStringLiteral("AiChatRole.assistant");
}

QJsonObject AiChatMessage::toJson() const {
  return QJsonObject{{"id", id},
                     {"role", role == AiChatRole::user ? QStringLiteral("user") : QStringLiteral("assistant")},
                     {"text", text},
                     {"creditsCharged", creditsCharged},
                     {"createdAt", createdAt.toString(Qt::ISODateWithMs)}};
}

QJsonObject AiConversation::toJson() const {
  QJsonArray list;
  for (const AiChatMessage& m : messages) list.append(m.toJson());
  return QJsonObject{{"id", id},
                     {"title", title},
                     {"pinned", pinned},
                     {"createdAt", createdAt.toString(Qt::ISODateWithMs)},
                     {"updatedAt", updatedAt.toString(Qt::ISODateWithMs)},
                     {"messages", list}};
}

// The limit does not count the ellipsis: "abcdefg" with a limit of 5 gives "abcde…", six
// characters.
QString AiConversation::clipped(const QString& text, int limit) {
  if (text.size() <= limit) return text;
  qsizetype cut = limit;
  // Keeps an emoji whole. If its two halves sit at positions 4 and 5 and the limit is 5, the cut
  // moves back to 4 and drops both. Reading at(cut) is in range, because the text is longer than
  // the limit here.
  if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate()) --cut;
  return text.left(cut) + QStringLiteral("…");
}

QString AiConversation::preview() const {
  if (messages.isEmpty()) return {};
  // An answer's words, never its Markdown: the marks of a whole message are
  // read before it is put on one line and cut.
  const QString line = AiAnswerReading::preview(messages.last().text.trimmed()).replace(u'\n', u' ');
  return clipped(line, previewLength);
}

// Builds the sidebar afresh from rooms, titles, pins and the search text. A title is the stored
// name, else the first user message that is not blank, else a fallback word.
QList<AiConversation> AiChatRoomController::sidebarConversations() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  QList<AiConversation> items;
  for (const ChatRoom& r : m_rooms) {
    AiConversation item;
    item.id = r.id;
    item.title = m_titles.value(r.id);
    if (item.title.isEmpty()) {
      for (const ChatMessage& m : r.messages) {
        const QString text = m.text.trimmed();
        if (m.role != u"user" || text.isEmpty()) continue;
        item.title = AiConversation::clipped(text, AiConversation::titleLength);
        break;
      }
    }
    if (item.title.isEmpty()) item.title = t.text(tx::msgChatTitleFallback);
    item.pinned = m_pinned.contains(r.id);
    item.createdAt = r.createdDate;
    // The row's update time is the room's creation date, so the sort below goes by when a chat was
    // made.
    item.updatedAt = r.createdDate;
    const QString preview = r.messages.isEmpty() ? QString() : r.messages.last().text.trimmed();
    if (!preview.isEmpty()) item.messages.append(AiChatMessage{r.id, AiChatRole::assistant, preview, 0, now()});
    items.append(item);
  }
  // The search looks at the titles as shown, derived ones included, and not at the messages.
  const QString q = m_query.trimmed().toLower();
  if (!q.isEmpty())
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const AiConversation& i) { return !i.title.toLower().contains(q); }),
                items.end());
  // Pinned chats come first, and each group runs from newest to oldest. The stable sort keeps
  // rooms with equal dates in the order they came in.
  std::stable_sort(items.begin(), items.end(), [](const AiConversation& a, const AiConversation& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return a.updatedAt > b.updatedAt;
  });
  return items;
}

void AiChatRoomController::setQuery(const QString& query) {
  if (query == m_query) return;
  m_query = query;
  update();
}

void AiChatRoomController::togglePinRoom(const QString& id) {
  // removeOne answers false when the id was not pinned, and that is when it is added.
  if (!m_pinned.removeOne(id)) m_pinned.append(id);
  update();
  persistPins();
}

void AiChatRoomController::persistPins() { (void)Preferences::instance().setStringList(pinnedRoomsKey, m_pinned); }

QCoro::Task<> AiChatRoomController::renameRoom(AiConversation item) {
  if (!m_ports.askRename) co_return;
  QPointer<AiChatRoomController> self(this);
  const std::optional<QString> answer = co_await m_ports.askRename(item.title);
  if (!self || !mounted() || !answer) co_return;
  const QString title = answer->trimmed();
  // A blank name is ignored and the old one stays. The new one goes to the name store and the
  // title map; no request to ChatService is made.
  if (title.isEmpty()) co_return;
  co_await ChatRoomNameStore::save(item.id, title);
  if (!self || !mounted()) co_return;
  m_titles.insert(item.id, title);
  update();
}

QCoro::Task<> AiChatRoomController::deleteRoom(AiConversation item) {
  if (!m_ports.askDelete) co_return;
  QPointer<AiChatRoomController> self(this);
  const bool confirmed = co_await m_ports.askDelete(item.title);
  if (!self || !mounted() || !confirmed) co_return;
  bool deleted = false;
  try {
    deleted = co_await ChatService::deleteRoom(item.id, m_userId);
  } catch (const std::exception&) {
    deleted = false;
  }
  if (!self || !mounted()) co_return;
  // A room the server still has stays, with its title and pin.
  if (!deleted) {
    showText(AppLocalizations::of(this).text(tx::msgChatRoomDeleteFailed));
    co_return;
  }
  try {
    co_await ChatRoomNameStore::remove(item.id);
  } catch (const std::exception&) {
    // A title left behind names nothing.
  }
  if (!self || !mounted()) co_return;
  // Worked out before the room is reset, since roomId() would no longer know it afterwards.
  const bool wasOpen = roomId() == item.id;
  m_rooms.erase(std::remove_if(m_rooms.begin(), m_rooms.end(), [&](const ChatRoom& r) { return r.id == item.id; }),
                m_rooms.end());
  m_titles.remove(item.id);
  m_pinned.removeAll(item.id);
  if (wasOpen) m_room.reset();
  if (m_failedRoomId == item.id) m_failedRoomId.reset();
  update();
  // Has to follow the reset: it reads roomId(), finds none and clears the remembered id, so the
  // next start does not ask for a deleted room.
  if (wasOpen) rememberActiveRoom(true);
  persistPins();
}

void AiChatRoomController::newChatFromSidebar() {
  if (m_ports.closeDrawer) m_ports.closeDrawer();
  // A running turn writes its reply into the room on screen, so the room is not swapped for an
  // empty one meanwhile.
  if (m_busy) return;
  m_failedRoomId.reset();
  setComposerText(QString());
  adoptRoom(std::nullopt);
  if (m_ports.focusComposer) m_ports.focusComposer();
}

void AiChatRoomController::openSettings() {
  if (m_ports.closeDrawer) m_ports.closeDrawer();
  if (m_ports.openRoute) m_ports.openRoute(QStringLiteral("/dashboard/ai"), QVariantMap{{"fromChat", true}});
}

// Depends on how the screen was entered, not on the room open now: only a route that named a room
// gets the button.
bool AiChatRoomController::showsBackButton() const {
  return !m_args.value(QStringLiteral("roomId")).toString().isEmpty();
}

void AiChatRoomController::rememberActiveRoom(bool allowForget) {
  const QString id = roomId().value_or(QString());
  // A chat without a server id cannot be opened again later, so the last stored room stays
  // remembered unless the caller allows forgetting.
  if (id.isEmpty() && !allowForget) return;
  // adoptRoom runs after many turns, often with the same room, and this saves writing the same id
  // again.
  if (m_rememberedRoomId == id) return;
  m_rememberedRoomId = id;
  if (!id.isEmpty())
    fireAndForget(AiActiveChatStore::save(m_userId, id), QStringLiteral("ai_chat.remember"));
  else
    fireAndForget(AiActiveChatStore::clear(m_userId), QStringLiteral("ai_chat.remember"));
}

// ---------------------------------------------------------------- transcript actions

void AiChatRoomController::editUser(int index) {
  if (m_busy || !m_room || index < 0 || index >= m_room->messages.size()) return;
  const QString text = m_room->messages[index].text;
  // Drops the chosen message and everything after it: index 2 of five leaves messages 0 and 1.
  // Only the transcript on screen is cut; nothing is sent to the server here.
  rebuildRoom(m_room->messages.mid(0, index));
  setComposerText(text);
  update();
  if (m_ports.focusComposer) m_ports.focusComposer();
}

QCoro::Task<> AiChatRoomController::regenerate() {
  if (m_busy || !m_room || m_room->messages.isEmpty()) co_return;
  // A reply that stopped early is asked again with what its turn carried.
  const QList<ComposerAttachment> again = lastReplyIncomplete() ? m_retryAttachments : QList<ComposerAttachment>();
  m_retryAttachments.clear();
  // Looks for the newest user message, since rows after it are answers to it. With no user message
  // nothing is sent.
  for (qsizetype i = m_room->messages.size() - 1; i >= 0; --i) {
    if (m_room->messages[i].role != u"user") continue;
    const QString text = m_room->messages[i].text;
    // The user's row is cut as well, because sendText appends it again.
    rebuildRoom(m_room->messages.mid(0, i));
    m_pending = again;
    setComposerText(text);
    update();
    co_await sendText();
    co_return;
  }
}

void AiChatRoomController::copyMessage(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  showText(AppLocalizations::of(this).text(tx::msgCopiedToClipboard));
}

QCoro::Task<> AiChatRoomController::pickAttachment() {
  if (!m_ports.pickAttachments) co_return;
  QPointer<AiChatRoomController> self(this);
  const QList<ComposerAttachment> picked = co_await m_ports.pickAttachments();
  if (!self || !mounted()) co_return;
  addAttachments(picked);
}

// Joins the parts that are present with a dot, in the order incomplete mark, provider, model,
// tokens. Missing parts leave no gap, and a count of 0 is not shown.
QString AiChatRoomController::providerCaption(const AppLocalizations& t, const ChatMessage& message) {
  if (message.role == u"user") return {};
  QStringList parts;
  if (message.incomplete) parts << t.text(tx::msgAiAnswerIncomplete);
  const QString provider = message.providerName.value_or(QString());
  if (!provider.isEmpty()) parts << t.text(tx::msgAiVia, provider);
  const QString model = message.model.value_or(QString());
  if (!model.isEmpty()) parts << model;
  // The count in the language's digits; the model keeps the name it is called by.
  if (message.tokens > 0)
    parts << t.text(tx::msgAiTokensCount, 
        MessageFormat::localDigits(t.localeName(), AiChatRoomScreenState::fmtTokens(message.tokens)));
  return parts.join(QStringLiteral(" · "));
}

// ---------------------------------------------------------------- engine choice and credits

QString AiChatRoomController::engineLabel(const AppLocalizations& t, const QString& engine) {
  // Names of engines that are products stay as they are in each language; "edge" and unknown
  // engines get a translated word.
  if (engine == u"edge") return t.text(tx::msgEngineEdgeAi);
  if (engine == u"ollama") return QStringLiteral("Ollama");
  if (engine == u"lmstudio") return QStringLiteral("LM Studio");
  if (engine == u"vllm") return QStringLiteral("vLLM");
  if (engine == u"claude-cli") return QStringLiteral("Claude CLI");
  if (engine == u"codex-cli") return QStringLiteral("Codex CLI");
  return t.text(tx::msgEngineLocal);
}

QString AiChatRoomController::engineLabelText() const {
  return m_engineLabel.value_or(AppLocalizations::of(this).text(tx::msgAutoLabel));
}

QCoro::Task<> AiChatRoomController::loadPlatformSelection() {
  QPointer<AiChatRoomController> self(this);
  try {
    const AiPlatformSelection selection = co_await AiPlatformApi::getSelection();
    if (!self || !mounted()) co_return;
    m_selection = selection;
    update();
  } catch (const std::exception&) {
    // The selection shown stays.
    AppErrors::reportCaught(QStringLiteral("ai_chat.selection"));
  }
}

QCoro::Task<> AiChatRoomController::loadInChatControls() {
  QPointer<AiChatRoomController> self(this);
  // The pins are read before anything is awaited: a pin toggled while the
  // models load must start from the stored pins, not replace them.
  m_pinned = Preferences::instance().getStringList(pinnedRoomsKey).value_or(QStringList());
  if (m_ports.loadLocalModels) {
    try {
      const QList<AiChatLocalModel> models = co_await m_ports.loadLocalModels();
      if (!self || !mounted()) co_return;
      m_localModels = models;
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("ai_chat_room_controller.load_in_chat_controls"));
      // Local models that fail to load do not end the method: the platform's models below are
      // still fetched.
      if (!self) co_return;
    }
  }
  const AiSelectionAvailability available = co_await AiPlatformApi::getAvailable();
  if (!self || !mounted()) co_return;
  // An answer that did not load keeps the earlier availability, so the picker does not lose its
  // rows.
  if (available.loaded) m_availability = available;
  update();
}

QList<AiModelChoice> AiChatRoomController::fixedPickerRows() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  AiModelChoice autoRow;
  autoRow.key = QStringLiteral("auto");
  autoRow.label = t.text(tx::msgAutoPriority);
  autoRow.subtitle = t.text(tx::msgAutoPrioritySubtitle);
  autoRow.icon = AiModelIcon::autoPick;
  autoRow.selected = !m_engineChoice.has_value();
  AiModelChoice cloudRow;
  cloudRow.key = QStringLiteral("cloud");
  cloudRow.label = t.text(tx::msgHalvixCloud);
  cloudRow.subtitle = t.text(tx::msgCloudAnswerViaPriority);
  cloudRow.icon = AiModelIcon::cloud;
  cloudRow.available = m_availability.hasManaged() || !m_availability.byo.isEmpty();
  // The plain cloud row is checked only when no particular platform model is selected; otherwise
  // that model's own row carries the mark.
  cloudRow.selected = m_engineChoice == QStringLiteral("cloud") && (!m_selection || !m_selection->modelId ||
                                                                     m_selection->modelId->isEmpty());
  return {autoRow, cloudRow};
}

QList<AiProviderGroup> AiChatRoomController::pickerGroups() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  QList<AiProviderGroup> groups;
  if (!m_localModels.isEmpty()) {
    AiProviderGroup device;
    device.id = QStringLiteral("__this_device__");
    device.name = t.text(tx::msgThisDevice);
    for (const AiChatLocalModel& m : m_localModels) {
      AiModelChoice choice;
      choice.key = m.key();
      choice.label = m.label;
      choice.subtitle = engineLabel(t, m.engine) + (m.loaded ? QStringLiteral(" · ") + t.text(tx::msgModelLoaded) : QString());
      choice.selected = m_engineChoice == choice.key;
      choice.icon = AiModelIcon::device;
      device.models.append(choice);
    }
    groups.append(device);
  }
  // A platform model is checked only while the cloud answers with it; automatic routing checks no model.
  const bool cloud = m_engineChoice == QStringLiteral("cloud");
  const QString selectedModel = m_selection ? m_selection->modelId.value_or(QString()) : QString();
  groups.append(buildAiProviderGroups(
      m_availability, selectedModel, cloud,
      [](const std::optional<AiSelectionEntry>& entry, const QString& providerId, const QString& modelId) {
        // The key holds all that applyPickerAnswer needs, as pick|source|provider|model|account.
        // Without an entry the source is "managed" and the account empty. Both places must keep
        // the same order of fields.
        if (!entry) return QStringLiteral("pick|managed|") + providerId + u'|' + modelId + u'|';
        return QStringLiteral("pick|") + entry->source + u'|' + providerId + u'|' + modelId + u'|' +
               entry->accountId.value_or(QString());
      }));
  return groups;
}

QCoro::Task<> AiChatRoomController::pickModel() {
  if (!m_ports.showModelPicker || !mounted()) co_return;
  QPointer<AiChatRoomController> self(this);
  const QList<AiModelChoice> fixed = fixedPickerRows();
  const QList<AiProviderGroup> groups = pickerGroups();
  const std::optional<QString> answer = co_await m_ports.showModelPicker(fixed, groups);
  if (!self || !mounted() || !answer) co_return;
  co_await applyPickerAnswer(*answer);
}

// Reads the key the picker returned. "pick|managed|p1|m1|" gives the source "managed", provider
// p1, model m1 and no account. value() returns an empty string for a missing field, so a short key
// does not crash.
QCoro::Task<> AiChatRoomController::applyPickerAnswer(QString answer) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QStringList parts = answer.split(u'|');
  // A locked row carries its reason after the bar and changes no choice.
  if (answer.startsWith(QLatin1String("__locked__"))) {
    nudgeLocked(parts.value(1));
    co_return;
  }
  if (answer == u"auto") {
    m_engineChoice.reset();
    m_engineLabel.reset();
    update();
    co_return;
  }
  if (answer == u"cloud") {
    m_engineChoice = QStringLiteral("cloud");
    m_engineLabel = t.text(tx::msgHalvixCloud);
    update();
    co_return;
  }
  if (answer.startsWith(QLatin1String("pick|"))) {
    AiPlatformSelection selection;
    selection.source = parts.value(1).isEmpty() ? QStringLiteral("managed") : parts.value(1);
    selection.providerId = parts.value(2);
    selection.modelId = parts.value(3);
    if (!parts.value(4).isEmpty()) selection.accountId = parts.value(4);
    // The picker does not ask about device control, so the current setting is carried over;
    // without a selection it is on.
    selection.useDeviceControl = m_selection ? m_selection->useDeviceControl : true;
    m_engineChoice = QStringLiteral("cloud");
    m_engineLabel = AiModelIds::display(parts.value(3));
    // The choice takes effect here before it is saved.
    m_selection = selection;
    update();
    co_await saveSelectionSafe(selection);
    co_return;
  }
  // Anything else is the key of a local model, which cloudTurn passes on as the preferred one. A
  // general word serves as label if the key is not in the list.
  m_engineChoice = answer;
  m_engineLabel = t.text(tx::msgModelLabel);
  for (const AiChatLocalModel& m : m_localModels)
    if (m.key() == answer) m_engineLabel = m.label;
  update();
}

QCoro::Task<> AiChatRoomController::saveSelectionSafe(AiPlatformSelection selection) {
  try {
    (void)co_await AiPlatformApi::saveSelection(selection);
  } catch (const std::exception&) {
    // The screen keeps using the choice.
  }
}

void AiChatRoomController::nudgeLocked(const QString& reason) {
  if (!mounted()) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  MessageOptions options = unreported(6000);
  QPointer<AiChatRoomController> self(this);
  // Every other reason, an empty one included, leads to the offer to add a key of one's own.
  if (reason == u"needs_upgrade") {
    options.action = SnackBarAction{t.text(tx::msgUpgrade), [self] {
                                      if (self && self->m_ports.openRoute)
                                        self->m_ports.openRoute(QStringLiteral("/dashboard/subscription"), {});
                                    }};
    MessageService::show(t.text(tx::msgModelNeedsUpgrade), options);
  } else {
    options.action = SnackBarAction{t.text(tx::msgAddKey), [self] {
                                      if (self && self->m_ports.openProviderPage) self->m_ports.openProviderPage();
                                    }};
    MessageService::show(t.text(tx::msgModelNeedsOwnKey), options);
  }
}

QCoro::Task<> AiChatRoomController::loadCredits() {
  QPointer<AiChatRoomController> self(this);
  fireAndForget(AiCreditGate::instance().refresh(), QStringLiteral("ai_chat.credit_gate"));
  if (!mounted()) co_return;
  m_creditsLoading = true;
  m_creditsFailed = false;
  update();
  // The newest load wins: an earlier answer that arrives after it is dropped.
  const quint64 load = ++m_creditsLoad;
  const std::optional<AiPlatformCredits> credits = co_await AiPlatformCreditsApi::getCredits();
  // With two loads under way the counter is 2, so the answer to load 1 leaves here and does not
  // touch the loading flag. Load 2 then clears it.
  if (!self || !mounted() || load != m_creditsLoad) co_return;
  m_credits = credits;
  m_creditsFailed = !credits.has_value();
  m_creditsLoading = false;
  update();
}

// The order matters: while loading, the old amount is hidden, and "unlimited" is tested before the
// amount, so such an account is not shown as low. An amount of 0 is low, 1 is normal.
AiCreditsPillState AiChatRoomController::creditsPillState() const {
  if (m_creditsLoading) return AiCreditsPillState::loading;
  if (m_creditsFailed || !m_credits) return AiCreditsPillState::unknown;
  if (m_credits->isUnlimited()) return AiCreditsPillState::unlimited;
  if (m_credits->totalAvailable < 1) return AiCreditsPillState::low;
  return AiCreditsPillState::normal;
}

QString AiChatRoomController::creditsPillText() const {
  switch (creditsPillState()) {
    case AiCreditsPillState::loading:
      return QStringLiteral("…");
    case AiCreditsPillState::unknown:
      return QStringLiteral("—");
    case AiCreditsPillState::unlimited:
      return QStringLiteral("∞");
    case AiCreditsPillState::low:
    case AiCreditsPillState::normal:
      break;
  }
  // Only the low and normal states get here, and both require m_credits to be set.
  return formatCreditsCompact(AppLocalizations::of(this).localeName(), m_credits->totalAvailable);
}

QString AiChatRoomController::creditsPillTooltip() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!m_credits) return t.text(tx::msgCreditsRefreshTooltip);
  if (m_credits->isUnlimited()) return t.text(tx::aiCreditsPillTooltipUnlimited);
  const QString locale = t.localeName();
  return t.text(tx::aiCreditsPillTooltip, formatUsageCount(locale, m_credits->totalAvailable),
                                formatUsageCount(locale, m_credits->allowanceRemaining),
                                formatUsageCount(locale, m_credits->purchasedCredits));
}

void AiChatRoomController::openUsage() {
  if (m_ports.openUsage) m_ports.openUsage();
}

// ---------------------------------------------------------------- voice

QCoro::Task<> AiChatRoomController::openConversation() {
  RealtimeConversationRequest request;
  if (m_room) request.chatRoomId = m_room->id;
  co_await converse(std::move(request), false);
}

QCoro::Task<> AiChatRoomController::openAgentCall(bool endAfterFirstReply, QString brief) {
  RealtimeConversationRequest request;
  request.chatRoomId = roomId();
  request.brief.text = brief;
  request.brief.endAfterFirstReply = endAfterFirstReply;
  // Marks the request as a call. Unlike openConversation, converse then adds no spoken lines to
  // the screen itself and just reads the room again.
  request.asCall = true;
  co_await converse(std::move(request), true);
}

QCoro::Task<> AiChatRoomController::converse(RealtimeConversationRequest request, bool agentCall) {
  if (!voiceAvailable() || !mounted()) co_return;
  QPointer<AiChatRoomController> self(this);
  // A copy of the shared pointer keeps the voice port alive through both waits below, even if the
  // ports change.
  std::shared_ptr<AiChatVoicePort> voice = m_ports.voice;
  const RealtimeOutcome outcome = co_await voice->openRealtime(std::move(request));
  if (!self || !mounted()) co_return;
  fireAndForget(loadCredits(), QStringLiteral("ai_chat.credits"));
  // Lack of credit is tested first and ends the attempt; the voice chat is opened only when the
  // outcome asks for the fallback.
  if (outcome.outOfCredit) {
    showText(AppLocalizations::of(this).text(tx::aiOutOfCredit));
    co_return;
  }
  if (outcome.fallback) {
    const VoiceChatOutcome chat = co_await voice->openVoiceChat(roomId());
    if (!self || !mounted()) co_return;
    // Nothing new to show: the room is read again for the turns the voice chat sent it.
    if (chat.lines.isEmpty() && roomId() && (!chat.roomId || chat.roomId == roomId())) {
      co_await refreshRoomAfterVoice();
      co_return;
    }
    // The voice chat's cloud turns went to its room; what was answered on this
    // computer is only in its lines.
    RealtimeOutcome spoken;
    // The voice chat's outcome is put into the realtime form, so one method shows both kinds of
    // conversation.
    spoken.lines = chat.lines;
    spoken.roomId = chat.roomId;
    spoken.filed = chat.filed;
    co_await showConversationInRoom(spoken);
    co_return;
  }
  if (!agentCall) {
    co_await showConversationInRoom(outcome);
    co_return;
  }
  // A call without a spoken line has added nothing, so the room is not read again.
  if (!outcome.lines.isEmpty()) co_await refreshRoomAfterVoice();
}

QCoro::Task<> AiChatRoomController::showConversationInRoom(RealtimeOutcome outcome) {
  if (!mounted()) co_return;
  QPointer<AiChatRoomController> self(this);
  // Picks the room to show from the one the conversation was held in and the one open now. With
  // neither a room nor lines there is nothing to do.
  const QString target = VoiceRoomLines::targetRoom(outcome.roomId.value_or(QString()), roomId().value_or(QString()));
  if (target.isEmpty() && outcome.lines.isEmpty()) co_return;
  bool shown = false;
  if (!target.isEmpty()) {
    try {
      // Worked out before adoptRoom changes the open room; the hub needs telling only when the
      // room is a different one.
      const bool elsewhere = roomId().value_or(QString()) != target;
      ChatRoom room = co_await ChatService::getRoom(target);
      if (!self || !mounted()) co_return;
      adoptRoom(room);
      // The server's copy may not hold the last spoken line yet. In that case, or if reading
      // fails, the lines are appended below.
      shown = VoiceRoomLines::roomShowsLastSpokenLine(room, outcome.lines);
      if (elsewhere && m_hubConnected) co_await m_hub->setActiveChatRoom(target);
      if (!self || !mounted()) co_return;
    } catch (const std::exception&) {
      // The lines are shown here instead.
      if (!self || !mounted()) co_return;
    }
  }
  if (!shown && !outcome.lines.isEmpty()) appendSpokenTurns(outcome.lines);
  scrollToBottom(true);
  fireAndForget(loadRooms(), QStringLiteral("ai_chat.rooms"));
  // Tells the user that lines now on screen were not filed, as they would be missing after a
  // reload.
  if (!outcome.filed && !outcome.lines.isEmpty()) showText(AppLocalizations::of(this).text(tx::aiVoiceReturnNotSaved));
}

void AiChatRoomController::appendSpokenTurns(const QList<RealtimeTranscript>& lines) {
  if (!mounted()) return;
  std::optional<ChatRoom> withLines = VoiceRoomLines::withSpokenTurns(m_room, roomId().value_or(QString()), lines, now());
  if (!withLines) return;
  m_room = std::move(withLines);
  update();
}

QCoro::Task<> AiChatRoomController::refreshRoomAfterVoice() {
  const std::optional<QString> id = roomId();
  if (!id) co_return;
  QPointer<AiChatRoomController> self(this);
  try {
    ChatRoom room = co_await ChatService::getRoom(*id);
    if (!self || !mounted()) co_return;
    // The room the user had open stays the one remembered.
    m_room = std::move(room);
    update();
    scrollToBottom(true);
  } catch (const std::exception&) {
    // What is shown stays.
  }
}

QCoro::Task<> AiChatRoomController::handleReceiveVoice(QString chatRoomId) {
  QPointer<AiChatRoomController> self(this);
  std::optional<ChatRoom> room;
  try {
    room = co_await ChatService::getRoom(chatRoomId);
  } catch (const std::exception& e) {
    // The room on screen stays; nothing is played.
    reportAt(errorText(e), QStringLiteral("ai_chat.play_audio"), "AiChatRoomController::handleReceiveVoice");
    co_return;
  }
  if (!self || !mounted()) co_return;
  co_await adoptRoomAndPlayLatestReply(std::move(*room));
}

QCoro::Task<> AiChatRoomController::adoptRoomAndPlayLatestReply(ChatRoom room) {
  adoptRoom(room);
  scrollToBottom(false);
  fireAndForget(loadCredits(), QStringLiteral("ai_chat.credits"));
  for (qsizetype i = room.messages.size() - 1; i >= 0; --i) {
    const ChatMessage& m = room.messages[i];
    // Skips newer rows without sound, so the newest assistant reply that has audio is played. If
    // none has, the room is just shown.
    if (m.role != u"assistant" || m.voiceBase64.value_or(QString()).isEmpty()) continue;
    const QString audio = *m.voiceBase64;
    const QString autoId = QStringLiteral("auto_") + QString::number(now().toMSecsSinceEpoch());
    co_await playAudio(audio, autoId);
    co_return;
  }
}

// Decodes a reply, writes it to a temporary file and plays it. Every failure on the way, from bad
// base64 to a file that cannot be written, ends in playbackFailed; a failure during playback
// arrives there through the player's signal.
QCoro::Task<> AiChatRoomController::playAudio(QString audioBase64, QString playingId) {
  QPointer<AiChatRoomController> self(this);
  // Kept outside the try block so that the catch can tell the cases apart: unset means decoding
  // failed or was not reached, 0 means an empty payload.
  std::optional<qint64> decodedBytes;
  try {
    co_await AudioSessionConfig::ensureConfigured();
    if (!self) co_return;
    // Qt's default skips characters that are not base64 and would hand the player damaged sound.
    // This option makes such input an error.
    const QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        audioBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) throw std::runtime_error("FormatException: invalid base64 audio payload");
    const QByteArray decoded = result.decoded;
    decodedBytes = decoded.size();
    if (decoded.isEmpty()) throw std::runtime_error("FormatException: empty audio payload");
    // Stops the earlier reply before its file goes away further down.
    if (m_player) m_player->pause();
    if (!mounted()) co_return;
    m_playingId = playingId;
    m_playingLength = audioBase64.size();
    update();
    if (!m_player) m_player = MediaPlayer::create();
    // The player reads a file: a private one, created exclusively in the user's own playback folder.
    const QString dir = ThreadVoicePlayback::folder();
    if (!QDir().mkpath(dir) ||
        !QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
      throw std::runtime_error("the playback folder could not be prepared");
    auto file = std::make_unique<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("reply_XXXXXX")));
    if (!file->open() || file->write(decoded) != decoded.size() || !file->flush())
      throw std::runtime_error("the reply could not be prepared for playback");
    // Closes the handle so that the data is complete for the player. The file itself stays until
    // the QTemporaryFile is destroyed.
    file->close();
    const QUrl source = QUrl::fromLocalFile(file->fileName());
    // The member keeps the file on disk while it plays. Assigning it destroys the previous
    // QTemporaryFile, which removes the earlier reply's file.
    m_playingFile = std::move(file);
    // The player is reused, so its signals are connected once. Connecting on each play would run
    // the handlers several times for one reply.
    if (!m_playerSubscribed) {
      m_playerSubscribed = true;
      connect(m_player.get(), &MediaPlayer::finished, this, [this] {
        if (!mounted()) return;
        m_playingId.clear();
        update();
      });
      connect(m_player.get(), &MediaPlayer::failed, this, [this](const QString& reason) {
        // An empty id means the reply was stopped, has finished or was already reported as failed,
        // so a late signal is ignored.
        if (!mounted() || m_playingId.isEmpty()) return;
        playbackFailed(reason, m_playingFile ? std::optional<qint64>(m_playingFile->size()) : std::nullopt,
                       m_playingLength, m_playingId);
      });
    }
    m_player->play(source);
  } catch (const std::exception& e) {
    if (self) playbackFailed(QString::fromUtf8(e.what()), decodedBytes, audioBase64.size(), playingId);
  }
}

// Reports the failure with the sizes needed to tell a bad payload from a player problem; -1 stands
// for an unknown decoded size. The report goes out even if the screen has closed, the message to
// the user does not.
void AiChatRoomController::playbackFailed(const QString& error, std::optional<qint64> decodedBytes,
                                          qint64 base64Length, const QString& playingId) {
  const AudioPlaybackFailure kind = classifyAudioPlaybackFailure(decodedBytes, error, base64Length);
  AppErrorReport report;
  report.stack = QStringLiteral("AiChatRoomController::playAudio");
  report.tags.insert(QStringLiteral("audio_failure"), audioPlaybackFailureTag(kind));
  report.extra.insert(QStringLiteral("messageId"), playingId);
  report.extra.insert(QStringLiteral("base64Length"), base64Length);
  report.extra.insert(QStringLiteral("decodedBytes"), decodedBytes.value_or(-1));
  report.extra.insert(QStringLiteral("audioSessionConfigured"), AudioSessionConfig::isApplied());
  AppErrors::report(error, QStringLiteral("ai_chat.play_audio"), report);
  if (!mounted()) return;
  showText(AppLocalizations::of(this).text(tx::msgFailedPlayAudio));
  m_playingId.clear();
  update();
}

QString AiChatRoomController::playedFile() const { return m_playingFile ? m_playingFile->fileName() : QString(); }

QCoro::Task<> AiChatRoomController::stopAudio() {
  if (m_player) m_player->pause();
  // Clearing the id also silences a failure signal that the stopped player may still send.
  m_playingId.clear();
  update();
  co_return;
}
