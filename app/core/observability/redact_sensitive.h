#pragma once

// Redaction of secrets in anything that is logged or reported.

#include <QString>
#include <QVariant>

inline constexpr const char* kRedacted = "«redacted»";

// A map: each value under a secret-looking key becomes "«redacted»", nested
// maps and lists are redacted the same way, and the map's text form is
// returned. Anything else: its text with bearer tokens and the values written
// after secret key names replaced: `key: v`, `key=v`, `"key": "v w"`,
// `'key': 'v'`, `\"key\":\"v\"`, `key%3Dv`, and an authorization or cookie
// header to the end of its line (its scheme word stays). An unquoted value
// ends at white space, control characters, "|", "[", the punctuation of JSON
// and queries, and before a following secret's `name:`/`name=`; a quoted one
// at a closing quote that something ending a value follows. Never throws.
QString redactSensitive(const QVariant& value);
QString redactSensitive(const QString& text);
inline QString redactSensitive(const char* text) { return redactSensitive(QString::fromUtf8(text)); }

// The same rules, keeping the map a map (for payloads that stay structured).
QVariantMap redactSensitiveMap(const QVariantMap& map);

// The one test of whether a key names a secret (token, password, key, PIN,
// session, cookie, signature, a one-time or pairing code, a network key, a
// seed phrase, a card...), shared by every log, telemetry event, report and
// store that must not keep one. Case and separators ("_", "-", ".", spaces)
// do not matter. A name that only speaks about a secret ("hasApiKey",
// "tokenCount", "passwordLength") and a code that is none ("errorCode",
// "dialCode") are no secrets.
bool isSensitiveKey(const QString& key);

// The usual text form of a value: maps as {k: v}, lists as [a, b].
QString variantText(const QVariant& value);
