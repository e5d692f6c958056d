#pragma once

// The tenant list as one list view: a model over the tenants and a delegate
// that paints each tenant's card (kind icon, name, state, owner, counts).
// A click on a card is reported as tenantActivated.

#include "features/support_console/data/support_team_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>

class SupportTenantListModel : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  void setTenants(QList<SupportTenantSummary> tenants);
  const QList<SupportTenantSummary>& tenants() const { return m_tenants; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

private:
  QList<SupportTenantSummary> m_tenants;
};

class SupportTenantListView : public QListView {
  Q_OBJECT
public:
  explicit SupportTenantListView(QWidget* parent = nullptr);
  void setTenants(QList<SupportTenantSummary> tenants);
  const QList<SupportTenantSummary>& tenants() const { return m_model->tenants(); }
  // The texts a card shows, for tests and the screen reader.
  QStringList rowTexts(int row) const;

  // As tall as its rows, so the page around it scrolls them with its header.
  void fitToRows();

Q_SIGNALS:
  void tenantActivated(const QString& tenantRootId);

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The page around the list scrolls; the list itself shows every row.
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  SupportTenantListModel* m_model;
};
