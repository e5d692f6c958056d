#pragma once

// The access ledger as one list that paints only the rows in view: each
// row is the subject with its effect pill, the action and resource, the
// time and the reason.

#include "features/sharing/access/access_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>

class AuditLedgerModel final : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { entryRole = Qt::UserRole + 1 };
  explicit AuditLedgerModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  void setEntries(const QList<AuditEntry>& entries);
  const QList<AuditEntry>& entries() const { return m_entries; }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
  QVariant data(const QModelIndex& index, int role) const override;

private:
  QList<AuditEntry> m_entries;
};

class AuditLedgerView final : public QListView {
  Q_OBJECT
public:
  explicit AuditLedgerView(QWidget* parent = nullptr);
  AuditLedgerModel* ledger() const { return m_model; }
  // The second line of a row: the action (or "—") and the resource label.
  static QString actionLine(const AuditEntry& entry);
  static constexpr int rowHeight = 92;

private:
  AuditLedgerModel* m_model = nullptr;
};
