#pragma once

// Where a chat picture can be drawn from, shared by the attachment bubble
// and the album: a recorded local file, an inline thumbnail.

#include <QFileInfo>
#include <QString>

#include <optional>

namespace ChatMediaSources {

inline bool isLocalFile(const std::optional<QString>& path) {
  return path && !path->isEmpty() && QFileInfo(*path).isFile();
}

// An inline thumbnail is never fetched, whether it decodes or not.
inline bool isDataUri(const std::optional<QString>& text) {
  return text && text->trimmed().startsWith(QStringLiteral("data:"), Qt::CaseInsensitive);
}

}  // namespace ChatMediaSources
