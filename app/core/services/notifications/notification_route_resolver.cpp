/*
 * Builds the arguments first and picks the route second, because both the route rewriting and the
 * fallback by type read and extend the same argument map. Selected data keys are copied, then
 * adjusted for the type, then overridden by the query of a route in the data. That route's path is
 * rewritten to a current screen and checked against the route table; if it fails, the type
 * supplies a route, which must pass the same check. No result means that neither candidate is
 * known.
 */
#include "core/services/notifications/notification_route_resolver.h"

#include "core/shared/navigation/known_routes.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <optional>

namespace {

QString routeText(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

// Empty text counts as absent, as do invalid and null values. False and 0 count as present,
// because their text is not empty.
bool routePresent(const QVariantMap& m, const QString& key) {
  const auto it = m.constFind(key);
  return it != m.constEnd() && it->isValid() && !it->isNull() && !it->toString().isEmpty();
}

// Keeps what the notification data already said; a value implied by a route only fills a gap.
void setIfAbsent(QVariantMap& args, const QString& key, const QVariant& value) {
  if (!routePresent(args, key)) args.insert(key, value);
}

// A query value replaces an argument only in the type the argument already
// has (screens read numbers and flags as such); text that does not fit is
// dropped.
std::optional<QVariant> routeTypedLike(const QVariant& earlier, const QString& text) {
  switch (earlier.typeId()) {
    case QMetaType::Bool:
      // Only the exact lowercase words are flags; "1" or "True" leaves the earlier value in place.
      if (text == u"true" || text == u"false") return QVariant(text == u"true");
      return std::nullopt;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: {
      bool ok = false;
      const double n = text.toDouble(&ok);
      if (!ok) return std::nullopt;
      // The number is converted back to the argument's own type, so "12" for an integer argument
      // stays an integer and not a double.
      QVariant v(n);
      if (!v.convert(earlier.metaType())) return std::nullopt;
      return v;
    }
    default:
      // Covers text arguments and also keys with no earlier value, so a query can add new
      // arguments, as text.
      return QVariant(text);
  }
}

// Rewrites route forms to the screens that serve them and moves the part of the path that would be
// lost into the arguments. For example, "/dashboard/ai-chat/42" becomes "/dashboard/ai-room" with
// roomId 42, unless a roomId is already there. A route matching neither pattern comes back
// unchanged.
QString normalizeRoute(const QString& route, QVariantMap& args) {
  if (route.isEmpty()) return {};
  static const QRegularExpression aiChat(QStringLiteral("^/dashboard/ai-chat/(.+)$"));
  if (const auto m = aiChat.match(route); m.hasMatch()) {
    setIfAbsent(args, QStringLiteral("roomId"), m.captured(1));
    return QStringLiteral("/dashboard/ai-room");
  }
  static const QRegularExpression actions(QStringLiteral("^/dashboard/([A-Za-z]+)-actions$"));
  const auto m = actions.match(route);
  // These match the pattern too but are screens themselves. Without the list,
  // "/dashboard/device-actions" would be read as the name "device" and end at the device
  // configuration.
  static const QStringList kept = {"/dashboard/device-actions", "/dashboard/temperature-actions",
                                   "/dashboard/voicehub-actions", "/dashboard/detector-actions",
                                   "/dashboard/ir-actions"};
  if (!m.hasMatch() || kept.contains(route)) return route;
  const QString name = m.captured(1);
  const QString lower = name.toLower();
  static const QStringList detectors = {"gas", "smoke", "flame", "gasdetector", "smokedetector", "flamedetector"};
  static const QStringList covers = {"curtain", "garagedoor", "window", "doorrail", "blind", "cover"};
  if (detectors.contains(lower)) {
    // The name is passed on in its original case; the lowercase form serves only the comparisons.
    setIfAbsent(args, QStringLiteral("detector"), name);
    return QStringLiteral("/dashboard/detector-actions");
  }
  if (lower == u"temperature") return QStringLiteral("/dashboard/temperature-actions");
  if (lower == u"voicehub") return QStringLiteral("/dashboard/voicehub-actions");
  if (lower == u"ir" || lower == u"irdevice") return QStringLiteral("/dashboard/ir-actions");
  if (covers.contains(lower)) {
    setIfAbsent(args, QStringLiteral("cover"), name);
    return QStringLiteral("/dashboard/cover-control");
  }
  // Any other name, such as "lamp" in "/dashboard/lamp-actions", opens the general device screen.
  return QStringLiteral("/dashboard/device-config");
}

// Matches the type without regard to case. Alerts are handled by their suffix before the table is
// searched, and a device id decides only for types that nothing else matched.
QString routeForType(const QString& rawType, QVariantMap& args) {
  const QString type = rawType.toLower();
  if (type.endsWith(u"-alert")) {
    // Removes the six characters of "-alert", so "gas-alert" leaves "gas".
    const QString part = type.chopped(6);
    if (part == u"gas" || part == u"smoke" || part == u"flame") {
      // An explicit detector wins, then the device type, and last the word from the alert type
      // itself.
      if (!routePresent(args, QStringLiteral("detector")))
        args.insert(QStringLiteral("detector"),
                    routePresent(args, QStringLiteral("deviceType")) ? args.value(QStringLiteral("deviceType")) : QVariant(part));
      return QStringLiteral("/dashboard/detector-actions");
    }
    if (part == u"temperature") return QStringLiteral("/dashboard/temperature-actions");
    if (part == u"voicehub") return QStringLiteral("/dashboard/voicehub-actions");
    return QStringLiteral("/dashboard/device-config");
  }
  // The call types have an empty route on purpose of the lookup: they match here, so a device id
  // cannot send them to the device configuration, and the empty route then fails the known-route
  // check.
  static const QList<std::pair<QStringList, QString>> table = {
      {{"dm"}, "/dashboard/messages"},
      {{"agent-call", "agent_call"}, "/dashboard/ai-room"},
      {{"socket"}, "/dashboard/device-actions"},
      {{"reminder", "schedule"}, "/dashboard/messages/schedules"},
      {{"connection-request", "connection-accepted", "connection"}, "/dashboard/connections"},
      {{"access", "access_request", "access-request", "emergency_access_granted"}, "/dashboard/access-requests"},
      {{"share", "share_confirm_code"}, "/dashboard/sharing"},
      {{"device-health", "security"}, "/dashboard/device-config"},
      {{"device-provisioning"}, "/dashboard/devices"},
      {{"wallet", "payment", "topup"}, "/dashboard/wallet"},
      {{"billing"}, "/dashboard/billing"},
      {{"company_task"}, "/orvane/automations/scheduled"},
      {{"company_invitation", "invitation"}, "/dashboard/company"},
      {{"agent_relay", "agent-relay"}, "/dashboard/agent-relay"},
      {{"missed_call"}, "/dashboard/messages"},
      {{"incoming_call", "call", "call_ended", "call_handled"}, ""},
  };
  if (type == u"ai")
    return routePresent(args, QStringLiteral("roomId")) ? QStringLiteral("/dashboard/ai-room") : QStringLiteral("/dashboard/ai-rooms");
  for (const auto& [types, route] : table)
    if (types.contains(type)) return route;
  // A support call is kept out of the device fallback and gets no route even when it carries a
  // device id.
  if (type != u"ai_support_call" && routePresent(args, QStringLiteral("deviceId"))) return QStringLiteral("/dashboard/device-config");
  return {};
}

}  // namespace

bool NotificationRouteResolver::isKnownRoute(const QString& route, const QVariantMap& arguments) {
  if (route.isEmpty()) return false;
  return KnownRoutes::current().contains(RouteSettings{route, arguments});
}

// The order of steps matters: later inserts overwrite earlier ones, so query values win over
// copied data, while the route rewriting only fills gaps.
std::optional<NotificationRoute> NotificationRouteResolver::resolve(const QVariantMap& data, const QString& type) {
  QVariantMap args;
  static const QStringList copied = {
      "deviceId", "deviceType", "socketId", "socketName", "socketIcon", "roomId", "chatRoomId", "event",
      "messageId", "resourceId", "resourceType", "confirmationId", "temperatureId", "cameraId", "extensionId", "irId",
      "detector", "cover", "accessEventType", "granteeUserId", "threadId", "fromUserId", "viaAgent", "mode",
      "message", "brief", "taskId", "taskName", "outcome", "tenantRootId", "spaceId", "membershipId"};
  // Only listed keys with a non-empty value are carried over, so a later presence check is not
  // misled by blank entries.
  for (const QString& key : copied)
    if (routePresent(data, key)) args.insert(key, data.value(key));
  if (!type.isEmpty()) args.insert(QStringLiteral("notificationType"), type);
  if (routePresent(data, QStringLiteral("otherUserId"))) args.insert(QStringLiteral("openUserId"), data.value("otherUserId"));
  if (type == u"missed_call" && !routePresent(args, QStringLiteral("openUserId"))) {
    // The second spelling is read only when the first key is missing altogether, not when it is
    // empty.
    const QVariant caller = data.contains("callerId") ? data.value("callerId") : data.value("caller_id");
    if (!routeText(caller).isEmpty()) args.insert(QStringLiteral("openUserId"), caller);
  }
  if (type == u"agent-call" || type == u"agent_call") {
    args.insert(QStringLiteral("agentCall"), true);
    // A missing or unrecognised mode becomes "conversational"; only "announcement", in any case,
    // selects the other one.
    const QString mode = data.contains("mode") ? routeText(data.value("mode")) : QStringLiteral("conversational");
    args.insert(QStringLiteral("callMode"),
                mode.toLower() == u"announcement" ? QStringLiteral("announcement") : QStringLiteral("conversational"));
    // The first non-empty text of message, brief and body becomes the brief, replacing one copied
    // above.
    QString brief = routeText(data.value("message"));
    if (brief.isEmpty()) brief = routeText(data.value("brief"));
    if (brief.isEmpty()) brief = routeText(data.value("body"));
    if (!brief.isEmpty()) args.insert(QStringLiteral("brief"), brief);
  }
  if (type == u"agent_relay") {
    const QString from = routeText(data.value("fromUserId"));
    if (!from.isEmpty()) {
      // The sender is stored under both keys, and here replaces an openUserId taken from
      // otherUserId.
      args.insert(QStringLiteral("with"), from);
      args.insert(QStringLiteral("openUserId"), from);
    }
    QString thread = routeText(data.value("threadId"));
    if (thread.isEmpty()) thread = routeText(data.value("thread"));
    if (!thread.isEmpty()) args.insert(QStringLiteral("thread"), thread);
  }
  if (routePresent(data, QStringLiteral("tab"))) args.insert(QStringLiteral("subTab"), data.value("tab"));
  // Runs before the route is rewritten, so with chatRoomId 7 and the route "/dashboard/ai-chat/9"
  // the room stays 7.
  if (!routePresent(args, QStringLiteral("roomId")) && routePresent(args, QStringLiteral("chatRoomId")))
    args.insert(QStringLiteral("roomId"), args.value("chatRoomId"));

  QString route = routeText(data.contains("route") ? data.value("route") : data.value("Route"));
  if (!route.isEmpty()) {
    const QUrl uri(route, QUrl::StrictMode);
    if (uri.isValid()) {
      // Only the path is kept for the lookup; a scheme, host, query or fragment would stop it from
      // matching a plain route. Text that is not a valid URL goes on unchanged and has to pass the
      // table check as it is.
      if (!uri.path().isEmpty()) route = uri.path();
      for (const auto& [key, value] : QUrlQuery(uri).queryItems(QUrl::FullyDecoded)) {
        if (value.isEmpty()) continue;
        // For "/dashboard/messages?with=42" and no earlier "with", the text 42 is stored there
        // and, below, as openUserId too.
        const auto typed = routeTypedLike(args.value(key), value);
        if (!typed) continue;
        args.insert(key, *typed);
        if (key == u"with") args.insert(QStringLiteral("openUserId"), value);
      }
    }
  }

  // Routes from the data are taken only when the table opens them.
  QString chosen = normalizeRoute(route, args);
  // Arguments filled while rewriting a rejected route stay in the map and are seen by the
  // fallback.
  if (!isKnownRoute(chosen, args)) chosen = routeForType(type, args);
  if (!isKnownRoute(chosen, args)) return std::nullopt;

  // Done last, since only now is the screen settled; it falls back to the device id when no
  // temperature id was given.
  if (chosen == u"/dashboard/temperature-actions" && !routePresent(args, QStringLiteral("temperatureId")) &&
      routePresent(args, QStringLiteral("deviceId")))
    args.insert(QStringLiteral("temperatureId"), args.value("deviceId"));
  return NotificationRoute{chosen, args};
}
