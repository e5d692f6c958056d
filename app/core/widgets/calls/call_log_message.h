#pragma once

// The bubble of one call record in a conversation: a received or made-call
// arrow, a camera or handset, "Video Call" or "Voice Call", how the call
// went, how long it lasted and when it started. The whole bubble is one
// button.

#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class HalvixColors;
class QPainter;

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
  // The bubble of `call` painted into `box`, for views that draw their rows themselves.
  static void paintCall(QPainter& painter, const QRectF& box, const Call& call, Qt::LayoutDirection direction,
                        const QFont& font, const HalvixColors& colors);
  // The line under the title: the outcome, the length and the time.
  static QString detailLine(const Call& call);

Q_SIGNALS:
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  Call m_call;
};
