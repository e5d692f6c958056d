#pragma once

// Small pieces the access pages share: labels, panels, status badges and
// the effect pill.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

class QLabel;
class QWidget;
class AppLocalizations;

namespace AccessParts {
// Plain text in the design's font; `points` at the page's 4:3 pixel scale.
QLabel* text(const QString& text, const QColor& color, qreal points, int weight = 400, const QString& name = {});
// One line that does not wrap: rows of long lists lay out much faster.
QLabel* line(const QString& text, const QColor& color, qreal points, int weight = 400, const QString& name = {});
// A panel holding `widgets` in a column.
QWidget* panel(const QList<QWidget*>& widgets, const QString& name = {});
// A row of `widgets`, the first `stretchIndex` (if any) taking the room.
QWidget* row(const QList<QWidget*>& widgets, int stretchIndex = -1);
// A chip whose tone and label follow a request's or transfer's status.
QWidget* statusBadge(const AppLocalizations& t, const QString& status, const QString& name = {});
// ALLOW in green, DENY in the alert colour, N/A muted.
QWidget* effectPill(const AppLocalizations& t, const QString& effect, const QWidget* context);
// A moment in local time, in the reader's date and clock form, with or
// without its seconds.
QString localStamp(const QDateTime& utc, bool seconds);
}  // namespace AccessParts
