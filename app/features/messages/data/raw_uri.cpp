#include "features/messages/data/raw_uri.h"

namespace {

bool isSchemeStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isSchemeChar(QChar c) {
  return isSchemeStart(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Characters that no part of a host may hold, written or percent-encoded.
bool badHostChar(QChar c) {
  const char16_t u = c.unicode();
  if (u <= 0x20 || u == 0x7F) return true;
  switch (u) {
    case u'<':
    case u'>':
    case u'"':
    case u'{':
    case u'}':
    case u'|':
    case u'\\':
    case u'^':
    case u'`':
    case u'[':
    case u']':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<RawUriView> RawUriView::split(QStringView text) {
  RawUriView uri;
  qsizetype i = 0;
  const qsizetype n = text.size();
  // A scheme is what comes before the first ":" when no "/", "?" or "#" comes first.
  qsizetype colon = -1;
  for (qsizetype j = 0; j < n; ++j) {
    const QChar c = text[j];
    if (c == u':') {
      colon = j;
      break;
    }
    if (c == u'/' || c == u'?' || c == u'#') break;
  }
  if (colon >= 0) {
    uri.scheme = text.first(colon);
    if (uri.scheme.isEmpty() || !isSchemeStart(uri.scheme[0])) return std::nullopt;
    for (QChar c : uri.scheme)
      if (!isSchemeChar(c)) return std::nullopt;
    i = colon + 1;
  }
  if (i + 2 <= n && text[i] == u'/' && text[i + 1] == u'/') {
    uri.hasAuthority = true;
    i += 2;
    // One walk finds the authority's end and its last "@" and ":".
    qsizetype end = i, at = -1, lastColon = -1;
    for (; end < n; ++end) {
      const QChar c = text[end];
      if (c == u'/' || c == u'?' || c == u'#') break;
      if (c == u'@') at = end - i;
      else if (c == u':') lastColon = end - i;
    }
    QStringView authority = text.sliced(i, end - i);
    i = end;
    if (at >= 0) {
      uri.hasUserInfo = true;
      uri.userInfo = authority.first(at);
      authority = authority.sliced(at + 1);
    }
    QStringView portText;
    if (authority.startsWith(u'[')) {
      const qsizetype close = authority.indexOf(u']');
      if (close < 0) return std::nullopt;
      uri.host = authority.first(close + 1);
      const QStringView rest = authority.sliced(close + 1);
      if (!rest.isEmpty()) {
        if (rest[0] != u':') return std::nullopt;
        portText = rest.sliced(1);
      }
    } else {
      const qsizetype portColon = lastColon > at ? lastColon - at - 1 : -1;
      uri.host = portColon >= 0 ? authority.first(portColon) : authority;
      if (portColon >= 0) portText = authority.sliced(portColon + 1);
      for (QChar c : uri.host)
        if (badHostChar(c)) return std::nullopt;
    }
    for (QChar c : portText)
      if (c < u'0' || c > u'9') return std::nullopt;
    if (portText.size() > 5 || portText.toInt() > 65535) return std::nullopt;
    uri.port = portText;
  }
  qsizetype end = i;
  while (end < n && text[end] != u'?' && text[end] != u'#') ++end;
  uri.path = text.sliced(i, end - i);
  i = end;
  if (i < n && text[i] == u'?') {
    end = i + 1;
    while (end < n && text[end] != u'#') ++end;
    uri.query = text.sliced(i + 1, end - i - 1);
    i = end;
  }
  if (i < n && text[i] == u'#') uri.fragment = text.sliced(i + 1);
  return uri;
}

std::optional<RawUri> RawUri::split(const QString& text) {
  const auto parts = RawUriView::split(text);
  if (!parts) return std::nullopt;
  RawUri uri;
  uri.scheme = parts->scheme.toString();
  uri.hasAuthority = parts->hasAuthority;
  uri.userInfo = parts->userInfo.toString();
  uri.hasUserInfo = parts->hasUserInfo;
  uri.host = parts->host.toString();
  uri.port = parts->port.toString();
  uri.path = parts->path.toString();
  uri.query = parts->query.toString();
  uri.fragment = parts->fragment.toString();
  return uri;
}
