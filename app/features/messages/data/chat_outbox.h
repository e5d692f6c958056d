#pragma once

// Every text the user sends, on its way: to a peer over the direct-message
// hub ("text"), to a group over the same hub ("group") or to a peer on the
// LAN ("lan"). A text is written, with the optimistic row the thread shows
// for it, before anything goes on the wire, and leaves only when the hub or
// the peer answered; texts of one road go out in the order written (whatever
// the clock said meanwhile). Rows live in the outbox table of the local
// message database and survive a restart; when
// that store fails, an in-memory queue carries on for the rest of the run.
//
// Belongs to the account's session, and sends only that account's rows:
// each row goes out over a connection started for its "userId", checked
// before every row, and a retry armed for one account dies with its session.
//
// No text is lost or sent twice. A row is marked in flight ("sending")
// before its invocation; one whose answer never came (a crash, a drop, a
// timeout) is settled before it is sent again: the server's copy of the
// conversation after the last server time this client saw there is read,
// and its own messages with the row's body and reply target are counted
// against the texts the server already took (the sent ledger) and the rows
// in flight, so two identical texts stay two and no client clock is
// trusted. A LAN text is sent again as it is: the peer drops a copy it has.

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DMSSignalRService;

class ChatOutbox : public QObject {
  Q_OBJECT
public:
  static constexpr int maxAttempts = 5;
  static constexpr const char* hubKind = "text";
  static constexpr const char* groupKind = "group";
  static constexpr const char* lanKind = "lan";

  struct Ports {
    // Sends a LAN text and completes once the peer took it; throws when it did not.
    std::function<QCoro::Task<QString>(QString clientMsgId, QString text, QString to)> lanSend;
  };

  explicit ChatOutbox(AccountSession::Key key);
  ~ChatOutbox() override;
  static ChatOutbox& instance();

  // Unset ports keep the app's own.
  void setPorts(Ports ports);

  // "obx-", epoch milliseconds, "-" and a random number.
  static QString newClientMsgId();

  // Stores the text, with `message` as its optimistic row in the local
  // database when given (its "localId" becomes the client id), and
  // announces it "queued"; the caller flushes after showing the row.
  QCoro::Task<QString> enqueueText(QString body, QString myUserId, std::optional<QString> replyToMessageId,
                                   QString toUserId, QVariantMap message = QVariantMap(), QString kind = QString::fromLatin1(hubKind));
  // Sends the account's pending rows. A call during a pass makes the pass
  // run once more when it ends.
  QCoro::Task<> flush(std::optional<QString> myUserId = std::nullopt);
  // One more attempt for a failed row.
  QCoro::Task<> retry(QString clientMsgId, QString myUserId);
  // Takes back a row that has not gone out. False when there is no such row
  // or it is in flight: its invocation may have reached the hub (the row
  // then goes if it comes back unsent).
  QCoro::Task<bool> cancel(QString clientMsgId, QString myUserId);
  // Client id → "failed" or "queued" for the user's rows to that peer.
  QCoro::Task<QHash<QString, QString>> statesForThread(QString myUserId, QString peerUserId);

  bool retryArmed() const { return m_retryArmed; }
  bool storeFailed() const { return m_storeFailed; }

signals:
  // "queued", "sent" or "failed".
  void sendStatusChanged(const QString& clientMsgId, const QString& toUserId, const QString& sendStatus);
  // The hub or the peer turned a send down (not a lost connection); the row
  // waits for its next attempt, or failed after the last.
  void sendRefused(const QString& clientMsgId, const QString& toUserId, const QString& kind, const QString& reason);

private:
  enum class Outcome { taken, unknown, notConnected, refused };
  // What the server's copy said of the rows in flight: client id → delivered.
  using Verdicts = std::optional<QHash<QString, bool>>;
  struct Sent {
    Outcome outcome = Outcome::taken;
    QString reason;
  };

  QString sessionUserId() const { return m_session->userId(); }
  QCoro::Task<> runPass(QString userId);
  QCoro::Task<Sent> sendOnRoad(QVariantMap row);
  QCoro::Task<Verdicts> settle(QString userId, QString kind, QString peer);
  QCoro::Task<std::optional<qint64>> anchorFor(QString userId, QString kind, QString peer);
  // The server wrote one of this account's texts at `serverAt`.
  QCoro::Task<> noteOwnMessage(QString kind, QString peer, QString body, QString reply, std::optional<qint64> serverAt);
  QCoro::Task<> finishSent(QString clientMsgId, QString userId, QString peer, QString kind);
  bool roadUp(const QString& kind, const QString& userId) const;
  bool connectedFor(const QString& userId) const;
  void listenToHub(DMSSignalRService& dms);
  // The pause before the `attempts`-th retry: 2 s doubling to a minute.
  static Millis backoff(int attempts);
  void armRetry(Millis delay);

  QCoro::Task<> enqueueRow(QVariantMap row, QVariantMap message);
  QCoro::Task<QVariantList> rows(QString userId);
  QCoro::Task<> setRowState(QString clientMsgId, QString state);
  QCoro::Task<> putOnWire(QString clientMsgId);
  QCoro::Task<> removeRow(QString clientMsgId);
  QCoro::Task<int> markAttempt(QString clientMsgId);
  QCoro::Task<QVariantList> ledger(QString userId, QString kind, QString peer);
  QCoro::Task<std::optional<qint64>> storedAnchor(QString userId, QString kind, QString peer);
  QCoro::Task<> commit(QString userId, QString kind, QString peer, QStringList delivered, QStringList resend,
                       QStringList ledgerSeen, std::optional<qint64> anchor);
  QCoro::Task<> markSent(QString clientMsgId, QString userId, bool keepMessage, bool toLedger);
  void noteStoreFailure(const QString& what);

  AccountSession* m_session;  // the owner; its user may be adopted after this is made
  Ports m_ports;
  QString m_lastUserId;
  bool m_flushing = false;
  bool m_flushAgain = false;
  ClockTimer m_retryTimer;
  bool m_retryArmed = false;
  int m_unsettledPasses = 0;
  // Client id → when a row whose answer timed out may be settled (epoch ms).
  QHash<QString, qint64> m_settleNotBefore;
  // Ledger and anchors are read, judged and written under this, so an echo
  // and a settling pass never judge the same rows apart.
  AsyncMutex m_judging;
  QSet<QString> m_cancelled;  // taken back while a pass held them
  QSet<QString> m_echoed;     // finished by their echo while their invocation ran
  QSet<QString> m_dropWhenBack;  // taken back while in flight
  QHash<QString, QVariantMap> m_memoryRows;
  QHash<QString, QVariantMap> m_memoryLedger;
  QHash<QString, qint64> m_memoryAnchors;
  qint64 m_memoryWireSeq = 0;
  qint64 m_memoryWrites = 0;
  bool m_storeFailed = false;
  bool m_storeFailureNoted = false;
};
HALVIX_ACCOUNT_SERVICE(ChatOutbox)
