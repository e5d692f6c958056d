#pragma once

// The button that brings a conversation back to its newest message. The
// controller, owned by the thread screen, knows when it shows (scrolled
// more than one and a half viewports up) and how many messages arrived
// meanwhile; the button grows in and out and lets taps through while hidden.

#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/clock.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class ChatScrollFabController : public QObject {
  Q_OBJECT
public:
  explicit ChatScrollFabController(QObject* parent = nullptr) : QObject(parent) {}

  bool visible() const { return m_visible; }
  int unseenCount() const { return m_unseen; }
  qreal showFactor() const { return 1.5; }
  qreal clearDistance() const { return 200; }

  // `distance` from the bottom of the conversation and the viewport's height.
  void updateScroll(qreal distance, qreal viewportHeight);
  void onNewMessageWhileAway();
  void reset();

  // The badge's text: the count, "99+" from 100 on.
  static QString badgeText(int count);

Q_SIGNALS:
  void changed();

private:
  bool m_visible = false;
  int m_unseen = 0;
};

class ChatScrollToBottomFab : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis kShowHide{140};
  static constexpr int kDiameter = 42;
  static constexpr int kBadgeRoom = 12;

  ChatScrollToBottomFab(ChatScrollFabController* controller, std::function<void()> onTap, QWidget* parent = nullptr);
  ~ChatScrollToBottomFab() override;

  qreal shown() const { return m_show.value(); }
  QString badgeText() const;

  // The show and hide time of buttons made from now on.
  static void setShowHideDuration(Millis duration);

  QSize sizeHint() const override { return QSize(kDiameter + kBadgeRoom, kDiameter + kBadgeRoom); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void follow();
  QRectF circle() const;

  QPointer<ChatScrollFabController> m_controller;
  std::function<void()> m_onTap;
  HalvixTween m_show;
  bool m_pressed = false;
};
