#pragma once

// The backend's answer envelope: {"success", "message", "data", "code"}, or a
// bare body that is judged by its HTTP status.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

struct ApiResponse {
  bool success = false;
  QString message;                 // never absent; empty when the server gave none
  std::optional<QJsonObject> data; // lists and scalars arrive under "value"
  std::optional<QString> code;
  int status = 0;                  // HTTP status; 0 for an offline copy
  QByteArray body;                 // as it came, for readers that keep key order; empty for an offline copy

  // Parses one HTTP answer. The body is decoded by the charset of
  // `contentType` (UTF-8 when it names none). Throws ApiException with the
  // status and "Unexpected response shape" when the body cannot be decoded.
  static ApiResponse fromHttp(int status, const QByteArray& body, const QByteArray& contentType = {});
};

namespace ApiText {
// Whether a body of `contentType` is read as UTF-8 (it names no other charset).
bool readsAsUtf8(const QByteArray& contentType);
// A short reason from a bare error body: the first line of a text, never an HTML page.
QString plainTextReason(const std::optional<QJsonValue>& parsed);
// The first usable one of "error", "detail", "title", "message", "error_description".
QString jsonErrorReason(const std::optional<QJsonObject>& object);
// "code" when it is a text that is not blank, trimmed.
std::optional<QString> codeIn(const QJsonObject& object);
}  // namespace ApiText
