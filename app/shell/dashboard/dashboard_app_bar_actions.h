#pragma once

// The shell's app-wide actions at the end of every dashboard app bar: the
// notification bell with its unread count and the signed-in account's
// avatar (the features add theirs through their modules). Each is made anew
// on every page and loads its data itself; failures keep the last values.

#include "core/runtime/clock.h"

#include <QImage>
#include <QPointer>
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
