/*
 * Picks a page's preview out of its head with regular expressions. Each meta or link tag is cut
 * out by a pattern and split into a map by previewAttributes; parseLinkPreviewHtml then chooses
 * among the values found by a fixed priority. Texts are cleaned before they are shortened, and
 * addresses are made absolute or left empty. Nothing is kept between calls except the compiled
 * patterns.
 */
#include "features/messages/data/link_preview_html.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <initializer_list>

namespace {

// Only the entities listed here are decoded; any other reference stays as written.
QString previewUnescape(QString s) {
  s.replace(QLatin1String("&quot;"), QLatin1String("\""));
  s.replace(QLatin1String("&#39;"), QLatin1String("'"));
  s.replace(QLatin1String("&apos;"), QLatin1String("'"));
  s.replace(QLatin1String("&lt;"), QLatin1String("<"));
  s.replace(QLatin1String("&gt;"), QLatin1String(">"));
  s.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
  // Last, so "&amp;lt;" stays "&lt;".
  s.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return s;
}

// Values are unescaped once, where they are read: "&amp;lt;" stays "&lt;".
// Runs of white space become one space; other control characters (NUL,
// 0x01, the separators 0x1c to 0x1f, DEL) are dropped.
QString previewClean(const QString& s) {
  QString out;
  out.reserve(s.size());
  bool space = false;
  for (const QChar c : s) {
    // Tested before the control category, because tab and newline are control characters too and
    // dropping them would join two words. The space is written only ahead of the next kept
    // character, so none leads or trails.
    if (c.isSpace()) {
      space = true;
      continue;
    }
    if (c.category() == QChar::Other_Control) continue;
    if (space && !out.isEmpty()) out += u' ';
    space = false;
    out += c;
  }
  return out;
}

// Cut to n − 1 characters and "…"; a cut never splits a surrogate pair.
QString previewTruncate(const QString& s, int limit) {
  // Counts code points, not UTF-16 units, so an emoji stored as a surrogate pair counts as one.
  const QList<uint> points = s.toUcs4();
  if (points.size() <= limit) return s;
  // With a limit of 120, a text of 121 code points keeps 119, loses any white space at the cut and
  // gains the ellipsis.
  QString cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), limit - 1);
  while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
  return cut + QChar(0x2026);
}

QHash<QString, QString> previewAttributes(const QString& tag) {
  static const QRegularExpression attribute(QStringLiteral(R"re(([\w][\w:-]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s">]+)))re"),
                                            QRegularExpression::UseUnicodePropertiesOption);
  QHash<QString, QString> out;
  for (auto it = attribute.globalMatch(tag); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString value;
    // Groups 2 to 4 are the double-quoted, single-quoted and bare forms. A group that took no part
    // has a start of -1, which tells it from an empty quoted value.
    for (int g = 2; g <= 4; ++g)
      if (m.capturedStart(g) >= 0) {
        value = m.captured(g);
        break;
      }
    out.insert(m.captured(1).toLower(), previewUnescape(value));
  }
  return out;
}

QString previewAbsolute(const QString& reference, const QUrl& page) {
  const QString trimmed = reference.trimmed();
  if (trimmed.isEmpty()) return {};
  const QUrl ref(trimmed, QUrl::StrictMode);
  if (!ref.isValid()) return {};
  // A reference such as "/a.png" or "//host/a.png" has no scheme and takes what it lacks from the
  // page.
  const QUrl resolved = ref.scheme().isEmpty() ? page.resolved(ref) : ref;
  const QString scheme = resolved.scheme().toLower();
  // Checked after resolving, so "data:" and "javascript:" references end up empty, which blanks
  // that one field and not the whole preview.
  if ((scheme != u"http" && scheme != u"https") || resolved.host().isEmpty()) return {};
  return resolved.toString(QUrl::FullyEncoded);
}

}  // namespace

std::optional<LinkPreviewData> parseLinkPreviewHtml(const QString& html, const QUrl& page) {
  // Only a real head counts: from "<head>" (or "<head …>") to the first
  // "</head>" after it. A page without one gives nothing, so a stray
  // "</head>" cannot open the whole page to the scan.
  static const QRegularExpression headTag(QStringLiteral(R"re(<head(?=[\s>/]))re"), QRegularExpression::CaseInsensitiveOption);
  // The lookahead keeps "<header>" from passing as a head.
  const QRegularExpressionMatch opened = headTag.match(html);
  if (!opened.hasMatch()) return std::nullopt;
  const qsizetype from = opened.capturedEnd(0);
  const qsizetype end = html.indexOf(QLatin1String("</head>"), from, Qt::CaseInsensitive);
  // Without a closing tag, as when the download was cut short, the scan runs to the end of the
  // text.
  const QString headText = html.mid(from, end < 0 ? -1 : end - from);

  static const QRegularExpression metaTag(QStringLiteral(R"re(<meta\b[^>]*>)re"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression linkTag(QStringLiteral(R"re(<link\b[^>]*>)re"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression titleTag(QStringLiteral(R"re(<title[^>]*>([\s\S]*?)</title>)re"),
                                           QRegularExpression::CaseInsensitiveOption);

  enum Slot { ogTitle, cardTitle, ogDescription, cardDescription, plainDescription, ogImage, cardImage, siteName, kSlotCount };
  // One entry per kind of tag, so the priority is applied after the scan and the order of
  // different tags in the page does not matter.
  std::optional<QString> found[kSlotCount];
  const auto slotOf = [](const QString& key) -> int {
    if (key == u"og:title") return ogTitle;
    if (key == u"twitter:title") return cardTitle;
    if (key == u"og:description") return ogDescription;
    if (key == u"twitter:description") return cardDescription;
    if (key == u"description") return plainDescription;
    if (key == u"og:image" || key == u"og:image:url" || key == u"og:image:secure_url") return ogImage;
    if (key == u"twitter:image" || key == u"twitter:image:src") return cardImage;
    if (key == u"og:site_name") return siteName;
    return -1;
  };
  for (auto it = metaTag.globalMatch(headText); it.hasNext();) {
    const QHash<QString, QString> a = previewAttributes(it.next().captured(0));
    // Either attribute may carry any of the keys; "property" is preferred when a tag has both.
    const QString key = (a.contains(QStringLiteral("property")) ? a.value(QStringLiteral("property"))
                                                                : a.value(QStringLiteral("name")))
                            .toLower();
    const QString content = a.value(QStringLiteral("content"));
    // Skipping empty content leaves the slot open for a later tag or a source of lower priority.
    if (key.isEmpty() || content.isEmpty()) continue;
    const int slot = slotOf(key);
    // The first tag of a kind wins, so with several "og:image" tags the first one is used.
    if (slot >= 0 && !found[slot]) found[slot] = content;
  }

  QString icon;
  for (auto it = linkTag.globalMatch(headText); it.hasNext();) {
    const QHash<QString, QString> a = previewAttributes(it.next().captured(0));
    const QString rel = a.value(QStringLiteral("rel")).toLower();
    const QString href = a.value(QStringLiteral("href"));
    // A substring test, so "apple-touch-icon" serves as a fallback.
    if (!rel.contains(u"icon") || href.isEmpty()) continue;
    icon = href;
    // An exact match ends the search. Until then each later candidate replaces the one before, so
    // among fallbacks alone the last is taken.
    if (rel == u"icon" || rel == u"shortcut icon") break;
  }

  std::optional<QString> titleText;
  // Element text has not been through previewAttributes, so it is unescaped here; the meta values
  // already were.
  if (const QRegularExpressionMatch m = titleTag.match(headText); m.hasMatch()) titleText = previewUnescape(m.captured(1));

  const auto first = [](std::initializer_list<const std::optional<QString>*> candidates) -> QString {
    for (const auto* c : candidates)
      if (*c) return **c;
    return {};
  };
  const QString title = previewClean(first({&found[ogTitle], &found[cardTitle], &titleText, &found[siteName]}));
  const QString description =
      previewClean(first({&found[ogDescription], &found[cardDescription], &found[plainDescription]}));
  // Checked after cleaning, so a title of nothing but spaces or control characters counts as none.
  if (title.isEmpty() && description.isEmpty()) return std::nullopt;

  LinkPreviewData data;
  data.host = page.host();
  data.title = previewTruncate(title, linkPreviewTitleLimit);
  data.description = previewTruncate(description, linkPreviewDescriptionLimit);
  data.imageUrl = previewAbsolute(first({&found[ogImage], &found[cardImage]}), page);
  // Without an icon link the conventional path at the root of the page's host is used; whether it
  // exists is not checked here.
  data.faviconUrl = previewAbsolute(icon.isEmpty() ? QStringLiteral("/favicon.ico") : icon, page);
  return data;
}
