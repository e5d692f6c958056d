#pragma once

// A layout that places its items in rows and wraps to a new row when the
// width runs out (chips, swatches).

#include <QLayout>
#include <QList>

class HalvixFlowLayout : public QLayout {
public:
  HalvixFlowLayout(int hSpacing, int vSpacing, QWidget* parent = nullptr);
  ~HalvixFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

private:
  int doLayout(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> m_items;
  int m_hSpacing;
  int m_vSpacing;
};
