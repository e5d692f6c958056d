#pragma once

// The people who can see the user's location, as one list view: each row
// an icon tile, the name, the precision with the time left, and a revoke
// button at the end. It is as tall as its rows (the page scrolls).

#include "core/services/location/location_share_api.h"

#include <QAbstractListModel>
#include <QListView>

class LocationConsumerModel final : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { subtitleRole = Qt::UserRole + 1, consumerIdRole };
  struct Row {
    QString consumerId;
    QString title;
    QString subtitle;
  };
  using QAbstractListModel::QAbstractListModel;
  void setRows(QList<Row> rows);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
  QList<Row> m_rows;
};

class LocationConsumerList final : public QListView {
  Q_OBJECT
public:
  static constexpr int rowHeight = 62;
  explicit LocationConsumerList(QWidget* parent = nullptr);

  void setConsumers(const QList<LocationShareConsumer>& consumers);
  LocationConsumerModel* rows() const { return m_model; }
  // Where row `row`'s revoke button sits, in the viewport.
  QRect revokeRect(int row) const;
  QSize sizeHint() const override;

Q_SIGNALS:
  void revokeRequested(const QString& consumerId);

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Delete, Return or Space on the current row revokes it, as its button does.
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

private:
  LocationConsumerModel* m_model;
};
