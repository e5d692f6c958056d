#pragma once

// A surface the user presses: a tab of a bar, an entry of a drawer, a row
// that opens something. It takes the keyboard (Tab, then Enter or Space),
// tells assistive technology its role, name and state, gets the shared focus
// ring, and with an arrow scope around it moves by arrow keys along its row
// or column. What it shows is its children's or its subclass's to paint.

#include "core/design_system/halvix_accessible.h"

#include <QWidget>

#include <functional>

class HalvixPressable : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  explicit HalvixPressable(QAccessible::Role role = QAccessible::Button, QWidget* parent = nullptr);
  ~HalvixPressable() override;

  void setOnActivate(std::function<void()> onActivate) { m_onActivate = std::move(onActivate); }
  void setRole(QAccessible::Role role) { m_role = role; }
  // The text a reader says; the visible text, or for an icon the action.
  void setName(const QString& name);
  QString name() const { return accessibleName(); }
  void setCheckable(bool checkable) { m_checkable = checkable; }
  void setChecked(bool checked);
  void setSelected(bool selected);
  // A heading that folds what follows it.
  void setExpandable(bool expandable, bool expanded);
  bool isSelected() const { return m_selected; }
  // Which arrow keys walk the row or column this control is part of.
  void setArrowKeys(Qt::Orientation orientation) { m_arrows = orientation; }

  // Enter, Space, a click and the reader's default action end here.
  void activate();

  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override { activate(); }
  bool drawsOwnFocusRing() const override { return false; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  std::function<void()> m_onActivate;
  QAccessible::Role m_role;
  bool m_checkable = false;
  bool m_checked = false;
  bool m_selected = false;
  bool m_expandable = false;
  bool m_expanded = false;
  Qt::Orientation m_arrows = Qt::Vertical;
};
