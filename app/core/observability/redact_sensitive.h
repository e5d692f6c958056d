#pragma once

// Redaction of secrets in anything that is logged or reported.

#include <QString>
#include <QVariant>

inline constexpr const char* kRedacted = "«redacted»";

// A map: each value under a secret-looking key becomes "«redacted»", nested
// maps and lists are redacted the same way, and the map's text form is
// returned. Anything else: its text with bearer tokens and the values written
// after secret key names (":" or "=") replaced. Never throws.
QString redactSensitive(const QVariant& value);
QString redactSensitive(const QString& text);
inline QString redactSensitive(const char* text) { return redactSensitive(QString::fromUtf8(text)); }

// The same rules, keeping the map a map (for payloads that stay structured).
QVariantMap redactSensitiveMap(const QVariantMap& map);

// True for a key whose normalised form (lower case without "_", "-" and
// white space) names a secret.
bool isSensitiveKey(const QString& key);

// The usual text form of a value: maps as {k: v}, lists as [a, b].
QString variantText(const QVariant& value);
