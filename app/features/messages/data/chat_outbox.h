#pragma once

// Direct texts written while the direct-message hub was down, sent oldest
// first once it is up. Rows live in the outbox table of the local message
// database and survive a restart; when that store fails, an in-memory queue
// carries on for the rest of the run.
//
// Belongs to the account's session, and sends only that account's rows:
// each row goes out over a connection started for its "userId", checked
// before every row, and a retry armed for one account dies with its session.
//
// No text is lost or sent twice: a row is marked in flight ("sending")
// before its invocation. A row found in flight (a crash, or a drop before
// the hub answered) is first settled against the server's copy of the
// conversation: an own message with the same body and reply target since
// the row was written means it arrived; otherwise it is sent. When that copy
// cannot be read, the row waits.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class ChatOutbox : public QObject {
  Q_OBJECT
public:
  static constexpr int maxAttempts = 5;

  explicit ChatOutbox(AccountSession::Key key);
  ~ChatOutbox() override;
  static ChatOutbox& instance();

  // "obx-", epoch milliseconds, "-" and a random number.
  static QString newClientMsgId();

  // Stores the text and announces it "queued"; the caller flushes after
  // showing its optimistic row.
  QCoro::Task<QString> enqueueText(QString body, QString myUserId, std::optional<QString> replyToMessageId,
                                   QString toUserId);
  // Sends the account's pending rows. A call during a pass makes the pass
  // run once more when it ends.
  QCoro::Task<> flush(std::optional<QString> myUserId = std::nullopt);
  // One more attempt for a failed row.
  QCoro::Task<> retry(QString clientMsgId, QString myUserId);
  // Takes back a row that has not gone out. False when there is no such row
  // or it is in flight: its invocation may have reached the hub.
  QCoro::Task<bool> cancel(QString clientMsgId, QString myUserId);
  // Client id → "failed" or "queued" for the user's rows to that peer.
  QCoro::Task<QHash<QString, QString>> statesForThread(QString myUserId, QString peerUserId);

  bool retryArmed() const { return m_retryArmed; }
  bool storeFailed() const { return m_storeFailed; }

signals:
  // "queued", "sent" or "failed".
  void sendStatusChanged(const QString& clientMsgId, const QString& toUserId, const QString& sendStatus);

private:
  enum class Settled { delivered, notDelivered, unknown };

  QString sessionUserId() const { return m_session->userId(); }
  QCoro::Task<> runPass(QString userId);
  QCoro::Task<Settled> settle(QVariantMap row);
  QCoro::Task<> finishSent(QString clientMsgId, QString userId, QString peer);
  bool connectedFor(const QString& userId) const;
  void scheduleRetry(int attempts);

  QCoro::Task<> enqueueRow(QVariantMap row);
  QCoro::Task<QVariantList> rows(QString userId);
  QCoro::Task<> setRowState(QString clientMsgId, QString state);
  QCoro::Task<> removeRow(QString clientMsgId);
  QCoro::Task<int> markAttempt(QString clientMsgId);
  void noteStoreFailure(const QString& what);

  AccountSession* m_session;  // the owner; its user may be adopted after this is made
  QString m_lastUserId;
  bool m_flushing = false;
  bool m_flushAgain = false;
  ClockTimer m_retryTimer;
  bool m_retryArmed = false;
  int m_unsettledPasses = 0;
  QHash<QString, QVariantMap> m_memoryRows;
  QSet<QString> m_cancelled;  // taken back while a pass held them
  bool m_storeFailed = false;
  bool m_storeFailureNoted = false;
};
