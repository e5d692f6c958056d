#pragma once

// The rows of the shortcuts page: the standard card (a run area and the
// options menu) and the large high-contrast button of accessibility mode.
// Both run on a tap, open the editor on a long press, and hand a drag to
// the list they sit in.

#include "core/design_system/halvix_accessible.h"
#include "core/runtime/clock.h"
#include "features/shortcuts/models/user_shortcut.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;


struct ShortcutTileActions {
  std::function<void()> run;
  std::function<void()> edit;
  std::function<void()> remove;
  // A press that moved: where it is, and where it was let go.
  std::function<void(QPoint global)> dragMoved;
  std::function<void(QPoint global)> dropped;
};

// Tap, long press (half a second) and drag on one area.
class ShortcutPressArea : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  static constexpr Millis longPress{500};
  explicit ShortcutPressArea(QWidget* parent = nullptr);

  void setActions(ShortcutTileActions actions) { m_actions = std::move(actions); }
  void setAccessibleLabel(const QString& label) { m_label = label; }
  bool isPressed() const { return m_pressed; }

  HalvixAccessibleState accessibleState() const override { return {QAccessible::Button, m_label, {}, false, false, m_pressed, false}; }
  void accessibleActivate() override;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void setPressed(bool pressed);

  ShortcutTileActions m_actions;
  QString m_label;
  QPoint m_pressAt;
  bool m_pressed = false;
  bool m_dragging = false;
  bool m_longPressed = false;
  ClockTimer m_longPressTimer;
};

class ShortcutTile : public QWidget {
  Q_OBJECT
public:
  ShortcutTile(const UserShortcut& shortcut, const QStringList& summaries, ShortcutTileActions actions,
               QWidget* parent = nullptr);
  QString shortcutId() const { return m_id; }
  QMenu* menu() const { return m_menu; }
  ShortcutPressArea* runArea() const { return m_area; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_id;
  QString m_colorKey;
  ShortcutPressArea* m_area = nullptr;
  QMenu* m_menu = nullptr;
};

class ShortcutAccessibleTile : public QWidget {
  Q_OBJECT
public:
  static constexpr int minHeight = 84;
  ShortcutAccessibleTile(const UserShortcut& shortcut, const QStringList& summaries, ShortcutTileActions actions,
                         QWidget* parent = nullptr);
  QString shortcutId() const { return m_id; }
  ShortcutPressArea* button() const { return m_area; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_id;
  QString m_colorKey;
  ShortcutPressArea* m_area = nullptr;
};
