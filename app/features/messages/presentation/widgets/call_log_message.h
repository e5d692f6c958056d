#pragma once

// The bubble of one call record in a conversation: a received or made-call
// badge, a camera or handset, "Video Call" or "Voice Call", how the call
// went, when it started and how long it lasted, and a call badge at the
// end. Green for a call that was answered (it lasted a second or more and
// ended or connected), red otherwise. The whole bubble is one button; the
// conversation offers a call back from it.

#include "core/design_system/halvix_texts.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class HalvixColors;
class QPainter;

class CallLogMessage : public QWidget {
  Q_OBJECT
public:
  static constexpr int cardHeight = 64;
  static inline const QColor answeredGreen{0x4C, 0xAF, 0x50};
  static inline const QColor failedRed{0xF4, 0x43, 0x36};

  struct Call {
    bool incoming = false;
    bool video = false;
    QString status;  // "missed", "declined", "cancelled", "ended", "connected", …
    QDateTime startedAt;
    std::optional<std::chrono::milliseconds> duration;
  };

  explicit CallLogMessage(QWidget* parent = nullptr);
  void setCall(Call call);
  const Call& call() const { return m_call; }

  // A second or more, and the status exactly "ended" or "connected".
  static bool isAnswered(const Call& call);
  static QColor accentOf(const Call& call);
  // Red for a status of exactly "missed", else the text colour.
  static QColor titleColorOf(const Call& call, const HalvixColors& colors);
  // Every text in the language of `texts`, its dates and times as the
  // language in effect writes them.
  static QString titleText(bool video, const AppLocalizations& texts = HalvixTexts::current());
  // "Missed", "Declined", "Cancelled", "Incoming" or "Outgoing" for an
  // ended or connected call, "Called while you were on a call" or "On
  // another call" for a busy one, else "Call".
  static QString statusText(const QString& status, bool incoming,
                            const AppLocalizations& texts = HalvixTexts::current());
  // "3h 5m" from an hour on, "1m 1s" from a minute, else "42s"; empty without a duration.
  static QString durationText(std::optional<std::chrono::milliseconds> duration,
                              const AppLocalizations& texts = HalvixTexts::current());
  static QString durationText(std::optional<int> seconds, const AppLocalizations& texts = HalvixTexts::current());
  // By whole 24-hour periods back from `now`: the time ("3:07 PM", "15:07")
  // within the first, "Yesterday" in the second, the weekday up to a week
  // (and for a time after now), then the day and short month ("Jan 2"),
  // with the year before this one.
  static QString timeText(const QDateTime& startedAt, const QDateTime& now,
                          const AppLocalizations& texts = HalvixTexts::current());
  // The second line: status, time and, from a second on, the duration.
  static QString detailText(const Call& call, const QDateTime& now);

  // The card drawn into `box` at `scale` (the conversation shows it at 0.7).
  static void paintCard(QPainter& painter, const QRectF& box, const Call& call, const HalvixColors& colors,
                        const QFont& font, Qt::LayoutDirection direction, const QDateTime& now, qreal dpr,
                        qreal scale = 1.0);
  static QSizeF cardSize(const Call& call, const QFont& font, const QDateTime& now, qreal scale = 1.0);

  QSize sizeHint() const override;

Q_SIGNALS:
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  Call m_call;
};
