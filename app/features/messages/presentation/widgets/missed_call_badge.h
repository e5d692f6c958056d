#pragma once

// The mark of a peer's missed calls that the user has not seen: a small red
// disc with a missed-call icon (compact), or a red pill with the icon and,
// from two on, the count. It takes no room while there are none and redraws
// when the call history, the counts or the cleared times change.

#include <QString>
#include <QWidget>

class MissedCallBadge : public QWidget {
  Q_OBJECT
public:
  MissedCallBadge(QString userId, QString email, bool compact, int trailingGap = 0, QWidget* parent = nullptr);

  void setPeer(const QString& userId, const QString& email);
  int count() const { return m_count; }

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
