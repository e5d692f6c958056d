/*
 * Keeps the names learned for user ids and turns them into text fit for the call screens. A lookup
 * goes through labelFor and then friendlyCallerName, which replaces missing names and raw
 * identifiers.
 */
#include "features/calls/services/call_peer_labels.h"

#include "features/calls/services/group_call.h"

#include <QRegularExpression>

void CallPeerLabels::registerLabel(const QString& userId, const QString& name) {
  const QString trimmed = name.trimmed();
  // A blank name is ignored, so it does not wipe out a label learned earlier.
  if (userId.isEmpty() || trimmed.isEmpty()) return;
  m_labels.insert(userId, trimmed);
}

std::optional<QString> CallPeerLabels::labelFor(const QString& userId) const {
  const QString label = m_labels.value(userId).trimmed();
  if (label.isEmpty()) return std::nullopt;
  return label;
}

QString CallPeerLabels::displayLabelFor(const QString& userId) const {
  if (GroupCallRoster::isAiParticipant(userId)) return QStringLiteral("Halvix AI");
  return friendlyCallerName(labelFor(userId));
}

QString CallPeerLabels::friendlyCallerName(const std::optional<QString>& name) {
  // Matches a UUID-like id (8 hex digits, a hyphen, then 20 or more hex digits or hyphens) or 24
  // or more hex digits alone.
  static const QRegularExpression identifier(QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F-]{20,}$|^[0-9a-fA-F]{24,}$"));
  const QString trimmed = name.value_or(QString()).trimmed();
  if (trimmed.isEmpty() || trimmed.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0 ||
      identifier.match(trimmed).hasMatch())
    return QStringLiteral("Halvix Caller");
  // Checked before "hub", so a name containing both words gets the support label.
  if (trimmed.contains(QLatin1String("support"), Qt::CaseInsensitive)) return QStringLiteral("Halvix Support");
  if (trimmed.contains(QLatin1String("hub"), Qt::CaseInsensitive) &&
      !trimmed.startsWith(QLatin1String("halvix"), Qt::CaseInsensitive))
    return QStringLiteral("Halvix Hub (") + trimmed + QLatin1Char(')');
  return trimmed;
}

QString CallPeerLabels::markAiCallerName(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return name;
  // An existing mark in any letter case is kept, so marking a name twice adds nothing.
  if (trimmed.toLower().endsWith(QLatin1String("(ai)"))) return trimmed;
  return trimmed + QStringLiteral(" (AI)");
}
