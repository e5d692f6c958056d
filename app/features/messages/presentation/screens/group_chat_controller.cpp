/*
 * Runs one open group chat: it holds the message rows, system events, composer state and stars,
 * and tells the page through signals when to redraw. start() reads the user's id, hooks the hub
 * events and loads the history; close() undoes the hooks and sets m_live to false. Sends, edits,
 * reactions, pins and deletes change the rows first and ask the server afterwards, then confirm or
 * undo the change. The chat can close while such a coroutine waits, which is why so many of them
 * check a QPointer to the controller together with m_live after a co_await.
 */
#include "features/messages/presentation/screens/group_chat_controller.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/connections/connections_api.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/chat_view_service.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/utils/clock_text.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/person_display_name.h"
#include "features/messages/data/attachment_upload_service.h"
#include "features/messages/data/dm_reactions.h"
#include "features/messages/data/forward_payload.h"
#include "features/messages/data/group_chat_api.h"
#include "features/messages/data/group_mention_badges.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_text_markup.h"
#include "features/messages/data/starred_messages_api.h"
#include "features/messages/presentation/screens/group_call_names.h"
#include "features/messages/presentation/screens/video_note_recorder_screen.h"
#include "features/messages/presentation/widgets/group_chat_panels.h"
#include "features/messages/presentation/widgets/group_mention_suggestions.h"
#include "features/messages/presentation/widgets/message_context_menu.h"
#include "l10n/keys/common.h"
#include "l10n/keys/group.h"
#include "l10n/keys/msg.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Reads a payload field as text whatever scalar it came as, so ids compare equal whether the
// server sent the number 42 or the string. 17 significant digits keep a double exact and still
// print 42 without a fraction. A missing key, null, object or array gives an empty string, which
// the handlers treat as no value.
QString groupChatText(const QJsonObject& map, const char* key) {
  const QJsonValue v = map.value(QLatin1String(key));
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// Local rows carry ids such as pending-text-3 until the server's copy takes their place, and the
// prefix tells the two apart. m_known, the menu, the reactions and the send state rely on it, so a
// new kind of local row needs the same prefix.
bool isStoredOnServer(const GroupMessage& m) { return !m.id.isEmpty() && !m.id.startsWith(QLatin1String("pending-")); }

QString errorText(const std::exception& e) {
  const QString text = QString::fromUtf8(e.what()).trimmed();
  return text;
}

}  // namespace

GroupChatController::GroupChatController(GroupChat group, QObject* parent) : QObject(parent), m_group(std::move(group)) {
  // The ports start out with the real services, so the controller works without setPorts().
  m_ports.showMessage = [](const QString& text) { MessageService::show(text); };
  m_ports.copyToClipboard = [](const QString& text) {
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(text);
  };
  const QPointer<GroupChatController> self(this);
  // This port and the info port read self before their first co_await and use their own locals
  // afterwards. Keep it that way: the captures live in the closure inside m_ports, which goes away
  // with the controller while the opened page may still be waiting.
  m_ports.recordVideoNote = [self]() -> QCoro::Task<std::optional<QString>> {
    QPointer<Navigator> nav(self && self->m_context ? Navigator::of(self->m_context) : nullptr);
    if (!nav) co_return std::nullopt;
    const QString name = VideoNoteRecorderScreen::routeName();
    const QVariant take = co_await nav->push(name);
    const QString path = take.toString();
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
  };
  m_ports.openInfo = [self](GroupChat group) -> QCoro::Task<std::optional<GroupChat>> {
    QPointer<Navigator> nav(self && self->m_context ? Navigator::of(self->m_context) : nullptr);
    // With no navigator the group comes back as given, so openInfo() takes it as an answer and
    // does not go on to reload or close the chat.
    if (!nav) co_return std::optional<GroupChat>(group);
    RouteTarget target;
    target.screen = QStringLiteral("GroupInfoScreen");
    target.settings = RouteSettings{QStringLiteral("/dashboard/messages/group/info"), QVariant()};
    target.input = QVariant(group.toMap());
    std::unique_ptr<Route> route = AppRoutes::build(target);
    const QVariant answer = co_await nav->pushRoute(std::move(route));
    const QJsonObject map = answer.toJsonObject();
    // An empty map means the page brought back no group; openInfo() then asks the server whether
    // the group still loads.
    if (map.isEmpty()) co_return std::nullopt;
    co_return GroupChat::fromMap(map);
  };
  m_ports.startGroupCall = [](QStringList callees, QVariantMap info, bool video) {
    return CallManager::instance().groups().startGroupCall(std::move(callees), std::move(info), video);
  };
}

GroupChatController::~GroupChatController() { close(); }

// Replaces only the ports that are set in the argument, so a caller can swap a single one and keep
// the present ones for the rest.
void GroupChatController::setPorts(Ports ports) {
  if (ports.showMessage) m_ports.showMessage = std::move(ports.showMessage);
  if (ports.copyToClipboard) m_ports.copyToClipboard = std::move(ports.copyToClipboard);
  if (ports.recordVideoNote) m_ports.recordVideoNote = std::move(ports.recordVideoNote);
  if (ports.openInfo) m_ports.openInfo = std::move(ports.openInfo);
  if (ports.startGroupCall) m_ports.startGroupCall = std::move(ports.startGroupCall);
}

const AppLocalizations& GroupChatController::texts() const { return AppLocalizationScope::instance().current(); }
QDateTime GroupChatController::now() const { return Clock::instance().nowUtc(); }

void GroupChatController::show(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
}

// --- opening and closing

QCoro::Task<> GroupChatController::start() {
  const QPointer<GroupChatController> self(this);
  // The id has to be known before the rest: hydrateStars() returns at once on an empty m_me, and
  // the handlers compare senders and members with it. Without a stored user id it stays empty, and
  // the history is still asked for.
  const AuthSession session = co_await AuthStorage::read();
  if (!self || !m_live) co_return;
  m_me = session.userId.value_or(QString());
  // A call from or with the members shows them by these names.
  rememberGroupMemberNames(m_group);
  ChatViewService::instance().setActiveConversation(true, m_group.id);
  GroupMentionBadges& badges = GroupMentionBadges::instance();
  badges.load();
  badges.clear(m_group.id);
  // The handlers go on before the connection and the history are asked for. A message that arrives
  // while the history is loading lands in m_rows and is merged by applyHistory(); hooked later, it
  // could be missed.
  registerHandlers();
  fireAndForget(DMSSignalRService::instance().connect(), QStringLiteral("group_chat.connect"));
  fireAndForget(hydrateStars(), QStringLiteral("group_chat.stars"));
  Q_EMIT changed();
  co_await loadHistory();
}

void GroupChatController::registerHandlers() {
  DMSSignalRService& hub = DMSSignalRService::instance();
  const QPointer<GroupChatController> self(this);
  // Wraps a member function as a hub handler that drops events once the chat is closed. The
  // controller is passed as the owner, the same key close() uses to take the handlers off, so an
  // event bound here must be added to the list there too.
  const auto bind = [&](const char* event, void (GroupChatController::*handler)(const QJsonObject&)) {
    hub.addGroupHandler(QString::fromLatin1(event), this, [self, handler](const QJsonObject& payload) {
      if (self && self->m_live) (self->*handler)(payload);
    });
  };
  bind("GroupMessageReceived", &GroupChatController::onGroupMessage);
  bind("GroupMessageDeleted", &GroupChatController::onGroupDeleted);
  bind("GroupUpdated", &GroupChatController::onGroupUpdated);
  bind("GroupMemberAdded", &GroupChatController::onGroupUpdated);
  bind("GroupMemberRemoved", &GroupChatController::onGroupMemberRemoved);
  // Stored like the others; the hub client delivers no typing events of groups.
  bind("GroupTyping", &GroupChatController::onGroupTyping);
  bind("GroupError", &GroupChatController::onGroupError);
  m_handlersOn = true;
}

// Takes effect once: after an explicit close the destructor calls it again and finds m_live false.
// The flag falls first, so a coroutine that resumes later sees a closed chat. If start() did not
// get as far as the handlers, the hub and the active conversation are left alone.
void GroupChatController::close() {
  if (!m_live) return;
  m_live = false;
  if (m_handlersOn) {
    m_handlersOn = false;
    // The hub and view services are looked up only while an account session exists, since the chat
    // can be torn down after its session has ended.
    if (AccountSession::currentIfAny()) {
      DMSSignalRService& hub = DMSSignalRService::instance();
      for (const char* event : {"GroupMessageReceived", "GroupMessageDeleted", "GroupUpdated", "GroupMemberAdded",
                                "GroupMemberRemoved", "GroupTyping", "GroupError"})
        hub.removeGroupHandler(QString::fromLatin1(event), this);
      ChatViewService::instance().setActiveConversation(false);
    }
  }
  emitTyping(m_throttle.stop());
  m_typingTimer.cancel();
  m_highlightTimer.cancel();
}

QCoro::Task<> GroupChatController::loadHistory() {
  const QPointer<GroupChatController> self(this);
  const QString groupId = m_group.id;
  try {
    QList<GroupMessage> history = co_await GroupChatApi::history(groupId);
    if (!self || !m_live) co_return;
    applyHistory(std::move(history));
  } catch (const std::exception&) {
    if (!self || !m_live) co_return;
    // A failed load ends the loading state without a message and keeps whatever rows live events
    // brought in.
    m_loading = false;
    Q_EMIT rowsChanged();
    Q_EMIT changed();
  }
}

void GroupChatController::applyHistory(QList<GroupMessage> newestFirst) {
  // The history comes newest first while the rows run oldest first. Turning it round before the
  // stable sort matters for messages with the same createdDate, which keep the order they have
  // here.
  std::reverse(newestFirst.begin(), newestFirst.end());
  // What arrived while the history was on its way stays: the server's copy
  // of a message wins, the rest joins in time order.
  QList<GroupMessage> merged;
  QSet<QString> ids;
  for (const GroupMessage& m : std::as_const(newestFirst))
    if (!ids.contains(m.id)) {
      ids.insert(m.id);
      merged.append(m);
    }
  // With history m1, m2, m3 and live rows m3, m4, the first loop takes the server's m1 to m3 and
  // this one adds m4 alone. Rows still being sent have local ids and so come through as well.
  for (const GroupMessage& m : std::as_const(m_rows))
    if (!ids.contains(m.id)) {
      ids.insert(m.id);
      merged.append(m);
    }
  std::stable_sort(merged.begin(), merged.end(),
                   [](const GroupMessage& a, const GroupMessage& b) { return a.createdDate < b.createdDate; });
  m_rows = std::move(merged);
  // Built anew from the merged rows without the local ids, so that a hub event for a loaded
  // message is treated as an update and not as a new row.
  m_known.clear();
  for (const GroupMessage& m : std::as_const(m_rows))
    if (isStoredOnServer(m)) m_known.insert(m.id);
  m_loading = false;
  Q_EMIT rowsChanged();
  Q_EMIT changed();
  Q_EMIT scrollToBottomRequested();
}

QCoro::Task<> GroupChatController::hydrateStars() {
  if (m_me.isEmpty()) co_return;
  const QPointer<GroupChatController> self(this);
  const QString me = m_me;
  try {
    const QSet<QString> ids = co_await ChatLocalDb::getStarredMessageIds(me);
    if (!self || !m_live || ids.isEmpty()) co_return;
    // United rather than assigned, so a star set while the database was being read is kept.
    m_starred.unite(ids);
    Q_EMIT rowsChanged();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[GroupChat] stars unreadable:" << e.what();
  }
}

// --- hub events

void GroupChatController::onGroupMessage(const QJsonObject& payload) {
  const GroupMessage m = GroupMessage::fromMap(payload);
  if (m.id.isEmpty() || m.groupId.isEmpty() || m.groupId != m_group.id) return;
  // The first sight of an id adds a row; a later event with the same id is a newer copy and
  // replaces the row in place, without scrolling. sendOverRest() and the video note enter their
  // ids in m_known too, so a hub copy that follows does not show up twice.
  if (!m_known.contains(m.id)) {
    m_known.insert(m.id);
    if (isMine(m) && !m_awaitingEcho.isEmpty()) {
      // The text's own echo takes the place of its row on the way: the
      // oldest one with these words, else the oldest (the server may have
      // trimmed them).
      qsizetype at = 0;
      // With hi and ok waiting in that order, an echo of ok stops at index 1 and removes the
      // second row. An echo whose text matches neither leaves the index at 0 and takes hi.
      for (qsizetype i = 0; i < m_awaitingEcho.size(); ++i)
        if (m_awaitingEcho.at(i).second == m.text) {
          at = i;
          break;
        }
      dropPending(m_awaitingEcho.takeAt(at).first);
    }
    appendRow(m);
    Q_EMIT scrollToBottomRequested();
    return;
  }
  replaceMessage(m);
}

void GroupChatController::onGroupDeleted(const QJsonObject& payload) {
  const QString id = groupChatText(payload, "id");
  if (groupChatText(payload, "groupId") != m_group.id || m_group.id.isEmpty() || id.isEmpty()) return;
  m_rows.removeIf([&](const GroupMessage& m) { return m.id == id; });
  m_known.remove(id);
  Q_EMIT rowsChanged();
  Q_EMIT changed();
}

void GroupChatController::onGroupUpdated(const QJsonObject& payload) {
  GroupChat updated = GroupChat::fromMap(payload);
  if (updated.id.isEmpty() || updated.id != m_group.id) return;
  // An event without the reader's role keeps the one known.
  if (!payload.contains(QLatin1String("myRole")) && !payload.contains(QLatin1String("MyRole"))) {
    // The old role is the starting value, and the reader's entry in the new member list overrides
    // it. An event that lists the reader with another role thus changes it, while one that leaves
    // the reader out does not.
    updated.myRole = m_group.myRole;
    for (const GroupChatMember& member : std::as_const(updated.members))
      if (!m_me.isEmpty() && member.userId == m_me) updated.myRole = member.role;
  }
  const QDateTime at = now();
  // The differences are taken while m_group is still the old group; once it is replaced below,
  // there is nothing left to compare with and no join, departure or rename could be found.
  // keepKnownNames() needs the old group for the same reason.
  QList<GroupSystemEvent> events = diffGroupJoins(updated, at, m_group);
  events += diffGroupDepartures(updated, at, m_group);
  if (const auto renamed = groupRenameEvent(updated, at, m_group)) events.append(*renamed);
  updated.keepKnownNames(m_group);
  m_group = std::move(updated);
  addSystemEvents(events);
  Q_EMIT changed();
}

void GroupChatController::onGroupMemberRemoved(const QJsonObject& payload) {
  if (m_group.id.isEmpty() || groupChatText(payload, "groupId") != m_group.id) return;
  const QString userId = groupChatText(payload, "userId");
  if (userId.isEmpty()) return;
  // The label is looked up before the member is removed, because memberLabel() finds the name in
  // m_group.members.
  const QString label = memberLabel(userId);
  // The time is read with milliseconds first, then without. A missing or unreadable value falls
  // back to the clock, so the event still has a place in the timeline.
  QDateTime at = QDateTime::fromString(groupChatText(payload, "at"), Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(groupChatText(payload, "at"), Qt::ISODate);
  if (!at.isValid()) at = now();
  addSystemEvents({groupMemberRemovedEvent(at, groupChatText(payload, "by"), m_group.id, label, userId)});
  m_group.members.removeIf([&](const GroupChatMember& member) { return member.userId == userId; });
  Q_EMIT changed();
}

void GroupChatController::onGroupTyping(const QJsonObject& payload) {
  if (m_group.id.isEmpty() || groupChatText(payload, "groupId") != m_group.id) return;
  QString typist = groupChatText(payload, "userId");
  if (typist.isEmpty()) typist = groupChatText(payload, "from");
  if (typist.isEmpty() || typist == m_me) return;
  // Either key is accepted, with isTyping taking precedence. A value that is not a boolean, or
  // none at all, counts as having stopped.
  const QJsonValue flag =
      payload.contains(QLatin1String("isTyping")) ? payload.value(QLatin1String("isTyping")) : payload.value(QLatin1String("typing"));
  const bool typing = flag.isBool() && flag.toBool();
  m_typing.apply(typing, memberLabel(typist), now(), typist);
  refreshTypingLine();
}

// Asks for the names active now, announces a change only if they differ, and sets a new timer
// while somebody is left. The repeat lets a name drop out by time when no stop event comes; an
// empty list ends the cycle.
void GroupChatController::refreshTypingLine() {
  const QStringList names = m_typing.activeNames(now());
  if (names != m_typingNames && m_live) {
    m_typingNames = names;
    Q_EMIT changed();
  }
  m_typingTimer.cancel();
  if (!names.isEmpty() && m_live)
    m_typingTimer = Clock::instance().startTimer(typingRefresh, false, this, [this] { refreshTypingLine(); });
}

void GroupChatController::onGroupError(const QJsonObject& payload) {
  const QString groupId = groupChatText(payload, "groupId");
  // An error without a group id is taken as meant for this chat; one naming another group is
  // ignored.
  if (!groupId.isEmpty() && groupId != m_group.id) return;
  const QString error = groupChatText(payload, "error").trimmed();
  show(error.isEmpty() ? texts().text(tx::msgGroupSendFailed) : error);
  // No message id is read from the payload, so the oldest text still waiting for its echo counts
  // as the refused one and goes back into the composer.
  if (!m_awaitingEcho.isEmpty()) {
    const QPair<QString, QString> refused = m_awaitingEcho.takeFirst();
    takeBack(refused.first, refused.second);
    Q_EMIT rowsChanged();
    Q_EMIT changed();
  }
}

void GroupChatController::addSystemEvents(const QList<GroupSystemEvent>& events) {
  bool added = false;
  for (const GroupSystemEvent& e : events) {
    // GroupUpdated and GroupMemberAdded share one handler and may report the same thing. A repeat
    // under an id already seen adds no second line and causes no redraw.
    if (e.id.isEmpty() || m_eventIds.contains(e.id)) continue;
    m_eventIds.insert(e.id);
    m_events.append(e);
    added = true;
  }
  if (added) Q_EMIT rowsChanged();
}

// --- derived

QList<GroupTimelineEntry> GroupChatController::timeline() const {
  // Rebuilt on each call from the two lists. Messages go in first and the sort is stable, so at
  // the same time stamp a message stands before a system event.
  QList<GroupTimelineEntry> out;
  out.reserve(m_rows.size() + m_events.size());
  for (const GroupMessage& m : m_rows) out.append(GroupTimelineEntry{m, std::nullopt});
  for (const GroupSystemEvent& e : m_events) out.append(GroupTimelineEntry{std::nullopt, e});
  std::stable_sort(out.begin(), out.end(),
                   [](const GroupTimelineEntry& a, const GroupTimelineEntry& b) { return a.at() < b.at(); });
  return out;
}

std::optional<GroupMessage> GroupChatController::pinnedMessage() const {
  // The newest by the message's own date wins, not the one pinned last: with a Monday message
  // pinned today and a Tuesday message pinned yesterday, Tuesday's is returned. On equal dates the
  // earlier row stays.
  std::optional<GroupMessage> best;
  for (const GroupMessage& m : m_rows)
    if (m.isPinned && (!best || m.createdDate > best->createdDate)) best = m;
  return best;
}

QString GroupChatController::memberLabel(const QString& userId) const {
  const AppLocalizations& t = texts();
  if (userId.isEmpty()) return t.text(tx::msgUserFallback);
  if (userId == m_me) return t.text(tx::msgSenderYou);
  // The name from the member list is one input to the resolver. For someone no longer in the group
  // it stays unset, and the resolver has the id and the fallback text to work from.
  std::optional<QString> connectionName;
  for (const GroupChatMember& member : m_group.members)
    if (member.userId == userId) {
      connectionName = member.label();
      break;
    }
  return resolvePersonDisplayName(t.text(tx::msgUserFallback), userId, std::nullopt, connectionName);
}

QString GroupChatController::previewOf(const GroupMessage& message) const {
  // As a direct message's preview: the words without their markup.
  const QString text = stripMessageMarkup(message.text).trimmed();
  // Falls through from the words to the attachment's file name, then to a general attachment text.
  // Text made of markup alone is empty after stripping and goes the same way.
  if (!text.isEmpty()) return text;
  if (!message.attachment) return texts().text(tx::msgMessageFallback);
  const QString name = message.attachment->fileName.trimmed();
  return name.isEmpty() ? texts().text(tx::groupChatAttachmentPreview) : name;
}

QString GroupChatController::typingLine() const {
  const AppLocalizations& t = texts();
  // Up to two people are named; from three on the line is given the count alone.
  switch (m_typingNames.size()) {
    case 0: return {};
    case 1: return t.text(tx::groupChatTypingOne, m_typingNames[0]);
    case 2: return t.text(tx::groupChatTypingTwo, m_typingNames[0], m_typingNames[1]);
    default: return t.text(tx::groupChatTypingMany, int(m_typingNames.size()));
  }
}

QList<GroupMentionCandidate> GroupChatController::mentionCandidates() const {
  return groupMentionCandidates(texts(), m_group.members);
}

bool GroupChatController::mentionsMe(const GroupMessage& message) const {
  return !isMine(message) && groupTextMentionsMe(message.text, mentionCandidates(), m_me);
}

std::optional<GroupMessage> GroupChatController::rowById(const QString& id) const {
  for (const GroupMessage& m : m_rows)
    if (m.id == id) return m;
  return std::nullopt;
}

// Works for loaded rows only and returns false otherwise, so the caller can tell that nothing will
// scroll. The highlight is a passing state: the timer clears it after highlightFor and redraws the
// rows.
bool GroupChatController::jumpTo(const QString& messageId) {
  if (messageId.isEmpty() || !rowById(messageId)) return false;
  Q_EMIT scrollToMessageRequested(messageId);
  m_highlighted = messageId;
  Q_EMIT rowsChanged();
  m_highlightTimer = Clock::instance().startTimer(highlightFor, false, this, [this] {
    m_highlighted.clear();
    Q_EMIT rowsChanged();
  });
  return true;
}

QString GroupChatController::timeText(const QDateTime& at) {
  return ClockText::monthDayTime(at, true, QStringLiteral(" • "));
}

// --- rows

void GroupChatController::appendRow(const GroupMessage& message) {
  m_rows.append(message);
  Q_EMIT rowsChanged();
  Q_EMIT changed();
}

// Puts a newer copy into the existing row and keeps its place. If no row has the id, nothing
// happens and no signal is sent, so a late answer passed here does not bring a removed message
// back.
void GroupChatController::replaceMessage(const GroupMessage& message) {
  for (GroupMessage& row : m_rows)
    if (row.id == message.id) {
      row = message;
      Q_EMIT rowsChanged();
      Q_EMIT changed();
      return;
    }
}

// Numbers an optimistic change to a message, so that its late answer can be checked with
// isNewestChange(). Say a reaction gets 7 and a pin on the same message 8: when the reaction's
// request fails, the map holds 8, and the failed one leaves the row alone. Edits, reactions, pins
// and deletes share this numbering.
quint64 GroupChatController::noteChange(const QString& id) {
  const quint64 change = ++m_changeCounter;
  m_changes.insert(id, change);
  return change;
}

bool GroupChatController::isNewestChange(const QString& id, quint64 change) const {
  return m_changes.value(id) == change;
}

// --- composer

void GroupChatController::setComposer(const QString& text, int caret) {
  // Sets the text from the controller's side and reports it through composerTextSet. Typing comes
  // in through composerChanged(), which does not send that signal, so the user's own input does
  // not bounce back. The caret is kept between 0 and the text's length.
  m_text = text;
  m_caret = std::clamp(caret, 0, int(text.size()));
  Q_EMIT composerTextSet(m_text, m_caret);
}

void GroupChatController::emitTyping(TypingThrottle::Signal) {
  // Groups have no typing signal on the hub: nothing is sent.
}

void GroupChatController::composerChanged(const QString& text, int caret) {
  m_text = text;
  m_caret = std::clamp(caret, 0, int(text.size()));
  emitTyping(m_throttle.onTextChanged(!text.trimmed().isEmpty(), now()));
  // Without a mention query at the caret the match list is empty, which also takes down
  // suggestions shown before.
  const std::optional<QString> query = groupMentionQuery(m_text, m_caret);
  const QList<GroupMentionCandidate> matches =
      query ? groupMentionMatches(*query, mentionCandidates()) : QList<GroupMentionCandidate>{};
  const bool differs = matches.size() != m_suggestions.size() ||
                       (!matches.isEmpty() && matches.first().userId != m_suggestions.first().userId);
  if (differs) {
    m_suggestions = matches;
    Q_EMIT changed();
  }
}

void GroupChatController::pickMention(const GroupMentionCandidate& candidate) {
  const std::optional<GroupMentionInsertion> inserted = applyGroupMention(m_text, m_caret, candidate.name);
  if (!inserted) return;
  setComposer(inserted->text, inserted->caret);
  m_suggestions.clear();
  Q_EMIT changed();
  Q_EMIT focusComposerRequested();
}

// Reply and edit exclude each other: starting one clears the other's target, so send() has a
// single meaning at a time. A message without an id cannot be referred to and is refused.
void GroupChatController::startReply(const GroupMessage& message) {
  if (message.id.isEmpty()) return;
  m_editTarget.reset();
  m_replyTarget = message;
  Q_EMIT changed();
  Q_EMIT focusComposerRequested();
}

void GroupChatController::cancelReply() {
  if (!m_replyTarget) return;
  m_replyTarget.reset();
  Q_EMIT changed();
}

void GroupChatController::startEdit(const GroupMessage& message) {
  if (message.id.isEmpty() || message.text.trimmed().isEmpty()) return;
  m_replyTarget.reset();
  m_editTarget = message;
  setComposer(message.text, int(message.text.size()));
  Q_EMIT changed();
  Q_EMIT focusComposerRequested();
}

void GroupChatController::cancelEdit() {
  if (!m_editTarget) return;
  m_editTarget.reset();
  setComposer(QString(), 0);
  Q_EMIT changed();
}

QCoro::Task<> GroupChatController::send() {
  // While an edit is open, sending commits it. A new text instead gets a local row, joins m_queue
  // and leaves the composer before anything is awaited.
  if (m_editTarget) {
    co_await commitEdit();
    co_return;
  }
  const QString text = m_text.trimmed();
  if (text.isEmpty() || !m_live) co_return;
  // Taken from the composer at once: whatever is typed next is a message
  // of its own, sent after this one.
  const std::optional<QString> replyId =
      m_replyTarget ? std::optional<QString>(m_replyTarget->id) : std::optional<QString>();
  // The id goes to the server with the text; the whole message is kept for the quote shown in the
  // local row.
  const std::optional<GroupMessage> replyTo = m_replyTarget;
  m_replyTarget.reset();
  m_suggestions.clear();
  const QString pendingId = addPendingText(text, replyTo);
  m_queue.append(QueuedText{text, replyId, pendingId});
  Q_EMIT changed();
  Q_EMIT scrollToBottomRequested();
  setComposer(QString(), 0);
  emitTyping(m_throttle.stop());
  // The text in flight, if any, takes this one with it when it is done.
  if (m_draining) co_return;
  co_await drainQueue();
}

// Sends the queued texts one after another, so that they go out in the order they were typed.
// m_draining is set before the first co_await, which makes a send() in the meantime just queue its
// text. The way is chosen for each text anew: over the hub while it is connected, else over REST.
QCoro::Task<> GroupChatController::drainQueue() {
  const QPointer<GroupChatController> self(this);
  m_draining = true;
  while (!m_queue.isEmpty()) {
    const QueuedText next = m_queue.takeFirst();
    // Taken back meanwhile (the screen closed, the row went).
    if (!m_pending.contains(next.pendingId)) continue;
    if (DMSSignalRService::instance().connected())
      co_await sendOverHub(next);
    else
      co_await sendOverRest(next.text, next.replyId, next.pendingId);
    if (!self || !m_live) co_return;
  }
  m_draining = false;
  Q_EMIT changed();
}

QCoro::Task<> GroupChatController::sendOverHub(QueuedText item) {
  const QPointer<GroupChatController> self(this);
  // Entered before the call, because the echo can arrive before sendGroupMessage() returns, and
  // onGroupMessage() needs the entry to find the local row.
  m_awaitingEcho.append({item.pendingId, item.text});
  try {
    const QString groupId = m_group.id;
    const std::optional<QString> reply = item.replyId.value_or(QString());
    const QString body = item.text;
    co_await DMSSignalRService::instance().sendGroupMessage(groupId, body, reply);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_chat.send"));
    if (!self || !m_live) co_return;
    // The entry goes with the failed text, or a later echo of the user's own could be matched to a
    // row that no longer exists.
    m_awaitingEcho.removeIf([&](const QPair<QString, QString>& e) { return e.first == item.pendingId; });
    takeBack(item.pendingId, item.text);
    Q_EMIT rowsChanged();
    Q_EMIT changed();
    co_return;
  }
  if (!self || !m_live) co_return;
  // Taken by the server; its echo, when it comes, replaces the row.
  if (m_pending.contains(item.pendingId)) {
    // If the echo came first, the row has already left m_pending and nothing is marked. Otherwise
    // m_accepted makes sendStateOf() report the local row as sent while it waits for its echo.
    m_accepted.insert(item.pendingId);
    Q_EMIT rowsChanged();
  }
  Q_EMIT changed();
}

// Undoes a local row and hands its words back to the composer. If hi fails and "and you" was typed
// since, the field holds hi, a line break and "and you", with the caret at the end. The row goes
// without a signal, so the callers send rowsChanged themselves.
void GroupChatController::takeBack(const QString& pendingId, const QString& text) {
  dropPending(pendingId);
  // Nothing typed is lost: a text typed meanwhile stays, after the one that failed.
  const QString typed = m_text.trimmed();
  const QString back = typed.isEmpty() ? text : text + QLatin1Char('\n') + m_text;
  setComposer(back, int(back.size()));
  show(texts().text(tx::msgGroupSendFailed));
}

QString GroupChatController::addPendingText(const QString& text, const std::optional<GroupMessage>& replyTo) {
  GroupMessage local;
  // The counter keeps these ids distinct from one another, and the word text keeps them apart from
  // video notes, whose ids are the prefix and a time in milliseconds.
  local.id = QStringLiteral("pending-text-%1").arg(++m_changeCounter);
  local.groupId = m_group.id;
  local.from = m_me;
  local.text = text;
  local.createdDate = now();
  if (replyTo) local.reply = GroupReply{replyTo->id, replyTo->from, replyTo->text, replyTo->kind};
  m_pending.insert(local.id);
  appendRow(local);
  return local.id;
}

// Removes the row and both of its marks but sends no signal; the caller has to redraw, often after
// putting the server's row in its place.
void GroupChatController::dropPending(const QString& id) {
  m_rows.removeIf([&](const GroupMessage& m) { return m.id == id; });
  m_pending.remove(id);
  m_accepted.remove(id);
}

// Messages of others have no state. An own message is sent once it has a server id or the hub call
// went through, and counts as sending until then, which includes a video note still being
// uploaded.
GroupChatController::SendState GroupChatController::sendStateOf(const GroupMessage& message) const {
  if (!isMine(message)) return SendState::none;
  if (isStoredOnServer(message) || m_accepted.contains(message.id)) return SendState::sent;
  return SendState::sending;
}

// Unlike the hub call, this one returns the stored message, so the local row can be swapped
// straight away without m_awaitingEcho. An answer without a message is handled as a failure.
QCoro::Task<> GroupChatController::sendOverRest(QString text, std::optional<QString> replyId, QString pendingId) {
  const QPointer<GroupChatController> self(this);
  std::optional<GroupMessage> sent;
  bool failed = false;
  try {
    GroupSendOptions options;
    options.text = text;
    options.replyToMessageId = replyId;
    const QString groupId = m_group.id;
    sent = co_await GroupChatApi::sendMessage(groupId, std::move(options));
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_chat.send"));
    failed = true;
  }
  if (!self || !m_live) co_return;
  if (failed || !sent) {
    takeBack(pendingId, text);
    Q_EMIT rowsChanged();
    Q_EMIT changed();
    co_return;
  }
  // The server's row takes the place of the one on its way.
  dropPending(pendingId);
  // The hub may have delivered the same message while the request was open. Its id is then already
  // in m_known, and the removal of the local row is all that is left to redraw.
  if (!m_known.contains(sent->id)) {
    m_known.insert(sent->id);
    appendRow(*sent);
    Q_EMIT scrollToBottomRequested();
  } else {
    Q_EMIT rowsChanged();
  }
  Q_EMIT changed();
}

QCoro::Task<> GroupChatController::commitEdit() {
  if (!m_editTarget) co_return;
  const GroupMessage original = *m_editTarget;
  const QString text = m_text.trimmed();
  // Clearing the field does not delete the message: empty or unchanged text ends the edit without
  // a request.
  if (text.isEmpty() || text == original.text) {
    cancelEdit();
    co_return;
  }
  m_editTarget.reset();
  m_sending = true;
  setComposer(QString(), 0);
  GroupMessage::Changes changes;
  changes.text = text;
  changes.isEdited = true;
  // The row as it stands now is the base, since a reaction or pin may have changed it after the
  // edit began, and the copy taken then would bring back old values. It is also what a failed edit
  // is set back to.
  const GroupMessage current = rowById(original.id).value_or(original);
  replaceMessage(current.copyWith(changes));
  const quint64 change = noteChange(original.id);
  Q_EMIT changed();

  const QPointer<GroupChatController> self(this);
  std::optional<GroupMessage> answer;
  try {
    const QString groupId = m_group.id;
    const QString messageId = original.id;
    answer = co_await GroupChatApi::editMessage(groupId, messageId, text);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_chat.edit"));
  }
  if (!self || !m_live) co_return;
  m_sending = false;
  if (answer) {
    // The answer or the undo is applied only if no newer local change to this message was made
    // while the request ran; otherwise the later change settles the row.
    if (isNewestChange(original.id, change)) replaceMessage(*answer);
  } else if (isNewestChange(original.id, change)) {
    replaceMessage(current);
    show(texts().text(tx::groupChatEditUnavailable));
  }
  Q_EMIT changed();
}

QCoro::Task<> GroupChatController::recordAndSendVideoNote() {
  if (m_videoBusy || !m_live || !m_ports.recordVideoNote) co_return;
  const QPointer<GroupChatController> self(this);
  const std::optional<QString> file = co_await m_ports.recordVideoNote();
  // A closed chat or a recorder that brought back no file ends here, before a row is shown.
  if (!self || !m_live || !file || file->isEmpty()) co_return;
  const qint64 ms = now().toMSecsSinceEpoch();
  const QString fileName = QStringLiteral("video-note-%1.mp4").arg(ms);
  const QFileInfo info(*file);
  const qint64 size = info.exists() ? info.size() : 0;
  const QString pendingId = QStringLiteral("pending-%1").arg(ms);

  GroupMessage local;
  local.id = pendingId;
  local.groupId = m_group.id;
  local.from = m_me;
  local.kind = MessageKind::attachment;
  ChatAttachment attachment;
  attachment.fileName = fileName;
  attachment.mimeType = QStringLiteral("video/mp4");
  attachment.sizeBytes = size;
  attachment.kind = ChatAttachmentKind::video;
  // The local row points at the recorded file, as there is no uploaded copy yet. The path is taken
  // out of the map before the message is sent, since it means nothing on another computer.
  attachment.localPath = *file;
  attachment.attachmentType = QStringLiteral("videoNote");
  local.attachment = attachment;
  local.createdDate = now();

  m_videoBusy = true;
  m_pending.insert(pendingId);
  appendRow(local);
  Q_EMIT scrollToBottomRequested();

  std::optional<GroupMessage> sent;
  QString failure;
  bool failed = false;
  // Two steps share one try: the file is uploaded, then a group message refers to the result. An
  // exception from either ends in the same catch, and its text becomes part of the notice shown to
  // the user.
  try {
    AttachmentUpload upload;
    upload.localPath = *file;
    upload.fileName = fileName;
    upload.kind = ChatAttachmentKind::video;
    upload.mimeType = QStringLiteral("video/mp4");
    upload.groupId = m_group.id;
    const ChatAttachment uploaded = co_await AttachmentUploadService::upload(std::move(upload));
    QVariantMap map = uploaded.toMap();
    map.insert(QStringLiteral("type"), QStringLiteral("videoNote"));
    map.remove(QStringLiteral("localPath"));
    GroupSendOptions options;
    options.attachment = QJsonObject::fromVariantMap(map);
    const QString groupId = m_group.id;
    sent = co_await GroupChatApi::sendMessage(groupId, std::move(options));
  } catch (const std::exception& e) {
    failed = true;
    failure = errorText(e);
  }
  if (!self || !m_live) co_return;
  m_rows.removeIf([&](const GroupMessage& m) { return m.id == pendingId; });
  m_pending.remove(pendingId);
  m_videoBusy = false;
  if (failed) {
    show(texts().text(tx::msgGroupVideoNoteFailed, failure));
  } else if (sent && !m_known.contains(sent->id)) {
    // Skipped when the hub delivered the note first, as its row is then already there.
    m_known.insert(sent->id);
    m_rows.append(*sent);
  }
  Q_EMIT rowsChanged();
  Q_EMIT changed();
  Q_EMIT scrollToBottomRequested();
}

// --- actions

bool GroupChatController::offersReactions(const GroupMessage& message) { return isStoredOnServer(message); }

// Fills in what the menu builder needs to know, then drops the three actions that
// handleMenuAction() has no work for. The two lists belong together: an action let through here
// needs its own case there.
QList<MessageMenuAction> GroupChatController::menuActionsFor(const GroupMessage& message) const {
  MessageMenuContext context;
  context.isMine = isMine(message);
  context.kind = message.attachment ? MessageKind::attachment : MessageKind::text;
  context.hasText = !message.text.trimmed().isEmpty();
  context.hasAttachment = message.attachment.has_value();
  context.hasLocalCopy = false;
  context.isPinned = message.isPinned;
  context.isStarred = m_starred.contains(message.id);
  context.hasServerId = isStoredOnServer(message);
  context.isDeleted = message.isDeleted;
  QList<MessageMenuAction> actions = buildMessageMenuActions(context);
  actions.removeIf([](MessageMenuAction a) {
    return a == MessageMenuAction::select || a == MessageMenuAction::save || a == MessageMenuAction::deleteLocalCopy;
  });
  return actions;
}

// The message is taken by value because the task can outlast the row it was picked from; several
// branches wait for a dialog or the server.
QCoro::Task<> GroupChatController::handleMenuAction(GroupMessage message, MessageMenuAction action) {
  switch (action) {
    case MessageMenuAction::reply: startReply(message); break;
    case MessageMenuAction::forward: co_await forward(message); break;
    case MessageMenuAction::copy: copy(message, false); break;
    case MessageMenuAction::copyMessage: copy(message, true); break;
    case MessageMenuAction::star:
    case MessageMenuAction::unstar: co_await toggleStar(message); break;
    case MessageMenuAction::pin: co_await setPinned(message, true); break;
    case MessageMenuAction::unpin: co_await setPinned(message, false); break;
    case MessageMenuAction::edit: startEdit(message); break;
    case MessageMenuAction::info: co_await showMessageInfo(message); break;
    case MessageMenuAction::deleteMessage: co_await confirmDelete(message); break;
    case MessageMenuAction::save:
    case MessageMenuAction::deleteLocalCopy:
    case MessageMenuAction::select: break;
  }
}

QCoro::Task<> GroupChatController::toggleReaction(GroupMessage message, QString emoji) {
  if (message.id.isEmpty() || m_me.isEmpty() || emoji.isEmpty()) co_return;
  const GroupMessage current = rowById(message.id).value_or(message);
  // Read from the state before the toggle, this decides whether the server is asked to remove or
  // to add; next already holds the opposite state.
  const bool had = dmHasOwnReaction(current.reactions, m_me, emoji);
  const QVariantList next = dmToggleOwnReaction(current.reactions, m_me, emoji);
  // A 21st emoji is not taken, and nothing is asked of the server.
  if (next == current.reactions) co_return;
  GroupMessage::Changes changes;
  changes.reactions = next;
  replaceMessage(current.copyWith(changes));
  const quint64 change = noteChange(message.id);

  const QPointer<GroupChatController> self(this);
  bool ok = false;
  try {
    const QString groupId = m_group.id;
    const QString messageId = message.id;
    if (had) {
      const bool answered = co_await GroupChatApi::removeReaction(groupId, messageId, emoji);
      ok = answered;
    } else {
      const bool answered = co_await GroupChatApi::addReaction(groupId, messageId, emoji);
      ok = answered;
    }
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_chat.reaction"));
  }
  if (!self || !m_live || ok || !isNewestChange(message.id, change)) co_return;
  // Only the reactions are set back, on the row as it is now, so a new text or pin that came over
  // the hub in the meantime stays.
  if (const auto row = rowById(message.id)) {
    GroupMessage::Changes back;
    back.reactions = current.reactions;
    replaceMessage(row->copyWith(back));
  }
  show(texts().text(tx::groupChatReactionUnavailable));
}

QCoro::Task<> GroupChatController::pickMoreReactions(GroupMessage message) {
  const QPointer<GroupChatController> self(this);
  const std::optional<QString> emoji = co_await ReactionEmojiSheet::show(m_context);
  if (!self || !m_live || !emoji) co_return;
  // This toggles, so picking an emoji the user already gave takes it away again.
  co_await toggleReaction(message, *emoji);
}

// Shows the new pin state at once and asks the server after it. On failure the pin fields are set
// back on the row as it is now, unless a newer local change to the message has been made; that one
// then decides.
QCoro::Task<> GroupChatController::setPinned(GroupMessage message, bool pin) {
  if (message.id.isEmpty()) co_return;
  const GroupMessage current = rowById(message.id).value_or(message);
  GroupMessage::Changes changes;
  changes.isPinned = pin;
  if (pin) changes.pinnedAt = std::optional<QDateTime>(now());
  changes.pinnedByUserId = pin ? m_me : QString();
  replaceMessage(current.copyWith(changes));
  const quint64 change = noteChange(message.id);

  const QPointer<GroupChatController> self(this);
  bool ok = false;
  try {
    const QString groupId = m_group.id;
    const QString messageId = message.id;
    ok = co_await GroupChatApi::setPinned(groupId, messageId, pin);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_chat.pin"));
  }
  if (!self || !m_live || ok || !isNewestChange(message.id, change)) co_return;
  if (const auto row = rowById(message.id)) {
    GroupMessage::Changes back;
    back.isPinned = !pin;
    back.pinnedAt = current.pinnedAt;
    back.pinnedByUserId = current.pinnedByUserId;
    replaceMessage(row->copyWith(back));
  }
  show(texts().text(tx::groupChatPinUnavailable));
}

QCoro::Task<> GroupChatController::toggleStar(GroupMessage message) {
  if (message.id.isEmpty()) co_return;
  // A star is kept in three places: m_starred for the page, the local database and the server. An
  // exception from the last two is logged, and the star on the page stays as the user set it.
  const bool was = m_starred.contains(message.id);
  if (was)
    m_starred.remove(message.id);
  else
    m_starred.insert(message.id);
  Q_EMIT rowsChanged();
  Q_EMIT changed();
  const QString me = m_me;
  const QString messageId = message.id;
  try {
    if (was) {
      co_await ChatLocalDb::unstarMessage(me, messageId);
    } else {
      // The snapshot describes the message without need of the chat: ids, sender, words, kind and
      // a UTC time. Removing a star takes just the user's and the message's id.
      const QVariantMap snapshot{
          {QStringLiteral("id"), message.id},
          {QStringLiteral("groupId"), message.groupId},
          {QStringLiteral("from"), message.from},
          {QStringLiteral("fromName"), message.fromName},
          {QStringLiteral("body"), message.text},
          {QStringLiteral("type"), messageKindName(message.attachment ? MessageKind::attachment : MessageKind::text)},
          {QStringLiteral("createdDate"), message.createdDate.toUTC().toString(Qt::ISODateWithMs)}};
      const QString groupId = m_group.id;
      co_await ChatLocalDb::starMessage(me, messageId, groupId, snapshot);
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[GroupChat] star not stored:" << e.what();
  }
  // A lambda without captures, so its task holds copies of both arguments and does not depend on
  // the controller or on this frame. It is not waited for. From the first co_await on,
  // toggleStar() uses locals alone, which is why it has no check of the controller; a later use of
  // a member would need one.
  const auto remote = [](QString id, bool unstar) -> QCoro::Task<> {
    try {
      if (unstar)
        (void)co_await StarredMessagesApi::unstar(id);
      else
        (void)co_await StarredMessagesApi::star(id);
    } catch (const std::exception& e) {
      qDebug().noquote() << "[GroupChat] star not sent:" << e.what();
    }
  };
  fireAndForget(remote(messageId, was), QStringLiteral("group_chat.star"));
}

// Copies the words alone or, with whole, the words together with sender and time. A message
// without text leaves the clipboard as it is and shows no notice.
void GroupChatController::copy(const GroupMessage& message, bool whole) {
  const QString text = message.text.trimmed();
  if (text.isEmpty()) return;
  QString out = text;
  if (whole) {
    const QString sender = isMine(message) ? texts().text(tx::msgSenderYou) : message.fromName;
    out = formatWholeMessageCopy(text, sender, timeText(message.createdDate));
  }
  if (m_ports.copyToClipboard) m_ports.copyToClipboard(out);
  show(texts().text(tx::msgCopiedToClipboard));
}

QCoro::Task<> GroupChatController::forward(GroupMessage message) {
  const QPointer<GroupChatController> self(this);
  QList<GroupForwardTarget> groups;
  try {
    const QList<GroupChat> mine = co_await GroupChatApi::listMine();
    for (const GroupChat& g : mine)
      if (g.id != m_group.id) groups.append(GroupForwardTarget{true, g.id, g.name});
  } catch (const std::exception&) {
    // Groups that cannot be listed leave the sheet's groups empty; people can still be picked.
  }
  if (!self || !m_live) co_return;
  QList<GroupForwardTarget> people;
  try {
    const QString kind = QStringLiteral("connected");
    const QList<ConnectionListItem> connections = co_await ConnectionsApi::list(kind);
    for (const ConnectionListItem& c : connections) {
      const ConnectionUser& u = c.user;
      // The label is the full name, else the email, else the user id. Trimming removes the blank
      // left over when one of the two names is missing, and leaves nothing when both are.
      QString label = (u.firstName.value_or(QString()) + QLatin1Char(' ') + u.lastName.value_or(QString())).trimmed();
      if (label.isEmpty()) label = u.email && !u.email->isEmpty() ? *u.email : u.userId;
      people.append(GroupForwardTarget{false, u.userId, label});
    }
  } catch (const std::exception&) {
    // Connections that cannot be listed leave the sheet's people empty; groups can still be picked.
  }
  if (!self || !m_live) co_return;
  const std::optional<QList<GroupForwardTarget>> chosen = co_await GroupForwardSheet::show(m_context, groups, people);
  if (!self || !m_live || !chosen || chosen->isEmpty()) co_return;

  std::optional<QVariantMap> attachment;
  if (message.attachment) {
    QVariantMap map = message.attachment->toMap();
    map.remove(QStringLiteral("localPath"));
    attachment = map;
  }
  const QString text = message.text;
  int done = 0;
  // Each target is tried on its own and a failure is logged, so one refused recipient does not
  // stop the rest. Groups go over REST; people go over the hub, an attachment as compact JSON with
  // the text as its caption. With three targets of which one throws, done ends at 2 and the notice
  // gives that number.
  for (const GroupForwardTarget& target : *chosen) {
    try {
      if (target.isGroup) {
        GroupSendOptions options;
        if (!text.isEmpty()) options.text = text;
        if (attachment) options.attachment = QJsonObject::fromVariantMap(*attachment);
        const QString targetId = target.id;
        (void)co_await GroupChatApi::sendMessage(targetId, std::move(options));
      } else if (!attachment) {
        if (!text.trimmed().isEmpty()) {
          const QString peer = target.id;
          const QString body = text;
          co_await DMSSignalRService::instance().sendText(peer, body);
        }
      } else {
        const QString peer = target.id;
        const QString json =
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(*attachment)).toJson(QJsonDocument::Compact));
        const QString caption = text;
        co_await DMSSignalRService::instance().sendAttachment(peer, json, caption);
      }
      ++done;
    } catch (const std::exception& e) {
      qDebug().noquote() << "[GroupChat] forward to" << target.id << "failed:" << e.what();
    }
    // Closing the chat does not stop the loop; it ends early only when the controller itself is
    // gone. The notice after it, by contrast, needs an open chat.
    if (!self) co_return;
  }
  if (!self || !m_live) co_return;
  show(done > 0 ? texts().text(tx::groupChatForwarded, done) : texts().text(tx::groupChatForwardFailed));
}

QCoro::Task<> GroupChatController::confirmDelete(GroupMessage message) {
  // Deleting for everyone is open to the sender and to those who can manage the group. The same
  // condition is applied again to the answer, so the wider scope does not rest on the dialog
  // alone.
  const bool everyone = isMine(message) || m_group.canManage();
  const QPointer<GroupChatController> self(this);
  const std::optional<QString> answer = co_await GroupPanels::askDeleteScope(m_context, everyone);
  if (!self || !m_live || !answer) co_return;
  const bool forEveryone = *answer == QLatin1String("all") && everyone;
  co_await deleteMessage(message, forEveryone);
}

QCoro::Task<> GroupChatController::deleteMessage(GroupMessage message, bool forEveryone) {
  if (message.id.isEmpty()) co_return;
  // Positions are kept for the way back. They are in rising order, so putting the rows back one by
  // one gives each its old index. If the list has shrunk, say to 4 rows with an old index of 5,
  // the row goes to the end.
  QList<std::pair<int, GroupMessage>> removed;
  for (int i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].id == message.id) removed.append({i, m_rows[i]});
  const bool wasKnown = m_known.contains(message.id);
  m_rows.removeIf([&](const GroupMessage& m) { return m.id == message.id; });
  // With the id forgotten, a hub event for this message while the request runs adds it as a new
  // row, which the check after a failure looks for.
  m_known.remove(message.id);
  const quint64 change = noteChange(message.id);
  Q_EMIT rowsChanged();
  Q_EMIT changed();

  const QPointer<GroupChatController> self(this);
  bool ok = false;
  try {
    const QString groupId = m_group.id;
    const QString messageId = message.id;
    ok = co_await GroupChatApi::deleteMessage(groupId, messageId, forEveryone);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_chat.delete"));
  }
  if (!self || !m_live || ok || !isNewestChange(message.id, change)) co_return;
  // Back where it stood, unless the hub brought it back meanwhile.
  if (!rowById(message.id)) {
    for (const auto& [index, row] : removed) m_rows.insert(std::min<qsizetype>(index, m_rows.size()), row);
    if (wasKnown) m_known.insert(message.id);
  }
  Q_EMIT rowsChanged();
  Q_EMIT changed();
  show(texts().text(tx::msgGroupDeleteFailed));
}

// Sender and time are listed for any message; the other rows appear only where they apply, so an
// absent row means not edited, not pinned, not starred or without reactions.
QList<std::pair<QString, QString>> GroupChatController::infoRows(const GroupMessage& message) const {
  const AppLocalizations& t = texts();
  QList<std::pair<QString, QString>> rows;
  rows.append({t.text(tx::groupChatInfoSender), memberLabel(message.from)});
  rows.append({t.text(tx::groupChatInfoSent), timeText(message.createdDate)});
  if (message.isEdited) rows.append({t.text(tx::groupChatInfoEdited), t.text(tx::commonYes)});
  if (message.isPinned) rows.append({t.text(tx::groupChatInfoPinned), memberLabel(message.pinnedByUserId)});
  if (m_starred.contains(message.id)) rows.append({t.text(tx::groupChatInfoStarred), t.text(tx::commonYes)});
  if (!message.reactions.isEmpty()) rows.append({t.text(tx::groupChatInfoReactions), QString::number(message.reactions.size())});
  return rows;
}

QCoro::Task<> GroupChatController::showMessageInfo(GroupMessage message) {
  co_await GroupPanels::showMessageInfo(m_context, infoRows(message));
}

QCoro::Task<> GroupChatController::startGroupCall(bool video) {
  QStringList callees = m_group.memberUserIds();
  // The user is taken out of the list. A group with no other member thus has nobody to ring and
  // gets a notice instead of a call.
  callees.removeAll(m_me);
  if (callees.isEmpty()) {
    show(texts().text(tx::msgGroupNoOtherMembersToCall));
    co_return;
  }
  if (!m_ports.startGroupCall) co_return;
  // Handed over again, as the members may have changed since start().
  rememberGroupMemberNames(m_group);
  const QVariantMap info{{QStringLiteral("roomName"), m_group.name}};
  (void)co_await m_ports.startGroupCall(callees, info, video);
}

QCoro::Task<> GroupChatController::openInfo() {
  if (!m_ports.openInfo) co_return;
  const QPointer<GroupChatController> self(this);
  const GroupChat current = m_group;
  // There are three outcomes: a returned group replaces the shown one, no group leads to a reload
  // from the server, and a reload that brings nothing asks the page to close. Both replacements
  // pass through keepKnownNames() while m_group is still the old group.
  const std::optional<GroupChat> answer = co_await m_ports.openInfo(current);
  if (!self || !m_live) co_return;
  if (answer) {
    GroupChat shown = *answer;
    shown.keepKnownNames(m_group);
    m_group = std::move(shown);
    Q_EMIT changed();
    co_return;
  }
  std::optional<GroupChat> reloaded;
  try {
    const QString groupId = m_group.id;
    reloaded = co_await GroupChatApi::get(groupId);
  } catch (const std::exception&) {
    // A group that no longer loads (gone, or the user left it) closes the chat below.
  }
  if (!self || !m_live) co_return;
  if (!reloaded) {
    Q_EMIT closeRequested();
    co_return;
  }
  GroupChat fresh = *reloaded;
  fresh.keepKnownNames(m_group);
  m_group = std::move(fresh);
  Q_EMIT changed();
}
