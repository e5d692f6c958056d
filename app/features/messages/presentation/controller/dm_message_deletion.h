#pragma once

// Deleting messages of the open direct conversation, for this user or for
// both sides, and picking several rows to delete or star together.
//
// A message the server knows goes by REST with the hub behind it, and leaves
// the thread once the server confirmed it. A text the server does not know
// yet leaves at once: a queued one is taken back from the outbox, one already
// handed to the hub is deleted on the server when its echo arrives. A voice
// note or attachment still going out cannot be caught that way, so it is
// refused until it has gone ("still sending"); a failed one simply goes.
//
// Belongs to the screen; works for the account it was made in.

#include "core/app_root/account_session.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class OpenThreadRows;

class DmMessageDeletion : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 echoWindowMs = 10000;

  struct Ports {
    std::function<void(const QString& text)> showMessage;  // the app's snack bar
    // Stars one row on this device and the server.
    std::function<QCoro::Task<>(QVariantMap row)> star;
    std::function<bool(const QString& starId)> isStarred;
  };

  explicit DmMessageDeletion(QString userId, QObject* parent = nullptr);
  ~DmMessageDeletion() override;
  void setPorts(Ports ports);

  void openConversation(const QString& peerUserId, OpenThreadRows* rows);
  void closeConversation();

  // How the server knows the row: "messageId", else "id", unless it is a
  // client id; empty when the server does not know it yet.
  static QString deleteId(const QVariantMap& row);

  QCoro::Task<> deleteMessage(QVariantMap row, bool forEveryone);
  // The echo of an own text: a deletion asked for before it is carried out.
  void onTextEcho(const QString& to, const QString& body, const QDateTime& at, const QString& messageId);
  int pendingDeleteCount() const { return static_cast<int>(m_pending.size()); }

  // --- selection
  bool selectionMode() const { return m_selectionMode; }
  const QSet<QString>& selectedKeys() const { return m_selected; }
  void enterSelection(const QVariantMap& row);
  // Never turns selection on; unticking the last row turns it off.
  void toggleSelection(const QVariantMap& row);
  void exitSelection();
  // Newest first, as the thread shows them.
  QVariantList selectedRows() const;
  // Whether every selected row is this user's: only then "for everyone" is offered.
  bool selectionAllMine() const;
  // Deletes the selected rows one after the other, then ends selection.
  QCoro::Task<> deleteSelected(bool forEveryone);
  // Stars the rows not starred yet and tells how many were selected.
  QCoro::Task<> starSelected();

Q_SIGNALS:
  void selectionChanged();
  // A row of that conversation left the thread and the database.
  void removed(const QString& peerUserId, const QString& id);

private:
  struct Pending {
    QString key;
    QString to;
    QString body;
    QDateTime at;
    bool forEveryone = false;
  };
  QCoro::Task<> deleteOnServer(QString messageId, bool forEveryone, bool quiet, QString peer, QString localId);
  void removeRow(const QString& peer, const QString& id);
  void queuePending(const QVariantMap& row, bool forEveryone);
  void show(const QString& text) const;

  QString m_userId;
  SessionGuard m_session;
  Ports m_ports;
  std::optional<QString> m_peer;
  OpenThreadRows* m_rows = nullptr;
  QList<Pending> m_pending;
  bool m_selectionMode = false;
  QSet<QString> m_selected;
};
