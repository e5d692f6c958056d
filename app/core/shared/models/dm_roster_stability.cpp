/*
 * Sorts peer names into real ones and ids by the shape of the trimmed text, and picks a title from
 * what is known. The choice of a title and the test for an upgrade both rest on
 * isRealDisplayName(). bestDisplayName() and isNameMadeFromId() share the cut at eight characters
 * and must change together.
 */
#include "core/shared/models/dm_roster_stability.h"

#include "core/shared/utils/util.h"

#include <QRegularExpression>

bool looksLikeRawUserId(const QString& text) {
  const QString t = Util::trimUnicode(text);
  if (t.isEmpty()) return false;
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  static const QRegularExpression objectId(QStringLiteral("^[0-9a-fA-F]{24}$"));
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
  static const QRegularExpression shortened(QStringLiteral("^[0-9a-fA-F]{6,}(\u2026|\\.\\.\\.)$"));
  // Plain hex counts only from 20 characters, so a word such as "facade" remains a name, while
  // "facade…" is taken for a shortened id.
  return uuid.match(t).hasMatch() || objectId.match(t).hasMatch() || (t.size() >= 20 && hex.match(t).hasMatch()) ||
         shortened.match(t).hasMatch();
}

bool isRealDisplayName(const std::optional<QString>& name) {
  const QString t = Util::trimUnicode(name.value_or(QString()));
  return !t.isEmpty() && !looksLikeRawUserId(t);
}

// A real name replaces a missing one or an id; between two real names, any difference after
// trimming counts.
bool isNameUpgrade(const std::optional<QString>& remembered, const QString& name) {
  if (!isRealDisplayName(name)) return false;
  if (!isRealDisplayName(remembered)) return true;
  return Util::trimUnicode(*remembered) != Util::trimUnicode(name);
}

QString bestDisplayName(const std::optional<QString>& remembered, const std::optional<QString>& candidate,
                        const std::optional<QString>& connectionName, const std::optional<QString>& email,
                        const QString& userId) {
  // The pointers avoid copying the optionals. An empty optional is never real, so the double
  // dereference is reached only with a value.
  for (const auto* name : {&connectionName, &remembered, &candidate})
    if (isRealDisplayName(*name)) return Util::trimUnicode(**name);
  const QString mail = Util::trimUnicode(email.value_or(QString()));
  if (!mail.isEmpty()) return mail;
  const QString id = Util::trimUnicode(userId);
  if (id.isEmpty()) return QStringLiteral("Unknown");
  // A short id is shown whole, so "…" is added only where something was cut: "64ab12cd34ef"
  // becomes "64ab12cd…".
  if (id.size() <= 8) return id;
  return Util::cutAtCodePoint(id, 8) + QChar(0x2026);
}

bool isNameMadeFromId(const QString& name, const QString& userId) {
  const QString id = Util::trimUnicode(userId);
  // Without this an empty name would equal an empty id and count as made from it.
  if (id.isEmpty()) return false;
  const QString shown = Util::trimUnicode(name);
  return shown == id || (id.size() > 8 && shown == Util::cutAtCodePoint(id, 8) + QChar(0x2026));
}
