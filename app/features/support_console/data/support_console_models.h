#pragma once

// The console's failure type, its identity and access-request records, and
// the lenient readers every console record is built with. The readers never
// throw: a missing or unusable value gives the default.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

// Every console call fails with this one type. `status` is 0 for a transport
// failure and none when the failure did not come from the REST client.
class SupportConsoleFailure : public std::exception {
public:
  explicit SupportConsoleFailure(QString message, std::optional<int> status = std::nullopt,
                                 std::optional<QString> code = std::nullopt);

  const QString& message() const { return m_message; }
  const std::optional<int>& status() const { return m_status; }
  const std::optional<QString>& code() const { return m_code; }

  // No active customer consent covers the read.
  bool needsGrant() const { return is(QStringLiteral("support_grant_required")); }
  // The staff member must confirm their identity again first.
  bool needsStepUp() const { return is(QStringLiteral("step_up_required")); }
  // The staff member's own role lacks the permission; retrying does not help.
  bool isForbidden() const { return m_status == 403 && !needsGrant(); }
  // "SupportConsoleFailure(<status or null>[/<code>]): <message>".
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  // The server's word, as its code or else as the whole trimmed message.
  bool is(const QString& word) const;

  QString m_message;
  std::optional<int> m_status;
  std::optional<QString> m_code;
  std::string m_what;
};

// The console identity of the signed-in user.
struct SupportMe {
  QString role;
  std::optional<QString> name;
  std::optional<QString> email;

  static SupportMe fromJson(const QJsonObject& json);
};

// The answer to a sent access request.
struct SupportAccessRequestResult {
  QString grantId;
  QString sentTo;
  int expiresInMinutes = 0;

  static SupportAccessRequestResult fromJson(const QJsonObject& json);
};

namespace SupportJson {

// An optional sign and decimal digits, or "0x" and hexadecimal digits;
// blanks around the number are ignored.
std::optional<qint64> parseInteger(const QString& text);
// A JSON number truncated toward zero, or a text parsed as above.
std::optional<qint64> integerOf(const QJsonValue& value);

std::optional<QString> strOrNull(const QJsonObject& json, const QStringList& keys);
std::optional<qint64> intOrNull(const QJsonObject& json, const QStringList& keys);
// A time with a zone in UTC; one without is read as UTC wall-clock time.
std::optional<QDateTime> date(const QJsonObject& json, const QStringList& keys);
QString s(const QJsonObject& json, const QStringList& keys);
qint64 i(const QJsonObject& json, const QStringList& keys);
std::optional<bool> bn(const QJsonObject& json, const QStringList& keys);
bool b(const QJsonObject& json, const QStringList& keys, bool fallback);
// Trimmed texts of the first list; a null element is an empty text, and empty ones are dropped.
QStringList strings(const QJsonObject& json, const QStringList& keys);
QList<QJsonObject> list(const QJsonObject& json, const QStringList& keys);
std::optional<QJsonObject> map(const QJsonObject& json, const QStringList& keys);
// "membersByStatus" (then its Pascal form): the entries whose value reads as an integer.
QMap<QString, qint64> intMap(const QJsonObject& json);

// The first present of `first`, else `second` (a null value counts as absent).
QJsonValue firstPresent(const QJsonObject& json, const QString& first, const QString& second);

}  // namespace SupportJson
