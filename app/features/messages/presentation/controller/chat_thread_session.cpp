/*
 * Joins one direct conversation to the services that send, receive, play, star and delete its
 * messages, and keeps the inbox previews in step. The helpers are built in one go once the inbox
 * knows the signed-in user, so a non-null `m_send` stands for all of them being there. Opening a
 * conversation gives five of them the same `m_rows`, the view of the thread controller's rows they
 * work through, and closing detaches them again. The page reaches this object only through the
 * callbacks written into its host. Many steps are coroutines that wait on a dialog or the network,
 * so they hold a QPointer to the session and test it before touching members again.
 */
#include "features/messages/presentation/controller/chat_thread_session.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/voice/thread_voice_playback.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/message_service.h"
#include "features/messages/data/attachment_download_manager.h"
#include "features/messages/data/attachment_upload_service.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_reactions.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"
#include "features/messages/domain/inbox_list.h"
#include "features/messages/domain/message_kind_words.h"
#include "features/messages/presentation/controller/chat_thread_actions.h"
#include "features/messages/presentation/controller/chat_thread_controller.h"
#include "features/messages/presentation/controller/dm_attachment_sender.h"
#include "features/messages/presentation/controller/dm_live_events.h"
#include "features/messages/presentation/controller/dm_message_deletion.h"
#include "features/messages/presentation/controller/dm_send_controller.h"
#include "features/messages/presentation/controller/dm_voice_sender.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/screens/media_send_preview_screen.h"
#include "features/messages/presentation/widgets/chat_thread_header.h"
#include "features/messages/presentation/widgets/dm_composer_pane.h"
#include "features/messages/presentation/widgets/forward_sheet.h"
#include "features/messages/presentation/widgets/message_context_menu.h"
#include "features/messages/presentation/widgets/thread_prompts.h"
#include "features/messages/services/attachment_picker.h"
#include "l10n/keys/msg.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Trims, so a body or id made only of spaces counts as empty in the checks below.
QString sessionField(const QVariantMap& row, const char* key) { return DmRow::text(row.value(QLatin1String(key))).trimmed(); }

// Looked up without a widget, so callbacks that have no page at hand can use it too.
const AppLocalizations& sessionTexts() { return AppLocalizations::of(nullptr); }

// Either sign is enough: a row whose kind says something else but which carries `audio` is still
// treated as a voice note.
bool sessionIsVoiceRow(const QVariantMap& row) {
  return MessageRow::kind(row) == MessageKind::voice || DmRow::isPresent(row.value(QStringLiteral("audio")));
}

// A record that exists but is empty counts as no attachment, so such a row is retried as voice or
// text.
bool sessionHasAttachment(const QVariantMap& row) {
  const auto attachment = MessageRow::attachmentRecord(row);
  return attachment && !attachment->isEmpty();
}

}  // namespace

// The screen is the QObject parent and so deletes the session with itself. Only the wiring that
// needs no user id is done here; the rest waits for `ensureStarted`.
ChatThreadSession::ChatThreadSession(MessagesHomeController* inbox, ChatThreadController* thread, QWidget* screen)
    : QObject(screen), m_inbox(inbox), m_thread(thread), m_screen(screen), m_rows(thread) {
  connect(thread, &ChatThreadController::opened, this, &ChatThreadSession::onOpened);
  connect(thread, &ChatThreadController::closed, this, &ChatThreadSession::onClosed);
  // The inbox follows what happens to the conversation's messages.
  connect(thread, &ChatThreadController::conversationTouched, this,
          [this](const QString& peer) { refreshPreview(peer, false); });
  connect(thread, &ChatThreadController::conversationRemoved, this, [this](const QString& peer) {
    if (m_inbox) m_inbox->forgetConversation(peer);
  });
  // The live events start as soon as the signed-in user is known, so the
  // inbox hears of new messages before any conversation is opened.
  connect(inbox, &MessagesHomeController::changed, this, &ChatThreadSession::ensureStarted);
  // Forwarding picks among the inbox's conversations and groups.
  const QPointer<MessagesHomeController> conversations(inbox);
  // Holds the inbox weakly and yields no choice once it is gone. The chats and groups are read
  // when the sheet opens, so it offers the inbox as it is then.
  m_chooseTargets = [conversations](QWidget* context, int count) -> QCoro::Task<std::optional<QList<ForwardTarget>>> {
    if (!conversations) co_return std::nullopt;
    ForwardSheetOptions options;
    options.chats = conversations->conversations();
    options.groups = conversations->groupConversations();
    options.messageCount = count;
    co_return co_await ForwardSheet::show(context, std::move(options));
  };
  // The user may be known already, in which case no later `changed` signal needs to come for the
  // helpers to be built.
  ensureStarted();
}

// Defined here because the helper classes held by unique_ptr are complete types in this file.
ChatThreadSession::~ChatThreadSession() = default;

void ChatThreadSession::show(const QString& text) const { MessageService::show(text); }

// The parent for dialogs and menus: the thread page while one is attached, otherwise the screen.
QWidget* ChatThreadSession::context() const {
  if (m_page) return m_page;
  return m_screen;
}

// Trimming drops the joining space when one part is missing: "Ana" with an empty last name gives
// "Ana", not "Ana ".
QString ChatThreadSession::myName() const {
  if (!m_inbox) return {};
  return (m_inbox->firstName() + QLatin1Char(' ') + m_inbox->lastName()).trimmed();
}

QString ChatThreadSession::peerName() const { return m_thread ? m_thread->displayName() : QString(); }

// Runs on every inbox change but builds only once. It returns while the user id is empty, so the
// next change tries again, and after the first success `m_send` stops it. The id is copied into
// each helper at that moment, so a later change of user in the inbox does not reach them.
void ChatThreadSession::ensureStarted() {
  if (m_send || !m_inbox || m_inbox->userId().isEmpty()) return;
  m_userId = m_inbox->userId();
  const auto snack = [](const QString& text) { MessageService::show(text); };

  m_send = std::make_unique<DmSendController>(m_userId);
  DmSendController::Ports sendPorts;
  sendPorts.showMessage = snack;
  m_send->setPorts(std::move(sendPorts));

  m_attachments = std::make_unique<DmAttachmentSender>(m_userId);
  DmAttachmentSender::Ports attachPorts;
  attachPorts.showMessage = snack;
  attachPorts.upload = [](AttachmentUpload upload) { return AttachmentUploadService::upload(std::move(upload)); };
  m_attachments->setPorts(std::move(attachPorts));

  // Keeps using the attachment sender passed by reference, so `m_attachments` must be built first.
  m_voice = std::make_unique<DmVoiceSender>(m_userId, *m_attachments);
  m_voice->setShowMessage(snack);
  m_playback = std::make_unique<ThreadVoicePlayback>(snack);

  // The ports below are stored in helpers and may be called late, so they capture this weak
  // pointer and look up `m_actions`, `m_deletion` or `m_inbox` at call time. That also lets them
  // name helpers that are built further down.
  const QPointer<ChatThreadSession> self(this);
  ChatThreadActions::Ports actionPorts;
  actionPorts.showMessage = snack;
  actionPorts.setClipboard = [](const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };
  // Answers "no choice" when the session is gone, the same as a chooser that returns nothing.
  actionPorts.chooseTargets = [self](int count) -> QCoro::Task<std::optional<QList<ForwardTarget>>> {
    if (!self || !self->m_chooseTargets) co_return std::nullopt;
    co_return co_await self->m_chooseTargets(self->context(), count);
  };
  actionPorts.myName = [self] { return self ? self->myName() : QString(); };
  m_actions = std::make_unique<ChatThreadActions>(m_thread, std::move(actionPorts));

  m_deletion = std::make_unique<DmMessageDeletion>(m_userId);
  DmMessageDeletion::Ports deletionPorts;
  deletionPorts.showMessage = snack;
  deletionPorts.star = [self](QVariantMap row) -> QCoro::Task<> {
    if (self && self->m_actions) co_await self->m_actions->toggleStar(std::move(row));
  };
  // The deletion helper knows just an id while `isStarred` takes a row, so a row holding only
  // `messageId` is made for the question.
  deletionPorts.isStarred = [self](const QString& id) {
    return self && self->m_actions && self->m_actions->isStarred(QVariantMap{{QStringLiteral("messageId"), id}});
  };
  m_deletion->setPorts(std::move(deletionPorts));

  m_live = std::make_unique<DmLiveEvents>(m_userId);
  // Echoes of text messages arrive with the live events but are handled by the deletion helper,
  // and this listener is the link between the two.
  m_live->setTextEchoListener([self](const QString& to, const QString& body, const QDateTime& at, const QString& id) {
    if (self && self->m_deletion) self->m_deletion->onTextEcho(to, body, at, id);
  });
  m_live->setUnreadSink([self](const QString& id) {
    if (self && self->m_inbox) self->m_inbox->raiseUnread(id);
  });
  // Puts a live message straight into the inbox preview. The text is the body if there is one,
  // else the words for the message's kind, else the voice message label for a row recognised by
  // its `audio`. If none fits, the preview text is empty.
  connect(m_live.get(), &DmLiveEvents::conversationTouched, this, [this](const QString& peer, const QVariantMap& row) {
    if (!m_inbox) return;
    const bool outgoing = sessionField(row, "from") == m_userId;
    QString text = sessionField(row, "body");
    if (text.isEmpty()) {
      if (auto words = messageKindWords(MessageRow::kind(row), sessionTexts())) text = *words;
      else if (sessionIsVoiceRow(row)) text = sessionTexts().text(tx::msgVoiceMessage);
    }
    // The sender decides both the outgoing flag and the interaction: a row from `m_userId` counts
    // as an own send even though it came in as a live event, for example one sent from another
    // device.
    m_inbox->notePreview(QVariantMap{{QStringLiteral("userId"), peer}}, dmMessageTimestamp(row.value(QStringLiteral("timestamp"))),
                         text, outgoing, outgoing ? InboxList::Interaction::ownSend : InboxList::Interaction::incoming);
  });
  connect(m_live.get(), &DmLiveEvents::voiceAlertRequested, this, &ChatThreadSession::showVoiceAlert);
  // An edited or deleted message may be the one the inbox's row shows.
  // A conversation whose messages this device does not hold keeps its row.
  connect(m_live.get(), &DmLiveEvents::previewStale, this, [this](const QString& peer) { refreshPreview(peer, true); });
  connect(m_deletion.get(), &DmMessageDeletion::removed, this,
          [this](const QString& peer, const QString&) { refreshPreview(peer, true); });
  // Shared by the text and attachment senders. What they report was sent from here, so it is
  // always noted as outgoing.
  const auto touched = [this](const QString& peer, const QString& lastMessage, const QDateTime& at) {
    if (m_inbox)
      m_inbox->notePreview(QVariantMap{{QStringLiteral("userId"), peer}}, at, lastMessage, true,
                           InboxList::Interaction::ownSend);
  };
  connect(m_send.get(), &DmSendController::conversationTouched, this, touched);
  connect(m_attachments.get(), &DmAttachmentSender::conversationTouched, this, touched);
  // Whether a note plays is asked per row through `isVoicePlaying`, so the rows have to be painted
  // again whenever playback changes.
  connect(m_playback.get(), &ThreadVoicePlayback::changed, this, [this] {
    if (m_page) m_page->repaintRows();
  });
  connect(m_live.get(), &DmLiveEvents::peerActivityChanged, this, [this] {
    if (m_page) m_page->refreshHeader();
  });
  // Started after the listeners and signals are connected, so the first events already find them.
  fireAndForget(m_live->start(), QStringLiteral("thread.live"));
  // A conversation may have been opened before the user was known, when `onOpened` had to give up.
  // It is attached now; `m_send` is set by this point, so the nested `ensureStarted` returns at
  // once.
  if (m_thread && m_thread->isOpen()) onOpened(m_thread->peerId());
}

// Passes the inbox the first row that is not deleted, taking the front of `rows()` as the newest:
// with rows [deleted, "B", "A"] it hands over "B". If `peer` is not the open conversation, or
// every row is deleted, no row is passed and `keepWhenEmpty` goes along to settle what becomes of
// the preview.
void ChatThreadSession::refreshPreview(const QString& peer, bool keepWhenEmpty) {
  if (!m_inbox || !m_thread || peer.isEmpty()) return;
  std::optional<QVariantMap> newest;
  if (m_thread->isOpen() && m_thread->peerId() == peer)
    for (const ThreadRow& v : m_thread->rows())
      if (!v.flag(QStringLiteral("isDeleted"))) {
        newest = v.toMap();
        break;
      }
  fireAndForget(m_inbox->refreshConversation(peer, newest, keepWhenEmpty), QStringLiteral("thread.touched"));
}

// Without a user id there are still no helpers and this does nothing; `ensureStarted` calls it
// again once they exist. A new helper that works on the open conversation must be added both here
// and in `onClosed`, or it would stay on the previous peer.
void ChatThreadSession::onOpened(const QString& peer) {
  ensureStarted();
  if (!m_send) return;
  m_send->openConversation(peer, &m_rows);
  m_attachments->openConversation(peer, &m_rows);
  m_voice->openConversation(peer, &m_rows);
  m_deletion->openConversation(peer, &m_rows);
  m_live->openConversation(peer, &m_rows);
  fireAndForget(m_live->fetchPresence({peer}), QStringLiteral("thread.presence"));
  // Star marks come from the inbox's ids, so they are handed over at each opening for the menus to
  // show star or unstar correctly.
  if (m_inbox) m_actions->setStarredIds(m_inbox->starredIds());
}

// Stops playback too, so a note does not go on sounding after its conversation is closed. A null
// `m_send` means nothing was ever attached.
void ChatThreadSession::onClosed() {
  if (!m_send) return;
  m_playback->stopAll();
  m_send->closeConversation();
  m_attachments->closeConversation();
  m_voice->closeConversation();
  m_deletion->closeConversation();
  m_live->closeConversation();
}

// Fills only the callbacks this session can serve; the name, the header menu, the profile and the
// calls are left as the caller set them. Every callback tests the weak pointer, so a host that
// outlives the session turns into harmless no-ops or empty answers.
void ChatThreadSession::fillHost(ChatThreadHost& host) {
  const QPointer<ChatThreadSession> self(this);
  host.attachScreen = [self](ChatThreadScreen* page) {
    if (self) self->m_page = page;
  };
  host.subtitle = [self]() -> ChatThreadSubtitle {
    if (!self || !self->m_live || !self->m_thread) return {};
    const QString peer = self->m_thread->peerId();
    // Worked out afresh at each call from presence, typing and the current UTC time, so it changes
    // on screen only when the header is refreshed.
    return chatThreadSubtitle(self->m_live->presenceOf(peer), self->m_live->isPeerTyping(peer), Clock::instance().nowUtc());
  };
  host.peerOnline = [self] {
    // An unknown presence is shown as offline.
    if (!self || !self->m_live || !self->m_thread) return false;
    const auto presence = self->m_live->presenceOf(self->m_thread->peerId());
    return presence && presence->online;
  };
  host.onUnpin = [self](QVariantMap row) {
    if (self && self->m_actions) fireAndForget(self->m_actions->setPinned(std::move(row), false), QStringLiteral("thread.unpin"));
  };
  // Returns null while no user is known, so the caller has to cope with having no composer. The
  // pane works on the session's own send and voice helpers by reference.
  host.makeComposer = [self](QWidget* parent) -> QWidget* {
    if (!self || !self->m_send) return nullptr;
    auto* pane = new DmComposerPane(*self->m_send, *self->m_voice, parent);
    // Two people share this conversation, so any id other than the signed-in user's gets the
    // peer's name.
    pane->setNameOf([self](const QString& userId) {
      if (!self) return QString();
      return userId == self->m_userId ? sessionTexts().text(tx::msgSenderYou) : self->peerName();
    });
    // The session is the connection's context object, so Qt drops the connection when the session
    // is destroyed, even if the pane lives on.
    connect(pane, &DmComposerPane::attachRequested, self, [self] {
      if (self) fireAndForget(self->attach(), QStringLiteral("thread.attach"));
    });
    return pane;
  };
  host.onMessageMenu = [self](QVariantMap row, QPoint globalPos) {
    if (self) self->openMenu(row, globalPos);
  };
  host.onReact = [self](QVariantMap row, QString emoji) {
    if (self) fireAndForget(self->toggleReaction(std::move(row), std::move(emoji)), QStringLiteral("thread.react"));
  };
  host.onForwardSelected = [self](QVariantList rows) {
    if (!self || !self->m_actions) return;
    // The lambda captures nothing and takes its values as parameters on purpose: parameters are
    // kept in the coroutine's frame, while captures would die with the temporary lambda at the
    // first suspension. Selection mode ends when forwarding returns, whether or not a target was
    // chosen.
    fireAndForget([](QPointer<ChatThreadSession> s, QVariantList r) -> QCoro::Task<> {
      co_await s->m_actions->forwardMessages(std::move(r));
      if (s) s->leaveSelection();
    }(self, std::move(rows)), QStringLiteral("thread.forward"));
  };
  host.onStarSelected = [self](QVariantList rows) {
    if (self) fireAndForget(self->starSelected(std::move(rows)), QStringLiteral("thread.star"));
  };
  host.onDeleteSelected = [self](QVariantList rows) {
    if (self) fireAndForget(self->deleteSelected(std::move(rows)), QStringLiteral("thread.delete"));
  };
  // Copying finishes at once, so the selection can be left without waiting.
  host.onCopySelected = [self](QVariantList rows) {
    if (!self || !self->m_actions) return;
    self->m_actions->copyMessages(rows);
    self->leaveSelection();
  };
  // The note is keyed by `dmMessageKey`, and `isVoicePlaying` asks with a key too. The page must
  // use the same kind of key, or the button would not follow the sound.
  host.onVoicePlay = [self](QVariantMap row) {
    if (!self || !self->m_playback) return;
    const QString id = dmMessageKey(row);
    self->m_playback->toggle(id, sessionField(row, "audio"));
  };
  host.isVoicePlaying = [self](const QString& key) { return self && self->m_playback && self->m_playback->isPlaying(key); };
  host.onRetry = [self](QVariantMap row) {
    if (self) self->retry(row);
  };
  host.onCancelUpload = [self](QVariantMap row) {
    if (self && self->m_attachments) self->m_attachments->cancel(row);
  };
  host.onLocalPath = [self](QVariantMap row, QString path) {
    if (self) self->setLocalPath(std::move(row), std::move(path));
  };
  host.onReply = [self](QVariantMap row) {
    if (self && self->m_send) self->m_send->startReply(row);
  };
  // The media viewer's delete asks nothing: an own message goes for everyone.
  host.onDeleteNow = [self](QVariantMap row) {
    if (!self || !self->m_deletion) return;
    const bool mine = sessionField(row, "from") == self->m_userId;
    fireAndForget(self->m_deletion->deleteMessage(std::move(row), mine), QStringLiteral("thread.mediaDelete"));
  };
}

// Reduces the row to plain facts and leaves the choice of entries to `buildMessageMenuActions`, so
// a rule about when an entry appears belongs there.
QList<MessageMenuAction> ChatThreadSession::menuActionsFor(const QVariantMap& row) const {
  MessageMenuContext c;
  // The test for an empty user id matters: before the user is known, a row without `from` would
  // otherwise compare "" with "" and pass as an own message.
  c.isMine = !m_userId.isEmpty() && sessionField(row, "from") == m_userId;
  c.kind = MessageRow::kind(row);
  c.hasText = !sessionField(row, "body").isEmpty();
  c.hasAttachment = sessionHasAttachment(row);
  c.hasLocalCopy = ChatThreadActions::hasDeletableLocalCopy(row);
  c.isPinned = row.value(QStringLiteral("isPinned")).toBool();
  c.isStarred = m_actions && m_actions->isStarred(row);
  c.hasServerId = !ChatThreadActions::serverId(row).isEmpty();
  c.isDeleted = row.value(QStringLiteral("isDeleted")).toBool();
  return buildMessageMenuActions(c);
}

// Opens nothing when the row allows no action.
void ChatThreadSession::openMenu(const QVariantMap& row, QPoint globalPos) {
  if (!m_send) return;
  const QList<MessageMenuAction> entries = menuActionsFor(row);
  if (entries.isEmpty()) return;
  const QPointer<ChatThreadSession> self(this);
  MessageContextMenuOptions options;
  options.actions = entries;
  // A message the server has not yet given an id cannot be reacted to, so the reactions are hidden
  // for it.
  options.showReactions = !ChatThreadActions::serverId(row).isEmpty();
  // A row carries the reactions of both people; only the user's own are collected, to be marked in
  // the menu.
  for (const QVariant& v : dmParseReactions(row.value(QStringLiteral("reactions")))) {
    const QVariantMap r = v.toMap();
    if (sessionField(r, "userId") == m_userId) options.myReactions.insert(sessionField(r, "emoji"));
  }
  // The row is captured by copy because the menu stays open after this method, and the reference
  // it was given, have ended. The action therefore works on the row as it was when the menu
  // opened.
  options.onSelected = [self, row](MessageMenuAction action) {
    if (self) fireAndForget(self->perform(action, row), QStringLiteral("thread.menu"));
  };
  options.onReact = [self, row](const QString& emoji) {
    if (self) fireAndForget(self->toggleReaction(row, emoji), QStringLiteral("thread.react"));
  };
  options.onMoreReactions = [self, row] {
    if (!self) return;
    // Again a lambda without captures, so that the session pointer and the row survive the wait
    // for the emoji sheet. Closing the sheet without a choice changes nothing.
    fireAndForget([](QPointer<ChatThreadSession> s, QVariantMap r) -> QCoro::Task<> {
      const std::optional<QString> emoji = co_await ReactionEmojiSheet::show(s->context());
      if (s && emoji) co_await s->toggleReaction(std::move(r), *emoji);
    }(self, row), QStringLiteral("thread.reactMore"));
  };
  MessageContextMenuLayer::open(context(), QPointF(globalPos), std::move(options));
}

// Takes its arguments by value because a coroutine may suspend, and references to the caller's row
// could then dangle.
QCoro::Task<> ChatThreadSession::toggleReaction(QVariantMap row, QString emoji) {
  if (m_actions) co_await m_actions->toggleReaction(std::move(row), std::move(emoji));
}

// Unlike the plain copy action, this puts the sender and the time around the text. A row with no
// text to copy leaves the clipboard as it was and says so.
void ChatThreadSession::copyWholeMessage(const QVariantMap& row) {
  const QString text = buildCopyText(QVariantList{row});
  if (text.isEmpty()) {
    show(sessionTexts().text(tx::msgNothingToCopy));
    return;
  }
  const bool mine = sessionField(row, "from") == m_userId;
  const QString whole = formatWholeMessageCopy(
      text, mine ? sessionTexts().text(tx::msgSenderYou) : peerName(),
      ThreadPrompts::infoTime(dmMessageTimestamp(row.value(QStringLiteral("timestamp")))));
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(whole);
  show(sessionTexts().text(tx::msgCopiedToClipboard));
}

// Removes the file first and then clears the path, so the row no longer points to a local copy.
void ChatThreadSession::deleteDownloadedCopy(const QVariantMap& row) {
  const auto a = MessageRow::attachment(row);
  if (!a) return;
  AttachmentDownloadManager::instance().deleteLocalCopy(a->url, a->localPath);
  setLocalPath(row, std::nullopt);
}

// Runs the chosen menu entry. The one test of `m_send` covers `m_actions` as well, since they are
// built together. In each branch the wait is the last step, so no check of the session is needed
// after it; add one if anything is put behind a `co_await`.
QCoro::Task<> ChatThreadSession::perform(MessageMenuAction action, QVariantMap row) {
  if (!m_send) co_return;
  using A = MessageMenuAction;
  QVariantList one;
  one.append(row);
  if (action == A::reply) m_send->startReply(row);
  else if (action == A::edit) m_send->startEdit(row);
  else if (action == A::copy) m_actions->copyMessages(one);
  else if (action == A::copyMessage) copyWholeMessage(row);
  else if (action == A::deleteLocalCopy) deleteDownloadedCopy(row);
  else if (action == A::select && m_page) m_page->enterSelection(row);
  else if (action == A::forward) co_await m_actions->forwardMessages(one);
  else if (action == A::star || action == A::unstar) co_await m_actions->toggleStar(row);
  else if (action == A::pin || action == A::unpin) co_await m_actions->setPinned(row, action == A::pin);
  else if (action == A::deleteMessage) co_await confirmAndDelete(row);
  else if (action == A::save) co_await saveAttachment(row);
  else if (action == A::info) co_await ThreadPrompts::showMessageInfo(context(), row);
}

// Only an own message offers the choice between everyone and this user; another's gets a plain
// confirmation and is deleted for this user alone. The session is tested again after each dialog,
// before `m_deletion` is used.
QCoro::Task<> ChatThreadSession::confirmAndDelete(QVariantMap row) {
  const QPointer<ChatThreadSession> self(this);
  if (sessionField(row, "from") == m_userId) {
    const auto scope = co_await ThreadPrompts::chooseDeleteScope(context(), sessionTexts().text(tx::msgDeleteMessageTitle));
    if (!self || !scope) co_return;
    co_await m_deletion->deleteMessage(row, *scope == ThreadPrompts::DeleteScope::forEveryone);
    co_return;
  }
  if (!co_await ThreadPrompts::confirmDeleteForMe(context(), 1) || !self) co_return;
  co_await m_deletion->deleteMessage(row, false);
}

// Makes the helper's selection exactly these rows. Leaving the old selection first matters,
// because toggling a row that is still selected would take it out. Three rows give one
// `enterSelection` and two toggles; an empty list just clears.
void ChatThreadSession::selectForDeletion(const QVariantList& rows) {
  m_deletion->exitSelection();
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (i == 0) m_deletion->enterSelection(rows.at(i).toMap());
    else m_deletion->toggleSelection(rows.at(i).toMap());
  }
}

// The selection lives in two places, the deletion helper's rows and the page's mode, and both must
// be ended or they disagree.
void ChatThreadSession::leaveSelection() {
  if (m_deletion) m_deletion->exitSelection();
  if (m_page) m_page->setSelectionMode(false);
}

// The rows are selected before the question because `selectionAllMine` judges the helper's
// selection. With even one message of the peer among them, deleting for everyone is not offered
// and `everyone` stays false.
QCoro::Task<> ChatThreadSession::deleteSelected(QVariantList rows) {
  if (!m_deletion || rows.isEmpty()) co_return;
  const QPointer<ChatThreadSession> self(this);
  selectForDeletion(rows);
  bool everyone = false;
  if (m_deletion->selectionAllMine()) {
    const auto scope =
        co_await ThreadPrompts::chooseDeleteScope(context(), sessionTexts().text(tx::msgDeleteMessagesTitle, int(rows.size())));
    if (!self || !scope) co_return;  // the selection stays
    everyone = *scope == ThreadPrompts::DeleteScope::forEveryone;
  } else if (!co_await ThreadPrompts::confirmDeleteForMe(context(), int(rows.size())) || !self) {
    co_return;
  }
  // The helper's selection may have changed while the dialog was open, so it is rebuilt to delete
  // exactly the rows the user was asked about.
  selectForDeletion(rows);
  co_await m_deletion->deleteSelected(everyone);
  if (self) leaveSelection();
}

// Works through the helper's selection, which is why the rows are selected there first; starring
// asks no question.
QCoro::Task<> ChatThreadSession::starSelected(QVariantList rows) {
  if (!m_deletion || rows.isEmpty()) co_return;
  const QPointer<ChatThreadSession> self(this);
  selectForDeletion(rows);
  co_await m_deletion->starSelected();
  if (self) leaveSelection();
}

// An empty `path` means "forget the local copy". Nothing is written when there is no path to
// forget or the path is the same already, which spares a repaint and a database write.
void ChatThreadSession::setLocalPath(QVariantMap row, std::optional<QString> path) {
  const auto a = MessageRow::attachment(row);
  if (!a) return;
  if (!path && !a->localPath) return;
  if (path && a->localPath == path) return;
  // The second argument, true, asks for the path to be cleared; passing no path by itself would
  // not say so.
  const ChatAttachment changed = path ? a->copyWith(path) : a->copyWith(std::nullopt, true);
  MessageRow::setAttachment(row, changed.toMap());
  // The key finds the row both in the open thread and in the local database, so a row without one
  // cannot be updated in either.
  const QString key = ControllerThreadRows::primaryKey(row);
  if (key.isEmpty()) return;
  m_rows.replace(key, row);
  fireAndForget(ChatLocalDb::updateMessageAttachment(m_userId, key, changed.toMap()), QStringLiteral("thread.localPath"));
}

// Needs a remote address to download from, so an attachment that exists only locally ends with a
// message instead. The new path is stored on the row only after the download succeeded.
QCoro::Task<> ChatThreadSession::saveAttachment(QVariantMap row) {
  if (!sessionHasAttachment(row)) co_return;
  const auto a = MessageRow::attachment(row);
  if (!a || a->url.trimmed().isEmpty()) {
    show(sessionTexts().text(tx::msgAttachmentNoRemoteCopy));
    co_return;
  }
  const QPointer<ChatThreadSession> self(this);
  show(sessionTexts().text(tx::msgDownloading));
  const std::optional<QString> name = a->fileName.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(a->fileName);
  const std::optional<QString> path = co_await AttachmentDownloadManager::instance().download(a->url, name);
  if (!self) co_return;
  if (!path) {
    show(sessionTexts().text(tx::msgDownloadFailed));
    co_return;
  }
  setLocalPath(row, path);
  show(sessionTexts().text(tx::msgSaved));
}

// Only rows marked `failed` are sent again, so a tap on one that is still sending cannot send it
// twice. The attachment test comes first: a voice row that also holds an attachment record goes to
// the attachment sender.
void ChatThreadSession::retry(const QVariantMap& row) {
  if (!m_send || sessionField(row, "sendStatus") != QLatin1String("failed")) return;
  if (sessionHasAttachment(row)) m_attachments->retry(row);
  else if (sessionIsVoiceRow(row)) m_voice->retry(row);
  else m_send->retry(row);
}

// The picker lives in the coroutine's frame and so outlasts the wait for the dialog.
QCoro::Task<QList<MediaSendItem>> ChatThreadSession::pickMoreImages() {
  FileDialogAttachmentPicker picker(context());
  try {
    co_return dmItemsFromPicks(AttachmentSource::gallery, co_await picker.pick(AttachmentSource::gallery));
  } catch (const std::exception&) {
    // Adding more is quiet: a failed pick adds nothing.
    co_return {};
  }
}

// Goes from source to files to preview, and stops without a word when the user backs out of a step
// or the session is gone.
QCoro::Task<> ChatThreadSession::attach() {
  if (!m_thread || !m_thread->isOpen() || !m_attachments) co_return;
  const QPointer<ChatThreadSession> self(this);
  const std::optional<AttachmentSource> source = co_await ThreadPrompts::chooseAttachmentSource(context());
  if (!self || !source) co_return;
  FileDialogAttachmentPicker picker(context());
  const auto picked = co_await dmPickAttachments(picker, *source, [](const QString& text) { MessageService::show(text); });
  if (!self || !picked || picked->items.isEmpty()) co_return;
  co_await openMediaComposer(picked->items, picked->mayAddMore);
}

QCoro::Task<> ChatThreadSession::openMediaComposer(QList<MediaSendItem> items, bool mayAddMore) {
  QPointer<Navigator> nav = context() ? Navigator::of(context()) : nullptr;
  if (!nav || items.isEmpty()) co_return;
  const QPointer<ChatThreadSession> self(this);
  // Shared between the page that fills it and this coroutine that reads it, because the page may
  // be destroyed before the wait ends. It stays empty if the page is closed without finishing, and
  // then nothing is sent.
  auto chosen = std::make_shared<std::optional<MediaSendRequest>>();
  // Left empty when the source does not allow adding, which tells the preview that there is
  // nothing to call for more.
  MediaSendPreviewController::AddMore addMore;
  if (mayAddMore)
    addMore = [self]() -> QCoro::Task<QList<MediaSendItem>> {
      if (!self) co_return {};
      co_return co_await self->pickMoreImages();
    };
  const QString recipient = peerName();
  auto route = std::make_unique<Route>(RouteSettings{}, [items, addMore, recipient, chosen](Route& r) -> QWidget* {
    auto* page = new MediaSendPreviewScreen(items, addMore, recipient);
    QObject::connect(&page->controller(), &MediaSendPreviewController::finished, page,
                     [&r, chosen](const std::optional<MediaSendRequest>& request) {
                       *chosen = request;
                       // The request is stored before the pop, since popping ends the wait on
                       // `pushRoute` and `chosen` is read right after it.
                       if (Navigator* n = r.navigator()) n->pop();
                     });
    return page;
  });
  route->setTypeName(QStringLiteral("MediaSendPreviewScreen"));
  co_await nav->pushRoute(std::move(route));
  if (self && *chosen && self->m_attachments) co_await self->m_attachments->sendRequest(**chosen);
}

// Finds the sender's name in the inbox, trying first and last name, then `displayName`, then the
// word for "someone". A sender with no inbox entry goes straight to that last word.
void ChatThreadSession::showVoiceAlert(const QString& sender) {
  if (!m_inbox) return;
  std::optional<QVariantMap> entry;
  for (const QVariant& v : m_inbox->conversations())
    if (sessionField(v.toMap(), "userId") == sender) entry = v.toMap();
  QString name = entry ? (sessionField(*entry, "firstName") + QLatin1Char(' ') + sessionField(*entry, "lastName")).trimmed() : QString();
  if (name.isEmpty() && entry) name = sessionField(*entry, "displayName");
  if (name.isEmpty()) name = sessionTexts().text(tx::msgSenderSomeone);
  // For a sender not in the inbox a small entry with just the id and name is made, so the action
  // can still open the chat.
  const QVariantMap open = entry.value_or(QVariantMap{{QStringLiteral("userId"), sender}, {QStringLiteral("displayName"), name}});
  MessageOptions options;
  options.duration = Millis(3000);
  // The action may be tapped after the inbox is gone, so it holds the inbox weakly and does not
  // depend on this session.
  const QPointer<MessagesHomeController> inbox(m_inbox);
  options.action = SnackBarAction{QStringLiteral("View"), [inbox, open] {
                                    if (inbox) inbox->openChat(open);
                                  }};
  MessageService::show(name + QStringLiteral("\n🎤 ") + sessionTexts().text(tx::msgVoiceMessage), options);
}
