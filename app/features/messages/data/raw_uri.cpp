#include "features/messages/data/raw_uri.h"

#include <QStringView>

namespace {

bool isSchemeStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isSchemeChar(QChar c) {
  return isSchemeStart(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Characters that no part of a host may hold, written or percent-encoded.
bool badHostChar(QChar c) {
  return c.unicode() <= 0x20 || c.unicode() == 0x7F || QStringView(u"<>\"{}|\\^`[]").contains(c);
}

}  // namespace

std::optional<RawUri> RawUri::split(const QString& text) {
  RawUri uri;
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
    uri.scheme = text.left(colon);
    if (uri.scheme.isEmpty() || !isSchemeStart(uri.scheme[0])) return std::nullopt;
    for (QChar c : uri.scheme)
      if (!isSchemeChar(c)) return std::nullopt;
    i = colon + 1;
  }
  if (text.mid(i, 2) == QLatin1String("//")) {
    uri.hasAuthority = true;
    i += 2;
    qsizetype end = i;
    while (end < n && text[end] != u'/' && text[end] != u'?' && text[end] != u'#') ++end;
    QString authority = text.mid(i, end - i);
    i = end;
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
      uri.hasUserInfo = true;
      uri.userInfo = authority.left(at);
      authority = authority.mid(at + 1);
    }
    QString portText;
    if (authority.startsWith(u'[')) {
      const qsizetype close = authority.indexOf(u']');
      if (close < 0) return std::nullopt;
      uri.host = authority.left(close + 1);
      const QString rest = authority.mid(close + 1);
      if (!rest.isEmpty()) {
        if (!rest.startsWith(u':')) return std::nullopt;
        portText = rest.mid(1);
      }
    } else {
      const qsizetype portColon = authority.lastIndexOf(u':');
      uri.host = portColon >= 0 ? authority.left(portColon) : authority;
      if (portColon >= 0) portText = authority.mid(portColon + 1);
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
  uri.path = text.mid(i, end - i);
  i = end;
  if (i < n && text[i] == u'?') {
    end = i + 1;
    while (end < n && text[end] != u'#') ++end;
    uri.query = text.mid(i + 1, end - i - 1);
    i = end;
  }
  if (i < n && text[i] == u'#') uri.fragment = text.mid(i + 1);
  return uri;
}
