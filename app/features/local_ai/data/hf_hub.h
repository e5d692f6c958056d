#pragma once

// The Hugging Face Hub as this application talks to it: its base address (a
// setting, the public Hub by default), plain GETs without token or cookies,
// and the checks that keep Hub names out of request paths and folders.

#include "core/runtime/clock.h"
#include "core/shared/services/api/pinned_http_client.h"

#include <QJsonObject>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace localai {

namespace HfHub {
inline constexpr const char* baseUrlKey = "local_ai_hf_hub_url";
inline constexpr const char* defaultBaseUrl = "https://huggingface.co";

// The stored address (scheme and host, no trailing slash), or the public Hub.
QString baseUrl();
// The host name of `base`.
QString hostOf(const QString& base);
// The platform this build runs on: "linux", "windows" or "macos".
QString runningPlatform();

// owner/name, each part of [A-Za-z0-9._-], neither "." nor "..".
bool isValidRepoId(const QString& repoId);
// Each "/"-separated segment percent-encoded; none when a segment is empty,
// "." or "..".
std::optional<QString> encodePath(const QString& path);
// "/api/models/owner/name/tree/main" and the like; none for a bad id.
std::optional<QString> repoPath(const QString& repoId, const QString& suffix);

// The SHA-256 the Hub states for a file of a tree answer (its "lfs" object's
// "oid", 64 hex digits, lower-cased); none when absent or of another shape.
std::optional<QString> treeFileSha256(const QJsonObject& file);

// The SHA-256 the Hub states for a file of a tree answer (its "lfs" object's
// "oid", 64 hex digits, lower-cased); none when absent or of another shape.
std::optional<QString> treeFileSha256(const QJsonObject& file);

// A GET of `base` + `pathAndQuery`; throws HttpTransportError.
QCoro::Task<HttpAnswer> get(QString base, QString pathAndQuery, Millis timeout);
}  // namespace HfHub

}  // namespace localai
