#pragma once

// Reading route names that carry data, for the rules that turn them into
// targets (an id in the path, a query): what the shell's and the features'
// rules share.

#include "core/shared/navigation/app_routes.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace RouteNames {
// Path segments as a URI reader gives them: "/a/b/" has the segments a, b and "".
QStringList pathSegments(const QUrl& uri);
// The arguments when they are a text, else the empty text.
QString textArgument(const QVariant& arguments);
// The id of "/dashboard/<kind>/<id>"; nothing for another name or an empty id,
// which names nothing.
std::optional<QString> dashboardId(const QString& name, const QString& kind);
// A plain page route showing `screen`.
RouteTarget page(const QString& screen, RouteSettings settings, std::optional<QVariant> input = std::nullopt);
}  // namespace RouteNames
