#pragma once

// "/dashboard/access-audit": for administrators, the access-decision ledger
// with its filters and the permission simulator; for anyone else a panel
// that leads back to sharing.

#include <QWidget>

#include <qcoro/qcorotask.h>

class AccessAuditController;
class AuditLedgerView;
class QScrollArea;

class AccessAuditScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  // `resolveNow` false: the page shows what the controller is given (benches, shots).
  explicit AccessAuditScreen(bool resolveNow = true, QWidget* parent = nullptr);
  AccessAuditController* controller() const { return m_controller; }
  void render();
  // The ledger's entries while some are shown.
  AuditLedgerView* ledger() const { return m_ledger; }
  QCoro::Task<> pickDate(bool from);

private:
  QWidget* adminsOnly();
  QWidget* content();
  QWidget* cardHeader(const QString& title, const QString& subtitle);
  QWidget* ledgerCard();
  QWidget* dateField(bool from);
  QWidget* simulatorCard();

  AccessAuditController* m_controller = nullptr;
  QScrollArea* m_scroll = nullptr;
  AuditLedgerView* m_ledger = nullptr;
};
