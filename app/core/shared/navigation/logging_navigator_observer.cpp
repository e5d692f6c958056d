/*
 * Turns the navigator's notices into debug lines, crash-report breadcrumbs and the closing of the
 * keyboard. The current route's name lives in the process's navigation state and follows the top
 * of the stack: the pushed route, the one under a popped route, or the replacement. Route names
 * are redacted when they are written out, while the stored name stays as it was given.
 */
#include "core/shared/navigation/logging_navigator_observer.h"

#include "core/observability/app_errors.h"
#include "core/observability/redact_sensitive.h"
#include "core/shared/navigation/keyboard_dismisser.h"
#include "core/shared/navigation/navigation_process_state.h"
#include "core/shared/navigation/route.h"

#include <QApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString& navCurrentRouteName() { return NavigationProcessState::instance().currentRouteName; }

// Arguments may carry secrets (a Wi-Fi password, a device token).
QString navArgumentsText(const QVariant& arguments) {
  if (!arguments.isValid()) return QStringLiteral("null");
  // A map becomes one line of compact JSON; any other type is logged through its text form.
  if (arguments.typeId() == QMetaType::QVariantMap)
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(redactSensitiveMap(arguments.toMap())))
                                 .toJson(QJsonDocument::Compact));
  return redactSensitive(arguments.toString());
}

void navCrumb(const QString& type, const Route* from, const Route* to) {
  QVariantMap data{{"state", type}};
  // A missing side is left out of the data rather than written as null: the first push has a "to"
  // and no "from".
  if (from) data.insert("from", LoggingNavigatorObserver::describe(from));
  if (to) data.insert("to", LoggingNavigatorObserver::describe(to));
  AppErrors::breadcrumb(type, QStringLiteral("navigation"), data);
}
}  // namespace

QString LoggingNavigatorObserver::currentRouteName() { return navCurrentRouteName(); }

QString LoggingNavigatorObserver::describe(const Route* route) {
  if (!route) return QStringLiteral("null");
  // A route's name may carry a secret (an invitation's token).
  return route->name().isEmpty() ? route->typeName() : redactSensitive(route->name());
}

void LoggingNavigatorObserver::didPush(const Route& route, const Route*) {
  navCurrentRouteName() = route.name();
  // An invitation's page gets its token as its argument too, from the path
  // or given alone.
  const QString name = route.name();
  // The fixed path covers a token that is only in the arguments, and the comparison covers a name
  // that redaction changes. In both cases the whole argument is replaced; without an argument the
  // line still says null.
  const bool invitation = name == u"/dashboard/invite" || (!name.isEmpty() && redactSensitive(name) != name);
  const QString arguments = invitation && route.arguments().isValid() ? QString::fromUtf8(kRedacted)
                                                                      : navArgumentsText(route.arguments());
  qDebug().noquote() << "[Nav] push" << describe(&route) << arguments;
}

void LoggingNavigatorObserver::didPop(const Route& route, const Route* previous) {
  navCurrentRouteName() = previous ? previous->name() : QString();
  qDebug().noquote() << "[Nav] pop" << describe(&route);
}

void LoggingNavigatorObserver::didReplace(const Route* newRoute, const Route*) {
  navCurrentRouteName() = newRoute ? newRoute->name() : QString();
  qDebug().noquote() << "[Nav] replace" << describe(newRoute);
}

void KeyboardDismissOnNavigate::didPush(const Route& route, const Route*) {
  // A sheet or dialog has just been given the keys by the navigator; only a
  // field behind the new route loses them.
  QWidget* host = route.page() ? route.page()->parentWidget() : nullptr;
  QWidget* focused = QApplication::focusWidget();
  // The navigator enters a route before it tells its observers, so the focus may already be on the
  // new host or inside it. A route without a page gives no host here, and the focus is cleared.
  if (host && focused && (focused == host || host->isAncestorOf(focused))) return;
  KeyboardDismisser::dismiss();
}

void CrashReportNavigatorObserver::didPush(const Route& route, const Route* previous) {
  navCrumb(QStringLiteral("didPush"), previous, &route);
}

void CrashReportNavigatorObserver::didPop(const Route& route, const Route* previous) {
  // The leaving route is the origin and the one beneath it the destination, the reverse of a push.
  navCrumb(QStringLiteral("didPop"), &route, previous);
}

void CrashReportNavigatorObserver::didReplace(const Route* newRoute, const Route* oldRoute) {
  navCrumb(QStringLiteral("didReplace"), oldRoute, newRoute);
}
