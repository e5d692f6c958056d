#pragma once

// The bubble of one call record in a conversation: a received or made-call
// arrow, a camera or handset, "Video Call" or "Voice Call", how the call
// went, how long it lasted and when it started. The whole bubble is one
// button.

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class CallLogMessage : public QWidget {
  Q_OBJECT
public:
  struct Call {
    bool incoming = false;
    bool video = false;
    QString outcome;  // "connected", "declined", "missed", "cancelled", "pending", "ended"
    QDateTime startedAt;
    std::optional<int> durationSecs;
  };

  explicit CallLogMessage(QWidget* parent = nullptr);
  void setCall(Call call);
  const Call& call() const { return m_call; }

  static QString titleText(bool video);
  static QString outcomeText(const QString& outcome, bool incoming);
  // "1h 5m" from one hour on, "2m 5s" from one minute, else "42s"; empty without a duration.
  static QString durationText(std::optional<int> seconds);
  // "h:mm a" today, "Yesterday", the weekday within a week, "MMM d" this year, else "MMM d, yyyy".
  static QString timeText(const QDateTime& startedAt, const QDateTime& now);

  QSize sizeHint() const override;

Q_SIGNALS:
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QString detailLine() const;
  Call m_call;
};
