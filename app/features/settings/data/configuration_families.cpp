/*
 * Loads the raw device lists of one user and gathers them in a ConfigFamilies for
 * ConfigurationDevices::merge. The power strips are awaited first and their error reaches the
 * caller. The other families are then started together, since a QCoro task runs as soon as it is
 * called, and are awaited one by one. Each of them turns a standard exception into an empty list,
 * so one failing family does not take the rest down.
 */
#include "features/settings/data/configuration_families.h"

#include "core/shared/services/api/api_client.h"
#include "features/sessions/data/session_api.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <exception>
#include <utility>
#include <vector>

namespace {

// Gives the second spelling of a list key, so "items" is also looked up as "Items".
QString configUpperFirst(QString key) {
  if (!key.isEmpty()) key[0] = key[0].toUpper();
  return key;
}

// GET `path` with the user id; the list under the first of `keys` that the
// data holds as a list (bare answers come under "value").
QCoro::Task<QList<QJsonObject>> configList(QString path, QString userId, QStringList keys) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse response = co_await ApiClient::request(path, std::move(options));
  const QJsonObject data = response.data.value_or(QJsonObject());
  QList<QJsonObject> out;
  for (const QString& key : keys) {
    const QJsonValue v = data.value(key);
    // A missing or null key moves on to the next spelling. The first key with any other value ends
    // the search, and a value that is not a list then gives no entries.
    if (v.isUndefined() || v.isNull()) continue;
    for (const QJsonValue& e : v.toArray())
      if (e.isObject()) out.append(e.toObject());
    break;
  }
  co_return out;
}

// A family that fails counts as empty, without a message.
QCoro::Task<QList<QJsonObject>> configSafeList(QCoro::Task<QList<QJsonObject>> task) {
  try {
    // The wrapped task keeps its exception until it is awaited, so the await has to stand inside
    // the try. Exceptions not derived from std::exception still pass through.
    QList<QJsonObject> list = co_await std::move(task);
    co_return list;
  } catch (const std::exception&) {
    // The page lists what the other families gave; this family shows nothing.
    co_return QList<QJsonObject>{};
  }
}

QCoro::Task<QList<ConfigFamilies::UserHub>> configUserHubs(QString userId) {
  QList<ConfigFamilies::UserHub> out;
  try {
    const QList<UserDevice> hubs = co_await SessionApi::hubsByUser(userId);
    for (const UserDevice& h : hubs) out.append({h.id, h.name, h.online});
  } catch (const std::exception&) {
    // No hubs of the user's device list: the hub list still shows its own.
    out.clear();
  }
  co_return out;
}

// Has no handler of its own; fetch wraps it in configSafeList.
QCoro::Task<QList<QJsonObject>> configVoiceHubs(QString userId) {
  const QList<QJsonObject> list = co_await ApiClient::getVoiceHubsByUser(userId);
  co_return list;
}

}  // namespace

QCoro::Task<ConfigFamilies> ConfigurationFamilies::fetch(QString userId) {
  ConfigFamilies f;
  // Awaited before anything else starts, so when the strips fail no other family is requested.
  f.strips = co_await ApiClient::getExtensionsByUser(userId);

  // Every other family at once; each waits in the page's order below.
  QCoro::Task<QList<QJsonObject>> temperatures = configSafeList(configList(
      QStringLiteral("/Temperature/getByUserId"), userId, {QStringLiteral("Temperatures"), QStringLiteral("temperatures")}));
  QCoro::Task<QList<QJsonObject>> hubs =
      configSafeList(configList(QStringLiteral("/Hub/getByUserId"), userId, {QStringLiteral("Hubs"), QStringLiteral("hubs")}));
  // Filled in detectorFamilies() order, which merge relies on when it pairs each list with its
  // family by index.
  std::vector<QCoro::Task<QList<QJsonObject>>> detectors;
  for (const ConfigDetectorFamily& family : ConfigurationDevices::detectorFamilies()) {
    const QString key = family.listKey;
    detectors.push_back(configSafeList(configList(QLatin1Char('/') + family.restType +
                                                      QStringLiteral("/getByUserId"),
                                                  userId, {key, configUpperFirst(key)})));
  }
  // Kept in sensorKinds() order for the same pairing.
  std::vector<QCoro::Task<QList<QJsonObject>>> kinds;
  for (SensorKind kind : ConfigurationDevices::sensorKinds()) {
    const QString key = SensorKindX::listKey(kind);
    kinds.push_back(configSafeList(configList(QLatin1Char('/') + SensorKindX::controller(kind) +
                                                  QStringLiteral("/getByUserId"),
                                              userId, {key, configUpperFirst(key)})));
  }
  QCoro::Task<QList<ConfigFamilies::UserHub>> userHubs = configUserHubs(userId);
  QCoro::Task<QList<QJsonObject>> voiceHubs = configSafeList(configVoiceHubs(userId));
  QCoro::Task<QList<QJsonObject>> cameras =
      configSafeList(configList(QStringLiteral("/cameras"), userId, {QStringLiteral("cameras"), QStringLiteral("Cameras")}));

  // All requests are under way by now, so the order of these awaits only decides where results go,
  // and the total wait is about that of the slowest family.
  f.temperatures = co_await std::move(temperatures);
  f.hubs = co_await std::move(hubs);
  // A failed family still appends an empty list. Leaving it out would shift later lists onto the
  // wrong family.
  for (auto& t : detectors) f.detectors.append(co_await std::move(t));
  for (auto& t : kinds) f.kinds.append(co_await std::move(t));
  f.userHubs = co_await std::move(userHubs);
  f.voiceHubs = co_await std::move(voiceHubs);
  f.cameras = co_await std::move(cameras);
  co_return f;
}
