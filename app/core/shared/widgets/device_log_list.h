#pragma once

// The lists of the device log screens: one model row per record and a
// painting delegate, so a month of readings (a hundred thousand rows and
// more) scrolls without a widget per row. A row is a state pill, one or more
// lines of text, a muted subtitle and a trailing text; as a card it stands
// in a bordered box, otherwise rows are parted by a divider.

#include "core/design_system/widgets/halvix_glyphs.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QHash>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// `text` set apart so it takes the direction of its first letter: a reading
// such as "21.0 °C  48%" or a date keeps its order in a right-to-left line.
QString isolatedText(const QString& text);

enum class DeviceLogTone { none, success, danger, primary, info, warning, muted };

struct DeviceLogRow {
  QString pill;
  DeviceLogTone tone = DeviceLogTone::none;
  // An icon at the leading edge, beside the title, in `glyphTone`.
  std::optional<HalvixGlyph> glyph;
  DeviceLogTone glyphTone = DeviceLogTone::primary;
  QStringList lines;  // the first one is the title
  bool boldTitle = false;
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
  // Rows made when they are shown: `count` of them, row i from `rowAt(i)`.
  void setSource(int count, std::function<DeviceLogRow(int)> rowAt);
  // Every row, made now (for tests and small lists).
  QList<DeviceLogRow> rows() const;
  DeviceLogRow row(int index) const;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_count; }
  // Qt::DisplayRole: the row's texts joined, for accessibility and tests.
  QVariant data(const QModelIndex& index, int role) const override;

private:
  int m_count = 0;
  std::function<DeviceLogRow(int)> m_rowAt;
  // The few rows on screen, kept between paints.
  mutable QHash<int, DeviceLogRow> m_made;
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
