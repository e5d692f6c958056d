#pragma once

// Small pieces the relay screen's tabs share: plain-text labels, icons from
// the app's icon set, the labels of the relay's values, and times.

#include "features/agent_relay/domain/relay_models.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QPixmap>
#include <QString>

class AppLocalizations;
class QLabel;
class QLayout;
class QWidget;

namespace RelayUi {

QLabel* text(const QString& content, const QColor& color, qreal points = 10.5, bool bold = false, bool wrap = true);
QPixmap glyph(const char* asset, int size, const QColor& color);
QLabel* icon(const QPixmap& pixmap, int size = 20);
QIcon iconOf(const char* asset, const QColor& color);
// Deletes every item of `layout` (widgets later, as they may be in a handler).
void clear(QLayout* layout);

QString label(const AppLocalizations& t, RelayDirection direction);
QString help(const AppLocalizations& t, RelayDirection direction);
QString label(const AppLocalizations& t, RelayCapability capability);
QString label(const AppLocalizations& t, RelayAutonomy autonomy);
QString help(const AppLocalizations& t, RelayAutonomy autonomy);
QString label(const AppLocalizations& t, RelayMessageType type);

// Local "HH:mm" in the language's digits.
QString clockTime(const QDateTime& time);
// "HH:mm" of an ISO-8601 text in local time, or the text itself when it does not parse.
QString clockTimeOf(const QString& iso);
// Local "yyyy-MM-dd" of an ISO-8601 text; empty when it does not parse.
QString dateOf(const QString& iso);
// The first letters of the first and last word, upper case; "?" for none.
QString initials(const QString& name);
// Whether a relayed voice message's address may be played: https with a host.
bool playableAudio(const std::optional<QString>& audioRef);

}  // namespace RelayUi
