#include "core/shared/services/link_ids.h"

#include <QStringList>
#include <QUrlQuery>

#include <algorithm>

namespace LinkIds {

bool printable(const QString& text, qsizetype max) {
  if (text.isEmpty() || text.size() > max) return false;
  // Format characters are the direction marks, embeddings, overrides and
  // isolates (and the invisible joiners); surrogates stand for characters
  // outside the basic plane, which no link value of ours uses.
  return std::none_of(text.begin(), text.end(), [](QChar c) {
    return !c.isPrint() || c.category() == QChar::Other_Format || c.isSurrogate();
  });
}

bool acceptable(const QString& id) {
  if (!printable(id, maxLength) || id == u"." || id == u"..") return false;
  return !id.contains(u'/') && !id.contains(u'\\');
}

namespace {
QString withoutControls(const QString& text) {
  QString visible = text;
  visible.removeIf(
      [](QChar c) { return c.category() == QChar::Other_Format || c.category() == QChar::Other_Control; });
  return visible;
}
QString inIsolate(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }
}  // namespace

QString isolated(const QString& text) { return inIsolate(withoutControls(text)); }

QString shown(const QString& text) {
  QString visible = withoutControls(text);
  if (visible.size() > shownLength) {
    const qsizetype head = shownLength / 2;
    const qsizetype tail = shownLength - head - 1;
    visible = visible.left(head) + QChar(0x2026) + visible.right(tail);
  }
  return inIsolate(visible);
}

}  // namespace LinkIds

QString LinkIds::query(const QUrl& link, const QString& name) {
  return QUrlQuery(link).queryItemValue(name, QUrl::FullyDecoded);
}

QString LinkIds::firstSegment(const QUrl& link) {
  const QStringList segments = link.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return segments.isEmpty() ? QString() : QUrl::fromPercentEncoding(segments.first().toUtf8());
}
