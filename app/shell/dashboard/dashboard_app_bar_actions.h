#pragma once

// The three app-wide actions at the end of every dashboard app bar: the
// notification bell with its unread count, the signed-in account's avatar
// and the call status while a call runs or an offer waits. Each is made
// anew on every page and loads its data itself; failures keep the last values.

#include "core/runtime/clock.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class CallPulse;
class CountBadge;
class QToolButton;

class NotificationBellAction final : public QWidget {
  Q_OBJECT
public:
  explicit NotificationBellAction(QWidget* parent = nullptr);
  int count() const { return m_count; }
  bool showsFilledBell() const { return m_count >= 1; }
  CountBadge* badge() const { return m_badge; }
  QCoro::Task<> refresh();

private:
  void render();
  int m_count = 0;
  QToolButton* m_button = nullptr;
  CountBadge* m_badge = nullptr;
};

class AccountAvatarAction final : public QWidget {
  Q_OBJECT
public:
  explicit AccountAvatarAction(QWidget* parent = nullptr);
  QString initials() const { return m_initials; }
  QString pictureUrl() const { return m_pictureUrl; }
  // The picture has loaded and is drawn in place of the initials.
  bool showsPicture() const { return !m_picture.isNull(); }
  QString loadedUserId() const { return m_loadedUserId; }
  QCoro::Task<> load();

  // Initials of a profile: first letters of first and last name, else of the user name.
  static QString initialsFor(const struct UserProfile& profile);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QCoro::Task<> loadPicture(QString url);

  QString m_pictureUrl;
  QImage m_picture;
  QString m_initials;
  QString m_loadedUserId;
};

class CallStatusAction final : public QWidget {
  Q_OBJECT
public:
  // 800 ms each way. The pulse is drawn in steps of 1/24: a frame repaints
  // only when the step changes, and each step's icon is drawn once.
  static constexpr Millis pulsePeriod{800};
  static constexpr int pulseSteps = 24;

  explicit CallStatusAction(QWidget* parent = nullptr);
  bool isShown() const { return m_visible; }
  bool showsVideo() const;
  qreal pulse() const { return qreal(m_step) / pulseSteps; }
  // Whether the pulse moves now: while shown on screen.
  bool pulses() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void recompute();
  bool m_visible = false;
  CallPulse* m_pulse = nullptr;
  int m_step = 0;
};
