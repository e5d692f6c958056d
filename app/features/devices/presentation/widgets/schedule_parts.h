#pragma once

// Pieces the schedule pages share: their small glyph buttons, the framed
// row that turns faint green while it is active, and the date and time
// pickers.

#include <QDate>
#include <QIcon>
#include <QString>
#include <QTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QToolButton;

enum class ScheduleGlyph { copy, paste, add, clock, bin };

namespace ScheduleParts {

QIcon glyph(ScheduleGlyph kind, const QColor& color, int size = 18);
// A flat, round icon button in the text colour; restyled on theme changes.
QToolButton* iconButton(ScheduleGlyph kind, const QString& tooltip, std::function<void()> onClick,
                        QWidget* parent = nullptr);
// The time of day in the locale's short form (12- or 24-hour as the system is set).
QString localTime(const QTime& time);
// A slot's stored "HH:mm" as the locale writes it; a time it cannot read as written.
QString slotTime(const QString& stored);
// A weekday key ("Mon" … "Sun") as the locale names it, shortly.
QString dayLabel(const QString& key);
// A one-time action's stored instant as the locale writes a date and time.
QString oneTimeLabel(const QString& instant);

QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial);
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate first, QDate last, QDate initial);

}  // namespace ScheduleParts

// A row framed with rounded corners, tinted in the success colour while active.
class ScheduleRowFrame : public QWidget {
public:
  explicit ScheduleRowFrame(bool tinted, QWidget* parent = nullptr);
  bool tinted() const { return m_tinted; }
  void setTinted(bool tinted);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_tinted;
};
