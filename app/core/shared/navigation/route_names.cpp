/*
 * Splits route names into path segments, from which dashboardId() picks an id, and builds plain
 * page targets.
 */
#include "core/shared/navigation/route_names.h"

#include <utility>

QStringList RouteNames::pathSegments(const QUrl& uri) {
  QString path = uri.path(QUrl::FullyDecoded);
  if (path.isEmpty()) return {};
  // Only one leading slash goes, so "/" gives one empty segment where an empty path gives none.
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  return path.split(QLatin1Char('/'));
}

QString RouteNames::textArgument(const QVariant& arguments) {
  return arguments.typeId() == QMetaType::QString ? arguments.toString() : QString();
}

std::optional<QString> RouteNames::dashboardId(const QString& name, const QString& kind) {
  const QStringList segments = pathSegments(QUrl(name));
  // The count is exact: "/dashboard/x/7" gives "7" for kind "x", while a trailing slash adds a
  // fourth segment and gives nothing.
  if (segments.size() != 3 || segments[0] != QLatin1String("dashboard") || segments[1] != kind || segments[2].isEmpty())
    return std::nullopt;
  return segments[2];
}

RouteTarget RouteNames::page(const QString& screen, RouteSettings settings, std::optional<QVariant> input) {
  RouteTarget t;
  t.screen = screen;
  t.settings = std::move(settings);
  t.input = std::move(input);
  return t;
}
