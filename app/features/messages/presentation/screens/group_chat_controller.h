#pragma once

// The state of one open group conversation and everything done to it: the
// latest 50 messages merged with what the direct-message hub delivers while
// the screen is open, the roster's system lines, the typing line, the
// composer (text, reply, edit, mentions, round video notes), the message
// actions (react, pin, star, copy, forward, delete, info) and the app bar's
// call and info. Every change shows at once and asks the server after; a
// refusal, thrown or answered, puts the row back unless a newer change of
// the same row came since. No widgets: the screen renders it.
//
// Belongs to its screen; the hub stays connected when it goes.

#include "features/messages/data/group_message.h"
#include "features/messages/data/group_mentions.h"
#include "features/messages/data/group_system_events.h"
#include "features/messages/data/group_typing_tracker.h"
#include "features/messages/data/message_menu_rules.h"
#include "features/messages/data/typing_throttle.h"
#include "features/messages/presentation/widgets/group_forward_sheet.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class QWidget;

// One row of the timeline: a message or a roster line.
struct GroupTimelineEntry {
  std::optional<GroupMessage> message;
  std::optional<GroupSystemEvent> event;
  QDateTime at() const { return message ? message->createdDate : event->at; }
};

class GroupChatController : public QObject {
  Q_OBJECT
public:
  static constexpr Millis typingRefresh{1000};
  static constexpr Millis highlightFor{1400};
  static constexpr int historyTake = 50;

  // What lies outside the conversation; each has a default that reaches the
  // real app (navigator, call manager, clipboard, snack bars).
  struct Ports {
    std::function<void(const QString& text)> showMessage;
    std::function<void(const QString& text)> copyToClipboard;
    // The recorded round note's file, or nothing.
    std::function<QCoro::Task<std::optional<QString>>()> recordVideoNote;
    // The group info page: the group it ends with, or nothing (left or deleted).
    std::function<QCoro::Task<std::optional<GroupChat>>(GroupChat group)> openInfo;
    std::function<QCoro::Task<std::optional<QString>>(QStringList callees, QVariantMap roomInfo, bool video)>
        startGroupCall;
  };

  explicit GroupChatController(GroupChat group, QObject* parent = nullptr);
  ~GroupChatController() override;

  void setPorts(Ports ports);
  // Where dialogs and sheets open (the screen); none: the active window.
  void setContext(QWidget* context) { m_context = context; }

  // Sign-in data, the open mark, the badge, the hub handlers, the stars and
  // the history; completes once the history is in (or failed).
  QCoro::Task<> start();
  // Takes the handlers off and clears the open mark; the hub stays up.
  void close();
  bool isLive() const { return m_live; }
  // The server's latest messages, newest first, merged into the rows.
  void applyHistory(QList<GroupMessage> newestFirst);

  // --- state
  const GroupChat& group() const { return m_group; }
  const QList<GroupMessage>& rows() const { return m_rows; }
  const QSet<QString>& knownIds() const { return m_known; }
  const QSet<QString>& pendingIds() const { return m_pending; }
  const QSet<QString>& starredIds() const { return m_starred; }
  const QList<GroupSystemEvent>& systemEvents() const { return m_events; }
  const QString& myUserId() const { return m_me; }
  // Where an own message is on its way: shown at once, sent once the
  // server took it; someone else's message has none.
  enum class SendState { none, sending, sent };
  SendState sendStateOf(const GroupMessage& message) const;
  bool isLoading() const { return m_loading; }
  // An edit on its way; texts never wait for the composer, only for each other.
  bool isSending() const { return m_sending; }
  // Texts taken from the composer that have not reached the server yet,
  // the one on its way included.
  int textsOnTheirWay() const { return int(m_queue.size()) + (m_draining ? 1 : 0); }
  bool isVideoNoteBusy() const { return m_videoBusy; }
  const std::optional<GroupMessage>& replyTarget() const { return m_replyTarget; }
  const std::optional<GroupMessage>& editTarget() const { return m_editTarget; }
  const QStringList& typingNames() const { return m_typingNames; }
  const QList<GroupMentionCandidate>& mentionSuggestions() const { return m_suggestions; }
  const QString& highlightedId() const { return m_highlighted; }
  // The oldest text sent over the hub whose echo has not come yet.
  QString lastHubText() const { return m_awaitingEcho.isEmpty() ? QString() : m_awaitingEcho.first().second; }
  const QString& composerText() const { return m_text; }
  int composerCaret() const { return m_caret; }

  // Messages and roster lines, oldest first.
  QList<GroupTimelineEntry> timeline() const;
  // The pinned message written last; none without one.
  std::optional<GroupMessage> pinnedMessage() const;
  QString memberLabel(const QString& userId) const;
  QString previewOf(const GroupMessage& message) const;
  QString typingLine() const;
  QList<GroupMentionCandidate> mentionCandidates() const;
  bool isMine(const GroupMessage& message) const { return !m_me.isEmpty() && message.from == m_me; }
  bool mentionsMe(const GroupMessage& message) const;
  std::optional<GroupMessage> rowById(const QString& id) const;

  // --- the hub's events, as the hub client hands them over
  void onGroupMessage(const QJsonObject& payload);
  void onGroupDeleted(const QJsonObject& payload);
  void onGroupUpdated(const QJsonObject& payload);
  void onGroupMemberRemoved(const QJsonObject& payload);
  void onGroupTyping(const QJsonObject& payload);
  void onGroupError(const QJsonObject& payload);

  // --- the composer
  // Every change of the composer's text and caret (the selection's anchor).
  void composerChanged(const QString& text, int caret);
  QCoro::Task<> send();
  void pickMention(const GroupMentionCandidate& candidate);
  void startReply(const GroupMessage& message);
  void cancelReply();
  void startEdit(const GroupMessage& message);
  void cancelEdit();
  QCoro::Task<> recordAndSendVideoNote();

  // --- the message actions
  QList<MessageMenuAction> menuActionsFor(const GroupMessage& message) const;
  // Whether the menu offers the quick reactions (a message stored on the server).
  static bool offersReactions(const GroupMessage& message);
  QCoro::Task<> handleMenuAction(GroupMessage message, MessageMenuAction action);
  QCoro::Task<> toggleReaction(GroupMessage message, QString emoji);
  // The emoji sheet, then the reaction.
  QCoro::Task<> pickMoreReactions(GroupMessage message);
  QCoro::Task<> setPinned(GroupMessage message, bool pin);
  QCoro::Task<> toggleStar(GroupMessage message);
  void copy(const GroupMessage& message, bool whole);
  QCoro::Task<> forward(GroupMessage message);
  QCoro::Task<> confirmDelete(GroupMessage message);
  QCoro::Task<> deleteMessage(GroupMessage message, bool forEveryone);
  QCoro::Task<> showMessageInfo(GroupMessage message);
  // The info sheet's rows: label and value.
  QList<std::pair<QString, QString>> infoRows(const GroupMessage& message) const;
  QCoro::Task<> startGroupCall(bool video);
  QCoro::Task<> openInfo();
  // Highlights the message for a moment; nothing for an id not in the rows.
  bool jumpTo(const QString& messageId);

  static QString timeText(const QDateTime& at);  // "MMM d, yyyy • HH:mm", local

Q_SIGNALS:
  void changed();
  void rowsChanged();
  void scrollToBottomRequested();
  void scrollToMessageRequested(const QString& id);
  // The controller set the composer's text (cleared, refilled, a mention, an edit).
  void composerTextSet(const QString& text, int caret);
  void focusComposerRequested();
  void closeRequested();

private:
  void registerHandlers();
  QCoro::Task<> loadHistory();
  QCoro::Task<> hydrateStars();
  void addSystemEvents(const QList<GroupSystemEvent>& events);
  void refreshTypingLine();
  void replaceMessage(const GroupMessage& message);
  void appendRow(const GroupMessage& message);
  void setComposer(const QString& text, int caret);
  void emitTyping(TypingThrottle::Signal signal);
  void show(const QString& text);
  // Marks an optimistic change of row `id`; a later failure restores only
  // while this is still its newest change.
  quint64 noteChange(const QString& id);
  bool isNewestChange(const QString& id, quint64 change) const;
  QCoro::Task<> commitEdit();
  struct QueuedText {
    QString text;
    std::optional<QString> replyId;
    QString pendingId;
  };
  // Sends the queued texts one after the other, in the order typed.
  QCoro::Task<> drainQueue();
  QCoro::Task<> sendOverHub(QueuedText item);
  QCoro::Task<> sendOverRest(QString text, std::optional<QString> replyId, QString pendingId);
  // A text that did not go: its row leaves and its words come back to an empty composer.
  void takeBack(const QString& pendingId, const QString& text);
  // The text's row while it is on its way; its id.
  QString addPendingText(const QString& text, const std::optional<GroupMessage>& replyTo);
  void dropPending(const QString& id);
  QDateTime now() const;
  const AppLocalizations& texts() const;

  GroupChat m_group;
  QList<GroupMessage> m_rows;
  QSet<QString> m_known;
  QSet<QString> m_pending;
  QString m_me;
  bool m_loading = true;
  bool m_sending = false;
  bool m_videoBusy = false;
  std::optional<GroupMessage> m_replyTarget;
  std::optional<GroupMessage> m_editTarget;
  QSet<QString> m_starred;
  QList<GroupSystemEvent> m_events;
  QSet<QString> m_eventIds;
  GroupTypingTracker m_typing;
  TypingThrottle m_throttle;
  ClockTimer m_typingTimer;
  QStringList m_typingNames;
  QList<GroupMentionCandidate> m_suggestions;
  QString m_highlighted;
  ClockTimer m_highlightTimer;
  // Texts sent over the hub whose own echo has not come yet, oldest first:
  // pending row id and text.
  QList<QPair<QString, QString>> m_awaitingEcho;
  QList<QueuedText> m_queue;
  bool m_draining = false;
  // Pending rows the server has taken.
  QSet<QString> m_accepted;
  QString m_text;
  int m_caret = 0;
  QHash<QString, quint64> m_changes;
  quint64 m_changeCounter = 0;
  Ports m_ports;
  QPointer<QWidget> m_context;
  bool m_live = true;
  bool m_handlersOn = false;
};
