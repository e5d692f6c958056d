#pragma once

// The three app-wide actions at the end of every dashboard app bar: the
// notification bell with its unread count, the signed-in account's avatar
// and the call status while a call runs or an offer waits. Each is made
// anew on every page and loads its data itself; failures keep the last values.

#include "core/runtime/clock.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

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
  QString loadedUserId() const { return m_loadedUserId; }
  QCoro::Task<> load();

  // Initials of a profile: first letters of first and last name, else of the user name.
  static QString initialsFor(const struct UserProfile& profile);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QString m_pictureUrl;
  QString m_initials;
  QString m_loadedUserId;
};

class CallStatusAction final : public QWidget {
  Q_OBJECT
public:
  explicit CallStatusAction(QWidget* parent = nullptr);
  bool isShown() const { return m_visible; }
  bool showsVideo() const;
  qreal pulse() const { return m_pulse; }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void recompute();
  bool m_visible = false;
  qreal m_pulse = 0;
  QVariantAnimation m_animation;
};
