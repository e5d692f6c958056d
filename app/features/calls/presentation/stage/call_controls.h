#pragma once

// The dock at the bottom of a ringing call's stage and its two large pills,
// decline and answer.

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/widgets/halvix_motion.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

// A fully rounded bar with an icon and its label in white. It darkens by a
// fifth while pressed (the change takes 120 ms); a press let go on it gives
// a medium haptic pulse and runs the action, one dragged away does nothing.
class CallPill : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  static constexpr int defaultHeight = 64;

  CallPill(QString label, QString iconAsset, QColor color, int height, std::function<void()> onTap,
           QWidget* parent = nullptr);
  QString label() const { return m_label; }
  QString iconAsset() const { return m_icon; }
  QColor color() const { return m_color; }
  bool isPressed() const { return m_pressed; }
  // The fill drawn now.
  QColor currentFill() const;

  HalvixAccessibleState accessibleState() const override { return {QAccessible::Button, m_label, {}, false, false, m_pressed}; }
  void accessibleActivate() override { tap(); }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void setPressed(bool pressed);
  void tap();

  QString m_label;
  QString m_icon;
  QColor m_color;
  int m_height;
  std::function<void()> m_onTap;
  bool m_pressed = false;
  HalvixTween m_shade;
};

// Decline (#E11D48, the hang-up icon) and answer (the design's success
// green, a camera for a video call, else a handset), side by side, 20 apart.
class CallAnswerPills : public QWidget {
  Q_OBJECT
public:
  static inline const QColor declineColor{0xE1, 0x1D, 0x48};

  CallAnswerPills(std::function<void()> onAnswer, std::function<void()> onDecline, bool video,
                  int height = CallPill::defaultHeight, QWidget* parent = nullptr);
  CallPill* decline() const { return m_decline; }
  CallPill* answer() const { return m_answer; }

private:
  CallPill* m_decline;
  CallPill* m_answer;
};

// Holds what the stage shows at its bottom.
class CallControlDock : public QWidget {
  Q_OBJECT
public:
  explicit CallControlDock(QWidget* content, QWidget* parent = nullptr);
  QWidget* content() const { return m_content; }

private:
  QWidget* m_content;
};
