#pragma once

// The small red count over an icon's corner: nothing at 0 or below, the
// number up to 99, "99+" from 100. It can follow a count notifier.

#include "core/runtime/value_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CountBadge : public QWidget {
  Q_OBJECT
public:
  explicit CountBadge(QWidget* parent = nullptr);
  // Empty when nothing is shown.
  static QString text(int count);

  void setCount(int count);
  int count() const { return m_count; }
  QString shownText() const { return text(m_count); }
  // Shows the count `source` gives, asked again for each account session
  // (the counts belong to the signed-in account).
  void follow(std::function<ValueNotifier<int>&()> source);
  // Places the badge over the top right corner of `icon` (a sibling).
  void pinTo(QWidget* icon);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void place();
  int m_count = 0;
  QMetaObject::Connection m_sourceLink;
  QPointer<QWidget> m_icon;
};

// An icon with a count badge over it, e.g. the unread direct messages.
class BadgedIcon : public QWidget {
public:
  BadgedIcon(const QPixmap& icon, int size, QWidget* parent = nullptr);
  CountBadge* badge() const { return m_badge; }
  void setIcon(const QPixmap& icon);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QPixmap m_icon;
  int m_size;
  CountBadge* m_badge;
};
