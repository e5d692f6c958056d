/*
 * Logs a failed request under a category derived from the caller's source path. write() takes the
 * file name from the source location, and categoryFor() maps it to an area and reuses that area's
 * category.
 */
#include "core/shared/services/api/api_failure_log.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>

#include <deque>
#include <memory>

namespace {
// Features are tried first: "app/features/chat/x.cpp" gives "chat", "app/core/y.cpp" gives "core",
// and a path matching neither gives "api".
QString areaOf(const char* sourceFile) {
  static const QRegularExpression feature(QStringLiteral("(?:^|/)app/features/([a-z0-9_]+)/"));
  static const QRegularExpression layer(QStringLiteral("(?:^|/)app/(core|shell|platform)/"));
  const QString file = QString::fromUtf8(sourceFile);
  if (const auto m = feature.match(file); m.hasMatch()) return m.captured(1);
  if (const auto m = layer.match(file); m.hasMatch()) return m.captured(1);
  return QStringLiteral("api");
}
}  // namespace

const QLoggingCategory& ApiFailureLog::categoryFor(const char* sourceFile) {
  // A category keeps the pointer to its name: the names stay as long as the categories.
  static std::deque<QByteArray> names;
  static QHash<QString, std::shared_ptr<QLoggingCategory>> categories;
  const QString area = areaOf(sourceFile);
  auto it = categories.find(area);
  if (it == categories.end()) {
    // A deque does not move its elements when it grows at the end, so earlier name pointers stay
    // valid.
    names.push_back(QByteArrayLiteral("halvix.") + area.toUtf8());
    it = categories.insert(area, std::make_shared<QLoggingCategory>(names.back().constData(), QtInfoMsg));
  }
  return *it.value();
}

void ApiFailureLog::write(const std::source_location& caller, const QString& method, const QString& path,
                          const QString& what) {
  const qsizetype query = path.indexOf(QLatin1Char('?'));
  const QString bare = query < 0 ? path : path.left(query);
  // One arg call fills all three places, so an escape such as %20 in the path is not taken for a
  // placeholder.
  qCWarning(categoryFor(caller.file_name())).noquote()
      << QStringLiteral("%1 %2 failed: %3").arg(method.toUpper(), bare, what);
}
