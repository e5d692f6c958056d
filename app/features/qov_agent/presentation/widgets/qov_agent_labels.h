#pragma once

// The words and small pieces the agent screen's tabs share: provider
// names, relative and local times, interval wording, run summaries, and
// the labels, pills and icons the tabs are drawn with.

#include "features/qov_agent/domain/qov_agent_models.h"

#include <QColor>
#include <QDateTime>
#include <QPixmap>
#include <QString>
#include <QStringList>

class AppLocalizations;
class HalvixSegmented;
class QLabel;
class QWidget;

namespace qov_agent {

// The display name of one entry of the provider chain.
QString qovProviderLabel(const AppLocalizations& t, const QString& provider);
// The first three labels joined with " → ", then " +" and the rest's count.
QString qovChainSummary(const AppLocalizations& t, const QStringList& chain);
// "Never", "Just now", "5 min ago", "3 h ago", "2 d ago", or an unreadable text as it is.
QString qovRelative(const AppLocalizations& t, const QString& iso, const QDateTime& nowUtc);
// The moment in the computer's zone in the reader's date and clock form, "—" for
// none, an unreadable text as it is.
QString qovRunTime(const QString& at);
// "Every 5 minutes", "Every hour", "Every day".
QString qovIntervalLabel(const AppLocalizations& t, int minutes);
// The bare interval in the user's language ("5 minutes", "1 hour").
QString qovIntervalWords(const QString& localeName, int minutes);
QString qovTriggerLabel(const AppLocalizations& t, const QString& wire);
QString qovAutoNote(const AppLocalizations& t, const QString& disposition);
// "12 devices · 1 event · 0 notes · location"
QString qovReceivedText(const AppLocalizations& t, const RunReceived& received);
QString qovCountLabel(const AppLocalizations& t, int shown, int total);
// The event triggers the tab offers, in display order.
const QStringList& qovTriggerWires();
// The interval choices in minutes.
const QList<int>& qovIntervalChoices();

namespace QovUi {
QLabel* text(const QString& text, const QColor& color, qreal points, bool bold = false, bool wrap = true);
QLabel* icon(const QPixmap& pixmap, int size = 20);
QPixmap glyph(const char* asset, int size, const QColor& color);
QPixmap kindGlyph(HostKind kind, int size, const QColor& color);
// A rounded capsule with a 14 % tint of `color`, an optional dot, bold text.
QWidget* pill(const QString& text, const QColor& color, bool dot = false, qreal points = 10);
QString css(const QColor& color);
// The segmented control in a sideways scroll whose ground shows through.
QWidget* sideways(HalvixSegmented* segmented);
}  // namespace QovUi

}  // namespace qov_agent
