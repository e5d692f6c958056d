#pragma once

// Turns a notification (its data and type) into an in-app route with
// arguments. Only routes that the route table opens are given; anything
// else, whatever the data asks for, gives the type's route or none.

#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

struct NotificationRoute {
  QString route;
  QVariantMap arguments;
};

class NotificationRouteResolver {
public:
  static std::optional<NotificationRoute> resolve(const QVariantMap& data, const QString& type);
  // Whether the route table opens `route`.
  static bool isKnownRoute(const QString& route, const QVariantMap& arguments);
};
