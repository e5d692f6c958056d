#pragma once

// The lists of the device log screens: one model row per record and a
// painting delegate, so a month of readings (a hundred thousand rows and
// more) scrolls without a widget per row. A row is a state pill, one or more
// lines of text, a muted subtitle and a trailing text; as a card it stands
// in a bordered box, otherwise rows are parted by a divider.

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

enum class DeviceLogTone { none, success, danger, primary, info, warning, muted };

struct DeviceLogRow {
  QString pill;
  DeviceLogTone tone = DeviceLogTone::none;
  QStringList lines;  // the first one is the title
  QString subtitle;
  QString trailing;
  // A bold word in the danger colour after the subtitle ("error").
  QString flag;
  // A card's border takes this colour, softened; none: the plain border.
  DeviceLogTone border = DeviceLogTone::none;
  // A row's own background (a gap in the readings); invalid: none.
  QColor ground;
};

class DeviceLogListModel final : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  void setRows(QList<DeviceLogRow> rows);
  const QList<DeviceLogRow>& rows() const { return m_rows; }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
  // Qt::DisplayRole: the row's texts joined, for accessibility and tests.
  QVariant data(const QModelIndex& index, int role) const override;

private:
  QList<DeviceLogRow> m_rows;
};

class DeviceLogRowDelegate final : public QStyledItemDelegate {
public:
  DeviceLogRowDelegate(const DeviceLogListModel* model, bool cards, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  const DeviceLogListModel* m_model;
  bool m_cards;
};

// A list view over its own model, styled for the theme.
class DeviceLogList final : public QListView {
  Q_OBJECT
public:
  // Rows of one height scroll fastest; `uniform` says they are.
  explicit DeviceLogList(bool cards, bool uniform = true, QWidget* parent = nullptr);
  DeviceLogListModel* rowsModel() const { return m_model; }
  void setRows(QList<DeviceLogRow> rows) { m_model->setRows(std::move(rows)); }

private:
  DeviceLogListModel* m_model;
};
