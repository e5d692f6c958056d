#pragma once

// The access requests page's state: the five lists read at once, the chosen
// section, and the card actions. A list that fails to load shows as empty
// and is named in `failedLists`; an action's outcome is the backend's, shown
// as a message, and a success reloads everything.

#include "features/sharing/access/access_records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class AccessList { incomingRequests, outgoingRequests, incomingTransfers, outgoingTransfers, emergency };

class AccessRequestsController : public QObject {
  Q_OBJECT
public:
  explicit AccessRequestsController(QObject* parent = nullptr);

  QString tab() const { return m_tab; }
  void setTab(const QString& tab);
  bool loading() const { return m_loading; }
  bool busy() const { return m_busy; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<AccessList>& failedLists() const { return m_failed; }
  const QList<AccessRequest>& incomingRequests() const { return m_incomingRequests; }
  const QList<AccessRequest>& outgoingRequests() const { return m_outgoingRequests; }
  const QList<OwnershipTransfer>& incomingTransfers() const { return m_incomingTransfers; }
  const QList<OwnershipTransfer>& outgoingTransfers() const { return m_outgoingTransfers; }
  const QList<EmergencyGrant>& emergencyGrants() const { return m_emergency; }
  // Pending incoming requests and transfers.
  int inboxCount() const;

  QCoro::Task<> load();
  // Runs one card action; on success shows `success` and reloads.
  QCoro::Task<> run(std::function<QCoro::Task<>()> action, QString success, QString site);

signals:
  void changed();

private:
  QString m_tab = QStringLiteral("inbox");
  bool m_loading = true;
  bool m_busy = false;
  std::optional<QString> m_error;
  QList<AccessList> m_failed;
  QList<AccessRequest> m_incomingRequests;
  QList<AccessRequest> m_outgoingRequests;
  QList<OwnershipTransfer> m_incomingTransfers;
  QList<OwnershipTransfer> m_outgoingTransfers;
  QList<EmergencyGrant> m_emergency;
  int m_generation = 0;
};
