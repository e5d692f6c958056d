/*
 * Gives the demo's second user an account of its own on the shared backend. A table of fixed
 * replies, keyed by method and path, is built once and captured by a request filter. The filter
 * looks at whose request it is, answers the second user from the table and returns no reply for
 * other users or unlisted paths. The connections list is built inside the filter because its
 * content depends on the query, and the wallet is a plain route because its path already names the
 * user.
 */
#include "demo_users.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// A flat with one temperature sensor and a camera; its power strips are
// DemoDevices'. Lists it does not have are answered empty, in their shape.
QHash<QPair<QString, QString>, FakeReply> secondUsersRoutes() {
  // Builds the same method and path pair that the filter looks up, so a path must be written
  // exactly as it is requested, including its case.
  const auto get = [](const char* path) { return qMakePair(QStringLiteral("GET"), QString::fromLatin1(path)); };
  // An empty list still needs its key: none("hubs") answers with data {"hubs": []}.
  const auto none = [](const char* list) { return demoOk(QJsonObject{{QString::fromLatin1(list), QJsonArray{}}}); };
  QHash<QPair<QString, QString>, FakeReply> routes;
  // The id is the one the filter compares with, so the profile and the request's user agree.
  const FakeReply profile = demoOk(QJsonObject{{"id", DemoUsers::secondId},
                                                {"firstName", "Riley"},
                                                {"lastName", "Park"},
                                                {"userName", "riley"},
                                                {"email", DemoUsers::secondLogin}});
  // The server's routes take any case; the messages page asks in lower case.
  routes.insert(get("/User/get"), profile);
  routes.insert(get("/user/get"), profile);
  routes.insert(get("/Temperature/getByUserId"),
                demoOk(QJsonObject{{"temperatures", QJsonArray{QJsonObject{{"id", "riley-temp-1"},
                                                                           {"temperatureName", "Studio"},
                                                                           {"lastTemperatureC", 23.1},
                                                                           {"lastHumidityPercent", 38.0},
                                                                           {"isAlive", true}}}}}));
  routes.insert(get("/cameras"),
                demoOk(QJsonObject{{"cameras", QJsonArray{QJsonObject{
                                                   {"cameraId", "riley-cam-1"}, {"name", "Balcony"}, {"isAlive", true}}}}}));
  // Pairs each path with the key its empty array sits under. The key is spelled out because it
  // can't be derived from the path, as "airQualitys" shows.
  for (const auto& [path, list] :
       {std::pair{"/SmokeDetector/getByUserId", "smokeDetectors"}, std::pair{"/GasDetector/getByUserId", "gasDetectors"},
        std::pair{"/AirQuality/getByUserId", "airQualitys"}, std::pair{"/SoilProbe/getByUserId", "soilProbes"},
        std::pair{"/Curtain/getByUserId", "curtains"}, std::pair{"/GarageDoor/getByUserId", "garageDoors"},
        std::pair{"/VoiceHub/getByUserId", "voiceHubs"}, std::pair{"/Hub/getByUserId", "hubs"},
        std::pair{"/device/getByUserId", "devices"}})
    routes.insert(get(path), none(list));
  // This list and the two chat room lists are the data itself, a bare array without a key around
  // it.
  routes.insert(get("/IR/devices"), demoOk(QJsonArray{}));
  routes.insert(get("/ChatRoom/getByUserId"), demoOk(QJsonArray{}));
  routes.insert(get("/ChatRoom/latest"), demoOk(QJsonArray{}));
  routes.insert(get("/contacts"), demoOk(QJsonObject{{"total", 0}, {"items", QJsonArray{}}}));
  routes.insert(get("/notification/inbox/unread-count"), demoOk(QJsonObject{{"unreadCount", 0}}));
  routes.insert(get("/twofactor/status"), demoOk(QJsonObject{{"twoFactorEnabled", false}, {"totpEnabled", false}}));
  // No agent runtime is linked to this account: its agent page shows the sample agent.
  routes.insert(get("/api/agent/agents"),
                FakeReply::json(QJsonObject{{"error", "No agent runtime is linked to this account."}}, 404));
  return routes;
}

}  // namespace

// Installs the filter, which owns its copies of the table and of userOf, so nothing passed in
// besides the backend has to outlive the call.
void addSecondUserDemo(FakeBackend& backend, DemoUsers::UserOf userOf) {
  backend.setFilter([routes = secondUsersRoutes(), userOf = std::move(userOf)](
                        const RecordedRequest& r) -> std::optional<FakeReply> {
    // Has to come first: without it the first user would get the second user's data.
    if (userOf(r) != DemoUsers::secondId) return std::nullopt;
    // The first account is the second's one connection.
    if (r.method == u"GET" && r.path == u"/connections/list") {
      QJsonArray people;
      // The connection is listed for type "connected" and when no type is given; another type,
      // such as "pending", gets an empty array.
      if (r.query.queryItemValue(QStringLiteral("type")) == u"connected" || !r.query.hasQueryItem(QStringLiteral("type")))
        people.append(QJsonObject{{"connectionId", "demo-connection-riley"},
                                  {"status", "accepted"},
                                  {"user", QJsonObject{{"userId", DemoUsers::firstId},
                                                       {"firstName", "Demo"},
                                                       {"lastName", "User"},
                                                       {"email", DemoUsers::firstLogin},
                                                       {"accountName", "demo"}}}});
      return demoOk(people);
    }
    const auto it = routes.constFind(qMakePair(r.method, r.path));
    // A path or method outside the table gets no reply from the filter; a POST to /contacts ends
    // here, as the table holds GET entries only.
    if (it == routes.constEnd()) return std::nullopt;
    return *it;
  });
  // The path ends in the second user's id, so it can't be mistaken for another user's wallet and
  // needs no check of the sender.
  backend.on("GET", "/wallet/" + DemoUsers::secondId,
             demoOk(QJsonObject{{"wallets", QJsonArray{QJsonObject{{"currencyIso", "EUR"}, {"amountMinor", 1200}}}}}));
}
