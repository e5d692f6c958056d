#pragma once

// The mark of a peer's missed calls that the user has not seen: a small red
// disc with a missed-call icon (compact), or a red pill with the icon and,
// from two on, the count. It takes no room while there are none and redraws
// when the call history, the counts or the cleared times change.

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

class MissedCallBadge : public QWidget {
  Q_OBJECT
public:
  MissedCallBadge(QString userId, QString email, bool compact, int trailingGap = 0, QWidget* parent = nullptr);

  void setPeer(const QString& userId, const QString& email);
  int count() const { return m_count; }

  // The pill of `count` missed calls, for lists that paint their rows: its
  // size, and the pill drawn into `box` (the icon at the reading start).
  static QSize pillSize(int count);
  static void paintPill(QPainter& painter, const QRectF& box, int count, const QColor& fill, bool rtl, qreal dpr);
  // The count of the person's unseen missed calls; 0 without an account.
  static int countFor(const QString& userId, const QString& email);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void refresh();

  QString m_userId;
  QString m_email;
  bool m_compact;
  int m_gap;
  int m_count = 0;
};
