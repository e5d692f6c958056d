#pragma once

// What the composer of an open direct conversation sends, and its modes.
// A text takes the first road that fits: an edit of an earlier message, the
// conversation with oneself (stored only), or the outbox, which sends it
// over the LAN while the app runs local-only and over the direct-message hub
// otherwise. Every new message has its row in the thread before anything is
// invoked, so a hub echo that overtakes the invocation's answer still finds
// it. Also the typing signals towards the open peer and scheduling a text
// for later.
//
// Belongs to the screen that hosts the composer; it works for the account it
// was made in and forgets everything when that account's session ends.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "features/messages/data/typing_throttle.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class OpenThreadRows;

class DmSendController : public QObject {
  Q_OBJECT
public:
  struct Ports {
    std::function<void(const QString& text)> showMessage;  // the app's snack bar
    std::function<bool()> localOnly;                       // the call manager holds LAN signalling
    // Sends over the LAN and answers the row's client id; throws when refused
    // (the outbox's LAN road, which sends every LAN text).
    std::function<QCoro::Task<QString>(QString clientMsgId, QString text, QString to)> lanSend;
  };

  explicit DmSendController(QString userId, QObject* parent = nullptr);
  ~DmSendController() override;

  // Unset ports keep the app's own.
  void setPorts(Ports ports);

  // The conversation on screen and its rows (null: none open). Leaving a
  // conversation tells its peer that typing stopped and ends both modes.
  void openConversation(const QString& peerUserId, OpenThreadRows* rows);
  void closeConversation();
  std::optional<QString> openPeer() const { return m_peer; }
  QString userId() const { return m_userId; }

  // --- the composer
  QString text() const { return m_text; }
  void setText(const QString& text);
  bool hasText() const { return !m_text.trimmed().isEmpty(); }
  void focusLost();

  // Sends the composer's text by its road; the composer is emptied first,
  // so a second send may start while this one waits.
  QCoro::Task<> send();
  // Schedules the composer's text for `whenLocal`; the composer is emptied
  // only when the server took it.
  QCoro::Task<bool> schedule(QDateTime whenLocal);
  // A failed or queued row: the outbox tries it once more.
  void retry(const QVariantMap& row);

  // --- reply and edit
  std::optional<QVariantMap> replyTo() const { return m_replyTo; }
  // {"id", "from", "body", "type"}, or null for a row the server has not confirmed.
  QVariant replyReference() const;
  void startReply(const QVariantMap& row);
  void cancelReply();
  bool isEditing() const { return m_editingId.has_value(); }
  QString editingOriginalText() const { return m_editingOriginal; }
  void startEdit(const QVariantMap& row);
  void cancelEdit();

  static constexpr Millis typingIdleTimeout = TypingThrottle::idleTimeout;

Q_SIGNALS:
  // The text, the reply or the edit changed.
  void composerChanged();
  void focusRequested();
  // A row of ours was shown for `peerUserId`: its inbox entry moves up.
  void conversationTouched(const QString& peerUserId, const QString& lastMessage, const QDateTime& at);

private:
  QCoro::Task<> editRoad(QString messageId, QString text);
  // Hands the text and its row to the outbox, shows the row and flushes.
  QCoro::Task<> enqueue(QString peer, QString text, QVariant reply, QVariantMap row, QString kind);
  QVariantMap newRow(const QString& peer, const QString& text, const QVariant& reply) const;
  QString nextLocalId();
  void showRow(const QString& peer, const QVariantMap& row);
  void onOutboxEvent(const QString& clientMsgId, const QString& toUserId, const QString& status);
  void onOutboxRefused(const QString& clientMsgId, const QString& toUserId, const QString& kind, const QString& reason);
  void setStatus(const QString& peer, const QString& localId, const QString& status);
  bool isOpen(const QString& peer) const { return m_peer && *m_peer == peer && m_rows; }

  void emitTyping(TypingThrottle::Signal signal, const QString& peer);
  void stopTyping(const QString& peer);
  void armTypingIdle();
  void show(const QString& text) const;
  bool localOnly() const;

  QString m_userId;
  SessionGuard m_session;
  Ports m_ports;
  std::optional<QString> m_peer;
  OpenThreadRows* m_rows = nullptr;
  QString m_text;
  std::optional<QVariantMap> m_replyTo;
  std::optional<QString> m_editingId;
  QString m_editingOriginal;
  qint64 m_lastLocalMs = 0;
  QSet<QString> m_told;  // texts whose refusal the snack bar reported
  TypingThrottle m_typing;
  ClockTimer m_typingIdle;
};
