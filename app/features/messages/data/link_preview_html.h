#pragma once

// The preview of a web page read from the head of its HTML: title and
// description from the open-graph, card and plain tags, the image and the
// site's icon made absolute against the page's address. A few patterns, no
// full parser; only what stands between "<head>" and "</head>" counts, and
// the texts lose every control character.

#include <QString>
#include <QUrl>

#include <optional>

struct LinkPreviewData {
  QString host;         // the page's host
  QString title;        // at most 120 characters
  QString description;  // at most 220 characters
  QString imageUrl;     // absolute http(s), or empty
  QString faviconUrl;   // absolute http(s), or empty

  bool isRenderable() const { return !title.isEmpty() || !description.isEmpty(); }
  bool operator==(const LinkPreviewData&) const = default;
};

inline constexpr int linkPreviewTitleLimit = 120;
inline constexpr int linkPreviewDescriptionLimit = 220;

// Nothing when the page gives neither a title nor a description. `page` is
// the address the page was read from (after any redirects): relative
// references resolve against it.
std::optional<LinkPreviewData> parseLinkPreviewHtml(const QString& html, const QUrl& page);
