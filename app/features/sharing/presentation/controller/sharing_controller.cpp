/*
 * Keeps the state behind the sharing page: the devices, the people they are shared with, and the
 * invites, saves, revocations and AI shares that change this. start() launches two independent
 * loads; loadData() first shows a cached picture, then fetches sixteen sources, builds a Picture,
 * applies it in one go and writes it to the cache. m_generation lets a newer loadData() overrule
 * an older one. Ticks for an invite or a person change only memory until invite() or savePerson()
 * sends them, and a reload replaces them. After a wait, methods check a QPointer to the controller
 * before they use members again.
 */
#include "features/sharing/presentation/controller/sharing_controller.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/services/ai_platform/plan_names.h"
#include "core/services/devices/sockets_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/email_check.h"
#include "core/shared/utils/json_number.h"
#include "features/sharing/data/sharing_api.h"
#include "l10n/keys/core.h"

#include <QJsonArray>
#include <QPointer>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const AppLocalizations& sharingTexts() { return AppLocalizationScope::instance().current(); }

// Rethrows the failure to find its type: an ApiException gives its message, another std::exception
// its what() read as UTF-8, anything else a fixed text. The pointer must not be null, as
// rethrowing a null one is undefined; the callers pass std::current_exception() from inside a
// catch block.
QString sharingFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Accepts ids and names that come as a string, number or boolean. Null, a missing value, an array
// or an object gives empty text, which callers treat as no value.
QString sharingJsonText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return JsonNumber::text(v);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// Inside loadData() this reaches the outer catch, so the message with the path ends up in m_error
// and the load applies nothing.
[[noreturn]] void sharingBadShape(const QString& path) {
  throw ApiException(200, QStringLiteral("Unexpected response shape: ") + path);
}

// The objects of a list; anything in it that is not an object fails the load.
QList<QJsonObject> sharingObjects(const QJsonArray& list, const QString& path) {
  QList<QJsonObject> out;
  out.reserve(list.size());
  for (const QJsonValue& e : list) {
    if (!e.isObject()) sharingBadShape(path);
    out.append(e.toObject());
  }
  return out;
}

// The list under the first present key; a present value of another kind fails the load.
QList<QJsonObject> sharingListAt(const std::optional<QJsonObject>& data, std::initializer_list<const char*> keys,
                                 const QString& path) {
  if (!data) return {};
  for (const char* k : keys) {
    const QJsonValue v = data->value(QLatin1String(k));
    // Only a missing key moves on to the next one. A JSON null counts as present and fails the
    // load, while an object with none of the keys gives an empty list.
    if (v.isUndefined()) continue;
    if (!v.isArray()) sharingBadShape(path);
    return sharingObjects(v.toArray(), path);
  }
  return {};
}

// One request of the page's load; withUser adds the signed-in user's id to the query.
struct SharingSource {
  const char* path;
  bool withUser;
};

// The position here is the slot of the answer in loadData(): slots 0 to 7 are read there by
// number, 8 to 15 through its Family table. Moving or inserting a path means changing those
// numbers too.
constexpr std::array<SharingSource, 16> sharingSources{{
    {"/Extension/getByUserId", false},     {"/Temperature/getByUserId", false}, {"/cameras", true},
    {"/IR/devices", false},                {"/Hub/getByUserId", false},         {"/Sharing/my-shares", false},
    {"/Sharing/owners", false},            {"/Sharing/accessible-device-ids", false},
    {"/FlameDetector/getByUserId", false}, {"/GasDetector/getByUserId", false},
    {"/SmokeDetector/getByUserId", false}, {"/Curtain/getByUserId", false},     {"/GarageDoor/getByUserId", false},
    {"/Window/getByUserId", false},        {"/DoorRail/getByUserId", false},    {"/Blind/getByUserId", false},
}};

// A failed read gives an empty id. loadData() then skips the cached picture, and persistCache()
// writes nothing.
QCoro::Task<QString> sharingSignedInUser() {
  try {
    const AuthSession session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("sharing.user_id"));
    co_return QString();
  }
}

}  // namespace

// The sixteen answers, then the picture built from them.
struct SharingController::Picture {
  // Holds the sockets of a strip as entries of their own, next to the strip itself.
  QList<DeviceItem> devices;
  QList<SharedPerson> people;
  // Maps an owner's user id to the e-mail text the owners source gave.
  QMap<QString, QString> ownerNames;
  QSet<QString> accessibleIds;
};

SharingController::SharingController(QObject* parent) : QObject(parent) {}

// Neither load waits for the other, so missing usage figures don't hold up the device list.
void SharingController::start() {
  fireAndForget(loadData(), QStringLiteral("sharing.load"));
  fireAndForget(loadUsage(), QStringLiteral("sharing.usage"));
}

// Takes a bare array as it is, otherwise the array under the first present key. That first key
// decides: when "data" holds an object, a list under "items" is not looked at and the result is
// empty.
QJsonArray SharingController::payloadToList(const QJsonValue& value) {
  if (value.isArray()) return value.toArray();
  if (!value.isObject()) return {};
  const QJsonObject o = value.toObject();
  for (const char* k : {"data", "Data", "value", "Value", "items", "Items"}) {
    const QJsonValue v = o.value(QLatin1String(k));
    if (v.isUndefined()) continue;
    return v.isArray() ? v.toArray() : QJsonArray();
  }
  return {};
}

// Looks for the cameras at the top, then under a wrapper key, either directly or one level down,
// as in "data" holding an object with "cameras". A bare array gives an empty list here, unlike in
// payloadToList().
QJsonArray SharingController::cameraPayloadToList(const QJsonValue& value) {
  if (!value.isObject()) return {};
  const QJsonObject o = value.toObject();
  // Unlike the wrapper keys below, a "cameras" value that is not an array is passed over and the
  // search goes on.
  for (const char* k : {"cameras", "Cameras"})
    if (o.value(QLatin1String(k)).isArray()) return o.value(QLatin1String(k)).toArray();
  for (const char* k : {"data", "Data", "value", "Value", "items", "Items"}) {
    const QJsonValue v = o.value(QLatin1String(k));
    if (v.isUndefined()) continue;
    if (v.isArray()) return v.toArray();
    if (v.isObject()) {
      for (const char* c : {"cameras", "Cameras"})
        if (v.toObject().value(QLatin1String(c)).isArray()) return v.toObject().value(QLatin1String(c)).toArray();
    }
    return {};
  }
  return {};
}

QCoro::Task<> SharingController::restoreFromCache(QString userId, quint64 generation) {
  QPointer<SharingController> self(this);
  std::optional<QJsonObject> entry;
  try {
    const QString key = cacheKey(userId);
    entry = co_await AppDataCache::instance().readJson(key);
  } catch (...) {
    // A broken entry is as good as none: the load rewrites it.
    co_return;
  }
  // If a newer load began during the read, this entry is dropped so that it can't overwrite what
  // that load has shown.
  if (!self || !entry || generation != m_generation) co_return;
  QList<DeviceItem> devices;
  for (const QJsonValue& v : entry->value(QLatin1String("devices")).toArray())
    if (v.isObject()) devices.append(DeviceItem::fromCache(v.toObject()));
  // The device id is the key of the invite ticks, so an entry without one can't take part.
  devices.removeIf([](const DeviceItem& d) { return d.deviceId.isEmpty(); });
  QList<SharedPerson> people;
  for (const QJsonValue& v : entry->value(QLatin1String("people")).toArray())
    if (v.isObject()) people.append(SharedPerson::fromMap(v.toObject()));
  QList<ConnectionListItem> connections;
  for (const QJsonValue& v : entry->value(QLatin1String("connections")).toArray()) {
    if (!v.isObject()) continue;
    try {
      connections.append(ConnectionListItem::fromJson(v.toObject()));
    } catch (const std::invalid_argument&) {
      continue;  // an entry of the wrong kind is left out of the restored list
    }
  }
  const QJsonValue owners = entry->value(QLatin1String("ownerMap"));
  const QJsonValue accessible = entry->value(QLatin1String("accessibleIds"));
  // Both kinds are checked before the first member is written, so an entry rejected here leaves
  // the page exactly as it was.
  if (!(owners.isObject() || owners.isUndefined()) || !(accessible.isArray() || accessible.isUndefined())) co_return;
  // An empty cached list doesn't wipe devices the page already holds; people and connections below
  // follow the same rule.
  if (!devices.isEmpty()) {
    m_devices = devices;
    // Selection and order are cleared together: setInviteChecked() adds an id to the order only
    // when the selection doesn't hold it yet.
    m_inviteSelection.clear();
    m_inviteOrder.clear();
    for (const DeviceItem& d : devices) setInviteChecked(d.deviceId, false);
  }
  if (!people.isEmpty()) {
    m_people = people;
    m_savedDeviceIds.clear();
    // The restored ids become the baseline that personChanged() compares with, so a person starts
    // out as unchanged.
    for (const SharedPerson& p : people) m_savedDeviceIds.insert(p.sharedUserId, p.deviceIds);
  }
  if (!connections.isEmpty()) m_connections = connections;
  // Owner names and accessible ids are replaced even when the entry has none, unlike the lists
  // above.
  m_ownerNames.clear();
  const QJsonObject ownerMap = owners.toObject();
  for (auto it = ownerMap.begin(); it != ownerMap.end(); ++it) m_ownerNames.insert(it.key(), sharingJsonText(it.value()));
  m_accessibleIds.clear();
  for (const QJsonValue& v : accessible.toArray()) m_accessibleIds.insert(sharingJsonText(v));
  Q_EMIT changed();
}

// Writes the current members under the user's key, in the shape restoreFromCache() reads back. The
// write is not waited for, so loadData() can finish before it.
void SharingController::persistCache() const {
  // The key is made from the user id, so without one there is nothing to store under.
  if (m_myUserId.isEmpty()) return;
  QJsonArray devices, people, connections, accessible;
  for (const DeviceItem& d : m_devices) devices.append(d.toCache());
  for (const SharedPerson& p : m_people) people.append(p.toCache());
  for (const ConnectionListItem& c : m_connections) {
    const ConnectionUser& u = c.user;
    // An absent field is stored as an explicit null, which keeps it apart from an empty string.
    auto opt = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    connections.append(QJsonObject{{"connectionId", c.connectionId},
                                   {"status", c.status},
                                   {"user", QJsonObject{{"userId", u.userId},
                                                        {"email", opt(u.email)},
                                                        {"firstName", opt(u.firstName)},
                                                        {"lastName", opt(u.lastName)},
                                                        {"pictureUrl", opt(u.pictureUrl)}}}});
  }
  QJsonObject owners;
  for (auto it = m_ownerNames.begin(); it != m_ownerNames.end(); ++it) owners.insert(it.key(), it.value());
  for (const QString& id : m_accessibleIds) accessible.append(id);
  const QJsonObject entry{{"devices", devices},
                          {"people", people},
                          {"connections", connections},
                          {"ownerMap", owners},
                          {"accessibleIds", accessible}};
  // The key and entry are parameters, not captures. A coroutine's parameters live in its own
  // frame, while captures would go with the temporary lambda as soon as this statement ends.
  fireAndForget([](QString key, QJsonObject value) -> QCoro::Task<> {
    (void)co_await AppDataCache::instance().writeJson(key, value);
  }(cacheKey(m_myUserId), entry), QStringLiteral("sharing.cache_write"));
}

// Runs in stages: cached picture, sixteen sources, missing sockets, assembly, connections, then
// one write to the members. The stages after the cache work on locals, so a failure on the way
// leaves the shown devices and people in place.
QCoro::Task<> SharingController::loadData() {
  QPointer<SharingController> self(this);
  const SessionGuard account;
  // Makes this the newest load; each older one sees a different number after its next wait and
  // stops short of writing its result.
  const quint64 generation = ++m_generation;
  m_loading = true;
  m_error.reset();
  m_info.reset();
  Q_EMIT changed();
  std::optional<QString> failure;
  try {
    const QString userId = co_await sharingSignedInUser();
    if (!self || !account) co_return;
    if (generation == m_generation) m_myUserId = userId;
    if (!userId.isEmpty()) co_await restoreFromCache(userId, generation);
    if (!self || !account) co_return;
    // With something cached the page stops showing its loading state now, while the requests below
    // still run.
    if (generation == m_generation && hasCachedData()) {
      m_loading = false;
      Q_EMIT changed();
    }

    using Answers = std::array<std::optional<QJsonObject>, 16>;
    // Every fetch writes only its own slot. Shared ownership keeps the array alive for a fetch
    // that outlasts this coroutine.
    auto answers = std::make_shared<Answers>();
    // Captures nothing; array, slot, path and query are copied into each task's frame, so the
    // tasks don't depend on this lambda.
    auto fetch = [](std::shared_ptr<Answers> into, int index, QString path, ApiQuery query) -> QCoro::Task<> {
      try {
        (*into)[index] = co_await SharingApi::source(path, query);
      } catch (...) {
        // A source that fails shows as an empty family; the rest of the page still shows.
        (*into)[index].reset();
      }
    };
    // A QCoro task starts running when it is called, so the requests overlap and the wait lasts
    // about as long as the slowest one.
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < int(sharingSources.size()); ++i) {
      ApiQuery query;
      if (sharingSources[i].withUser) query.append({QStringLiteral("userId"), userId});
      const QString path = QString::fromLatin1(sharingSources[i].path);
      tasks.push_back(fetch(answers, i, path, query));
    }
    // The fetches catch their own failures, so one failing source doesn't end the load here.
    co_await waitAll(std::move(tasks));
    if (!self || !account) co_return;
    const Answers& a = *answers;

    // An empty slot adds no devices, but an answer of the wrong shape throws and ends the whole
    // load.
    QList<DeviceItem> strips;
    for (const QJsonObject& o : sharingListAt(a[0], {"extensions", "Extensions"}, QStringLiteral("/Extension/getByUserId")))
      strips.append(DeviceItem::extensionFromMap(o));
    QList<DeviceItem> temperatures;
    for (const QJsonObject& o :
         sharingListAt(a[1], {"temperatures", "Temperatures"}, QStringLiteral("/Temperature/getByUserId")))
      temperatures.append(DeviceItem::temperatureFromMap(o));
    QList<DeviceItem> cameras;
    // The camera answer comes in several wrappings, so it goes through cameraPayloadToList() and
    // not through a plain key lookup.
    if (a[2])
      for (const QJsonObject& o : sharingObjects(cameraPayloadToList(*a[2]), QStringLiteral("/cameras")))
        cameras.append(DeviceItem::cameraFromMap(o));
    QList<DeviceItem> irs;
    for (const QJsonObject& o : sharingListAt(a[3], {"value", "data"}, QStringLiteral("/IR/devices")))
      irs.append(DeviceItem::irFromMap(o));
    QList<DeviceItem> hubs;
    for (const QJsonObject& o : sharingListAt(a[4], {"Hubs", "hubs", "data"}, QStringLiteral("/Hub/getByUserId")))
      hubs.append(DeviceItem::hubFromMap(o));
    QList<QJsonObject> shares, owners;
    if (a[5]) shares = sharingObjects(payloadToList(*a[5]), QStringLiteral("/Sharing/my-shares"));
    if (a[6]) owners = sharingObjects(payloadToList(*a[6]), QStringLiteral("/Sharing/owners"));
    QSet<QString> accessible;
    if (a[7]) {
      // Tries both spellings of the key, then hands the whole answer to payloadToList(). An answer
      // with "data" holding "a" and "b" therefore also gives those two ids.
      QJsonValue ids = a[7]->value(QLatin1String("deviceIds"));
      if (ids.isUndefined()) ids = a[7]->value(QLatin1String("DeviceIds"));
      if (ids.isUndefined()) ids = *a[7];
      for (const QJsonValue& v : payloadToList(ids)) {
        const QString id = sharingJsonText(v);
        if (!id.isEmpty()) accessible.insert(id);
      }
    }
    // Ties an answer slot to the two spellings of its list key, the type given to its devices and
    // the key of their name.
    struct Family {
      int index;
      const char* camel;
      const char* pascal;
      const char* type;
      const char* nameKey;
    };
    // Each index has to match the position in sharingSources, which also supplies the path for
    // error messages: 11 is read as curtains and belongs to /Curtain/getByUserId.
    static const Family families[] = {
        {8, "flameDetectors", "FlameDetectors", "flamedetector", "flameDetectorName"},
        {9, "gasDetectors", "GasDetectors", "gasdetector", "gasDetectorName"},
        {10, "smokeDetectors", "SmokeDetectors", "smokedetector", "smokeDetectorName"},
        {11, "curtains", "Curtains", "curtain", "curtainName"},
        {12, "garageDoors", "GarageDoors", "garagedoor", "garageDoorName"},
        {13, "windows", "Windows", "window", "windowName"},
        {14, "doorRails", "DoorRails", "doorrail", "doorRailName"},
        {15, "blinds", "Blinds", "blind", "blindName"},
    };
    QList<DeviceItem> rest;
    for (const Family& f : families)
      for (const QJsonObject& o : sharingListAt(a[f.index], {f.camel, f.pascal}, QString::fromLatin1(sharingSources[f.index].path)))
        rest.append(DeviceItem::detectorFromMap(o, QString::fromLatin1(f.type), QString::fromLatin1(f.nameKey)));

    // Strips that came without their sockets ask the sockets service, all at once.
    auto filled = std::make_shared<QMap<int, QList<DeviceSocket>>>();
    // The strip's position is the key of its result, so strips must not be reordered or shortened
    // until the results are merged below.
    std::vector<QCoro::Task<>> socketTasks;
    for (int i = 0; i < strips.size(); ++i) {
      // Strips that already have sockets are not asked again, and one without an id can't be asked
      // about.
      if (strips[i].deviceId.isEmpty() || !strips[i].sockets.isEmpty()) continue;
      socketTasks.push_back([](std::shared_ptr<QMap<int, QList<DeviceSocket>>> into, int at, QString user,
                               QString strip) -> QCoro::Task<> {
        try {
          const QList<SocketItem> items = co_await SocketsService::getByExtensionId(user, strip);
          QList<DeviceSocket> list;
          // The socket's own name comes first, with the general name as the fallback when it is
          // empty.
          for (const SocketItem& s : items) list.append({s.id, s.socketName.isEmpty() ? s.name : s.socketName});
          // An empty answer is not stored, so the merge leaves that strip as it was.
          if (!list.isEmpty()) into->insert(at, list);
        } catch (...) {
          // A failed socket request costs only that strip its sockets; the load goes on.
          AppErrors::reportCaught(QStringLiteral("sharing.sockets"));
        }
      }(filled, i, userId, strips[i].deviceId));
    }
    if (!socketTasks.empty()) co_await waitAll(std::move(socketTasks));
    if (!self || !account) co_return;
    // Merged only after every request has ended, and before the strips are copied into the
    // picture, so the devices and the share expansion below both see the sockets.
    for (auto it = filled->begin(); it != filled->end(); ++it) strips[it.key()] = strips[it.key()].copyWithSockets(it.value());

    Picture picture;
    // The order of these additions is the order of m_devices, and through applyPicture() also that
    // of the invite ids.
    picture.devices = strips;
    picture.devices += temperatures;
    // A camera that names no owner is taken as the signed-in user's.
    for (const DeviceItem& c : cameras) picture.devices.append(c.ownerUserId.isEmpty() ? c.copyWithOwner(userId) : c);
    for (const DeviceItem& strip : strips)
      for (const DeviceSocket& s : strip.sockets) {
        // A socket becomes a device of its own, so it can be ticked, named and shared alone. It
        // takes the strip's owner, which puts it on the same side of ownedDevices() unless it is
        // itself listed as accessible.
        DeviceItem socket;
        socket.deviceId = s.id;
        // A socket "Lamp" on the strip "Desk" is listed as "Desk - Lamp"; an unnamed socket shows
        // its id instead.
        socket.deviceName = strip.deviceName + QStringLiteral(" - ") + (s.name.isEmpty() ? s.id : s.name);
        socket.ownerUserId = strip.ownerUserId;
        socket.type = QStringLiteral("socket");
        picture.devices.append(socket);
      }
    picture.devices += irs;
    picture.devices += hubs;
    picture.devices += rest;
    // Runs after everything has been added, so it also removes sockets that came without an id.
    picture.devices.removeIf([](const DeviceItem& d) { return d.deviceId.isEmpty(); });

    for (const QJsonObject& o : shares) {
      SharedPerson p = SharedPerson::fromMap(o);
      QStringList ids = p.deviceIds;
      // A share of a whole strip is widened to its sockets: ids of S, where S has sockets S1 and
      // S2, become S, S1, S2. personExtensionValue() counts only sockets when there are any, so
      // without this a fully shared strip would look unticked.
      for (const DeviceItem& strip : strips) {
        if (strip.deviceId.isEmpty() || !ids.contains(strip.deviceId)) continue;
        for (const QString& socket : strip.socketIds())
          if (!ids.contains(socket)) ids.append(socket);
      }
      picture.people.append(p.copyWith(ids));
    }
    for (const QJsonObject& o : owners) {
      const QString id = sharingJsonText(o.value(QLatin1String("userId")));
      // An owner listed twice keeps the later e-mail text.
      if (!id.isEmpty()) picture.ownerNames.insert(id, sharingJsonText(o.value(QLatin1String("email"))));
    }
    picture.accessibleIds = accessible;

    // Unset means the request failed, and then the connections already held stay. An empty list
    // means there are none and replaces them.
    std::optional<QList<ConnectionListItem>> connections;
    try {
      connections = co_await ConnectionsApi::list(QStringLiteral("connected"));
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("sharing.connections"));
    }
    if (!self || !account) co_return;
    // There is no wait from this check to the end of the block, so the members and the cache entry
    // come from the same load.
    if (generation == m_generation) {
      applyPicture(picture);
      if (connections) m_connections = *connections;
      persistCache();
    }
  } catch (...) {
    failure = sharingFailureText(std::current_exception());
    AppErrors::reportCaught(QStringLiteral("sharing.load"));
  }
  if (!self) co_return;
  // An older load that ends late changes nothing: the newest one owns the page.
  if (generation != m_generation) co_return;
  if (failure) m_error = failure;
  m_loading = false;
  Q_EMIT changed();
}

// Replaces the picture as a whole, which also drops unsaved ticks for people and for the invite.
// It emits nothing; loadData() signals once at its end.
void SharingController::applyPicture(const Picture& picture) {
  m_devices = picture.devices;
  m_inviteSelection.clear();
  m_inviteOrder.clear();
  for (const DeviceItem& d : m_devices) setInviteChecked(d.deviceId, false);
  m_people = picture.people;
  m_savedDeviceIds.clear();
  // The baseline is taken from the widened ids, so widening a strip doesn't make a person look
  // edited.
  for (const SharedPerson& p : m_people) m_savedDeviceIds.insert(p.sharedUserId, p.deviceIds);
  m_ownerNames = picture.ownerNames;
  m_accessibleIds = picture.accessibleIds;
}

// Reads the plan and share figures on their own, with no effect on m_error or m_loading.
QCoro::Task<> SharingController::loadUsage() {
  QPointer<SharingController> self(this);
  const SessionGuard account;
  try {
    const QJsonObject data = co_await SharingApi::usageStats();
    if (!self || !account) co_return;
    QJsonValue shares = data.value(QLatin1String("shares"));
    if (shares.isUndefined()) shares = data.value(QLatin1String("Shares"));
    // Without a shares object the earlier figures stay and no signal goes out.
    if (!shares.isObject()) co_return;
    const QJsonObject s = shares.toObject();
    // A missing or null figure gives the fallback, 0 for used and -1 for limit, while a value that
    // is not a whole number gives nothing.
    auto figure = [&s](const char* camel, const char* pascal, int fallback) -> std::optional<int> {
      QJsonValue v = s.value(QLatin1String(camel));
      if (v.isUndefined()) v = s.value(QLatin1String(pascal));
      if (v.isUndefined() || v.isNull()) return fallback;
      return JsonNumber::wholeInt(v);
    };
    // A figure of another kind ends the update at that point.
    const std::optional<int> used = figure("used", "Used", 0);
    if (!used) co_return;
    m_usedShares = *used;
    const std::optional<int> limit = figure("limit", "Limit", -1);
    // The used count is already stored here, so an unreadable limit leaves limit and plan as they
    // were but still signals the new count.
    if (limit) {
      m_shareLimit = *limit;
      QJsonValue plan = data.value(QLatin1String("planKey"));
      if (plan.isUndefined()) plan = data.value(QLatin1String("PlanKey"));
      m_planKey = plan.isUndefined() || plan.isNull() ? QStringLiteral("free") : sharingJsonText(plan);
    }
    Q_EMIT changed();
  } catch (...) {
    // Without figures the banner stays as it was; the page works without it.
    AppErrors::reportCaught(QStringLiteral("sharing.usage"));
  }
}

// A device counts as owned when it names no owner or names this user, with both ids normalized
// before they are compared.
QList<DeviceItem> SharingController::ownedDevices() const {
  const QString me = SharingIds::normalizeUserId(m_myUserId);
  QList<DeviceItem> out;
  for (const DeviceItem& d : m_devices) {
    // A device the backend lists as shared with the user is never the user's to share on.
    if (m_accessibleIds.contains(d.deviceId)) continue;
    if (d.ownerUserId.isEmpty() || SharingIds::normalizeUserId(d.ownerUserId) == me) out.append(d);
  }
  return out;
}

// The exact complement of ownedDevices(): a device is in one of the two lists and not in both. A
// change to one condition has to be mirrored in the other.
QList<DeviceItem> SharingController::sharedWithMe() const {
  const QString me = SharingIds::normalizeUserId(m_myUserId);
  QList<DeviceItem> out;
  for (const DeviceItem& d : m_devices)
    if (m_accessibleIds.contains(d.deviceId) ||
        (!d.ownerUserId.isEmpty() && SharingIds::normalizeUserId(d.ownerUserId) != me))
      out.append(d);
  return out;
}

// Offers each owned device at level "control" with no expiry. Sockets appear as separate entries,
// since loadData() lists them as devices.
QList<AccessDeviceRef> SharingController::ownedAccessDeviceRefs() const {
  QList<AccessDeviceRef> out;
  for (const DeviceItem& d : ownedDevices())
    if (!d.deviceId.isEmpty()) out.append({d.deviceId, d.deviceName, QStringLiteral("control"), {}});
  return out;
}

QString SharingController::planName() const {
  return PlanNames::name(sharingTexts(), m_planKey.isEmpty() ? QStringLiteral("free") : m_planKey);
}

// Sets both lines together, so an old error can't stand beside a new result. The caller emits
// changed().
void SharingController::setStatus(std::optional<QString> error, std::optional<QString> info) {
  m_error = std::move(error);
  m_info = std::move(info);
}

// ---- Invite by code ----

void SharingController::setInviteOpen(bool open) {
  m_inviteOpen = open;
  Q_EMIT changed();
}

void SharingController::setInviteEmail(const QString& email) { m_inviteEmail = email; }

// Records an id in m_inviteOrder the first time it is seen and only updates its tick after that,
// so the order holds each id once. It emits nothing, which lets callers set many ids and signal
// once.
void SharingController::setInviteChecked(const QString& id, bool value) {
  if (!m_inviteSelection.contains(id)) m_inviteOrder.append(id);
  m_inviteSelection.insert(id, value);
}

// The state of a strip with sockets comes from them alone: one ticked out of three is partial,
// three is checked. Only a strip without sockets shows its own tick.
Qt::CheckState SharingController::inviteExtensionValue(const DeviceItem& strip) const {
  const QStringList ids = strip.socketIds();
  if (ids.isEmpty()) return inviteChecked(strip.deviceId) ? Qt::Checked : Qt::Unchecked;
  int on = 0;
  for (const QString& id : ids) on += inviteChecked(id) ? 1 : 0;
  return on == ids.size() ? Qt::Checked : on == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

void SharingController::toggleInviteSocket(const DeviceItem& strip, const DeviceSocket& socket, bool value) {
  setInviteChecked(socket.id, value);
  const QStringList ids = strip.socketIds();
  bool all = !ids.isEmpty();
  for (const QString& id : ids) all = all && inviteChecked(id);
  // The strip's own tick follows its sockets. Unticking one of three also unticks the strip, so
  // the invite carries the two remaining sockets and not the whole strip.
  setInviteChecked(strip.deviceId, all);
  Q_EMIT changed();
}

// Sets the strip and its sockets alike, so a ticked strip goes into the invite together with each
// socket id.
void SharingController::setInviteExtensionSelection(const DeviceItem& strip, bool value) {
  setInviteChecked(strip.deviceId, value);
  for (const QString& id : strip.socketIds()) setInviteChecked(id, value);
  Q_EMIT changed();
}

// Walks m_inviteOrder, so the ids go out in the order of the device list and not in the order of
// the clicks.
QStringList SharingController::selectedInviteDeviceIds() const {
  QStringList out;
  for (const QString& id : m_inviteOrder)
    if (m_inviteSelection.value(id)) out.append(id);
  return out;
}

// Joins the names of the chosen devices for the request and the code dialog. An id that is unknown
// or has no name is left out, so the text can name fewer devices than are sent.
QString SharingController::inviteSummary(const QStringList& ids) const {
  QMap<QString, QString> names;
  for (const DeviceItem& d : m_devices) names.insert(d.deviceId, d.deviceName);
  QStringList parts;
  for (const QString& id : ids) {
    const QString name = names.value(id);
    if (!name.isEmpty()) parts.append(name);
  }
  return parts.join(QStringLiteral(", "));
}

// A connection without an e-mail changes nothing, because an invite is addressed by e-mail. The
// address is kept as it came; invite() trims it.
void SharingController::pickConnection(const ConnectionUser& user) {
  if (!user.email || user.email->trimmed().isEmpty()) return;
  m_inviteEmail = *user.email;
  m_inviteOpen = true;
  Q_EMIT changed();
}

// Asks the backend for a code, lets a dialog confirm it, then clears the form and reloads. A
// refused request keeps the address and ticks for another try.
QCoro::Task<> SharingController::invite(QWidget* context) {
  QPointer<SharingController> self(this);
  // The widget can be destroyed while the request runs; the QPointer then reads as null.
  const QPointer<QWidget> where(context);
  const SessionGuard account;
  const QString email = m_inviteEmail.trimmed();
  const QStringList ids = selectedInviteDeviceIds();
  const AppLocalizations& t = sharingTexts();
  if (email.isEmpty() || ids.isEmpty()) {
    m_error = t.text(tx::coreSharingErrorEmailAndDevice);
    Q_EMIT changed();
    co_return;
  }
  if (!SharingEmail::isValid(email)) {
    m_error = t.text(tx::coreSharingErrorInvalidEmail);
    Q_EMIT changed();
    co_return;
  }
  m_busy = true;
  setStatus(std::nullopt, std::nullopt);
  Q_EMIT changed();
  try {
    const QString summary = inviteSummary(ids);
    const QJsonObject data = co_await SharingApi::requestCode(email, ids, summary, m_groupName.trimmed());
    if (!self || !account) co_return;
    const QString confirmationId = sharingJsonText(data.value(QLatin1String("confirmationId")));
    // Without an id there is nothing to confirm. The throw goes to the catch below, which shows
    // the text like any other failure.
    if (confirmationId.isEmpty()) throw std::runtime_error(t.text(tx::coreSharingErrorCouldNotStart).toStdString());
    QString channel = sharingJsonText(data.value(QLatin1String("sentTo")));
    // The presence of a key decides, not its content: "sentTo" first, then "channel", and a
    // general text when the answer has neither.
    if (!data.contains(QLatin1String("sentTo"))) channel = sharingJsonText(data.value(QLatin1String("channel")));
    if (!data.contains(QLatin1String("sentTo")) && !data.contains(QLatin1String("channel")))
      channel = t.text(tx::coreSharingYourDevice);
    // Lifted before the dialog opens, because the wait is now for the user and not for the
    // backend.
    m_busy = false;
    Q_EMIT changed();
    ShareCodeRequest request{confirmationId, int(ids.size()), email, channel, summary};
    bool confirmed = false;
    // With no dialog set, or one that is dismissed, confirmed stays false and the form keeps its
    // content.
    if (m_launchers.confirmCode) confirmed = co_await m_launchers.confirmCode(where, request);
    if (!self || !account) co_return;
    if (confirmed) {
      m_info = sharingTexts().text(tx::coreSharingShared);
      MessageService::show(*m_info);
      m_inviteEmail.clear();
      m_groupName.clear();
      // Unticks the ids but leaves them in place, so the order stays valid even if the reload
      // fails.
      for (const QString& id : m_inviteOrder) m_inviteSelection.insert(id, false);
      Q_EMIT changed();
      co_await loadData();
      if (!self) co_return;
      co_await loadUsage();
      if (!self) co_return;
    }
  } catch (...) {
    const QString text = sharingFailureText(std::current_exception());
    AppErrors::reportCaught(QStringLiteral("sharing.invite"));
    if (!self) co_return;
    m_error = text;
    MessageService::show(text);
  }
  m_busy = false;
  Q_EMIT changed();
}

// Gives nothing on success and the text to show on a refusal. It touches no members, so it needs
// no check of the controller after its wait.
QCoro::Task<std::optional<QString>> SharingController::confirmCode(QString confirmationId, QString code) {
  const QString trimmed = code.trimmed();
  if (trimmed.isEmpty()) co_return sharingTexts().text(tx::coreSharingEnterCode);
  try {
    co_await SharingApi::confirmCode(confirmationId, trimmed);
    co_return std::nullopt;
  } catch (...) {
    // The refusal is shown under the code field, where the user can try another.
    co_return sharingFailureText(std::current_exception());
  }
}

// ---- People ----

std::optional<int> SharingController::personIndex(const QString& id) const {
  for (int i = 0; i < m_people.size(); ++i)
    if (m_people[i].sharedUserId == id) return i;
  return std::nullopt;
}

void SharingController::toggleUserOpen(const QString& id) {
  m_openPeople.insert(id, !personOpen(id));
  Q_EMIT changed();
}

// Edits a copy of the person's ids and puts back a copy of the person with them. An unknown id
// does nothing and sends no signal. The edit runs before this returns, so the callers' lambdas may
// capture by reference.
void SharingController::replacePersonIds(const QString& personId, const std::function<void(QStringList&)>& edit) {
  const std::optional<int> at = personIndex(personId);
  if (!at) return;
  QStringList ids = m_people[*at].deviceIds;
  edit(ids);
  m_people[*at] = m_people[*at].copyWith(ids);
  Q_EMIT changed();
}

void SharingController::togglePersonDevice(const QString& id, const QString& personId, bool on) {
  replacePersonIds(personId, [&](QStringList& ids) {
    // Ids are added only when missing, because personChanged() relies on a list without
    // duplicates.
    if (on && !ids.contains(id)) ids.append(id);
    if (!on) ids.removeAll(id);
  });
}

void SharingController::togglePersonSocket(const QString& personId, const DeviceItem& strip,
                                           const DeviceSocket& socket, bool on) {
  replacePersonIds(personId, [&](QStringList& ids) {
    if (on && !ids.contains(socket.id)) ids.append(socket.id);
    if (!on) ids.removeAll(socket.id);
    const QStringList sockets = strip.socketIds();
    // The strip's id is kept only while all its sockets are shared. With sockets S1 and S2,
    // removing S2 from S, S1, S2 leaves just S1; adding it again brings S back.
    bool all = !sockets.isEmpty();
    for (const QString& s : sockets) all = all && ids.contains(s);
    if (all && !ids.contains(strip.deviceId)) ids.append(strip.deviceId);
    if (!all) ids.removeAll(strip.deviceId);
  });
}

// Adds or removes the strip and its sockets together, giving the same full set that loadData()
// makes from a whole-strip share.
void SharingController::setPersonExtensionSelection(const QString& personId, const DeviceItem& strip, bool on) {
  replacePersonIds(personId, [&](QStringList& ids) {
    const QStringList sockets = strip.socketIds();
    if (on) {
      if (!ids.contains(strip.deviceId)) ids.append(strip.deviceId);
      for (const QString& s : sockets)
        if (!ids.contains(s)) ids.append(s);
    } else {
      ids.removeAll(strip.deviceId);
      for (const QString& s : sockets) ids.removeAll(s);
    }
  });
}

// Counts the person's sockets as inviteExtensionValue() counts ticks. When there are sockets, the
// strip's own id in the list is not looked at.
Qt::CheckState SharingController::personExtensionValue(const SharedPerson& person, const DeviceItem& strip) const {
  const QStringList sockets = strip.socketIds();
  if (sockets.isEmpty()) return person.deviceIds.contains(strip.deviceId) ? Qt::Checked : Qt::Unchecked;
  int on = 0;
  for (const QString& s : sockets) on += person.deviceIds.contains(s) ? 1 : 0;
  return on == sockets.size() ? Qt::Checked : on == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

// Compares as sets: a, b against b, a is unchanged. Equal sizes plus membership are enough as long
// as neither list repeats an id. A person with no baseline counts as changed once they have a
// device.
bool SharingController::personChanged(const SharedPerson& person) const {
  const QStringList saved = m_savedDeviceIds.value(person.sharedUserId);
  if (saved.size() != person.deviceIds.size()) return true;
  for (const QString& id : person.deviceIds)
    if (!saved.contains(id)) return true;
  return false;
}

QCoro::Task<> SharingController::savePerson(QString personId) {
  const std::optional<int> at = personIndex(personId);
  if (!at || m_busy) co_return;
  QPointer<SharingController> self(this);
  const SessionGuard account;
  // A copy, since the user can go on ticking while the request runs.
  const QStringList sent = m_people[*at].deviceIds;
  m_busy = true;
  setStatus(std::nullopt, std::nullopt);
  Q_EMIT changed();
  try {
    co_await SharingApi::setDevices(personId, sent);
    if (!self || !account) co_return;
    m_info = sharingTexts().text(tx::coreSharingUpdatedAccess);
    // The baseline becomes what was sent, not what is ticked now, so ticks made during the request
    // still show as unsaved.
    m_savedDeviceIds.insert(personId, sent);
    Q_EMIT changed();
    MessageService::show(*m_info);
  } catch (...) {
    const QString text = sharingFailureText(std::current_exception());
    AppErrors::reportCaught(QStringLiteral("sharing.save_person"));
    if (!self) co_return;
    // The ticks and the old baseline stay, so the person still counts as changed and can be saved
    // again.
    m_error = text;
  }
  m_busy = false;
  Q_EMIT changed();
}

QCoro::Task<> SharingController::revokeAll(QString personId) {
  if (m_busy) co_return;
  QPointer<SharingController> self(this);
  const SessionGuard account;
  m_busy = true;
  setStatus(std::nullopt, std::nullopt);
  Q_EMIT changed();
  try {
    co_await SharingApi::revokeAll(personId);
    if (!self || !account) co_return;
    const QString done = sharingTexts().text(tx::coreSharingRevokedAllAccess);
    m_info = done;
    Q_EMIT changed();
    MessageService::show(done);
    // m_busy stays set through the reload, so savePerson() and the per-person dialogs refuse to
    // start on a list that is about to be replaced.
    co_await loadData();
    if (!self) co_return;
    // The reload clears the status lines; the outcome stays readable.
    if (!m_error) m_info = done;
  } catch (...) {
    const QString text = sharingFailureText(std::current_exception());
    AppErrors::reportCaught(QStringLiteral("sharing.revoke"));
    if (!self) co_return;
    m_error = text;
  }
  m_busy = false;
  Q_EMIT changed();
}

// Turns a person's ids into entries with a name, level and expiry. A device this page doesn't know
// shows its id as the name, and one without access details gets level "control".
QList<AccessDeviceRef> SharingController::sharedDeviceRefsFor(const SharedPerson& person) const {
  QMap<QString, QString> names;
  for (const DeviceItem& d : m_devices) names.insert(d.deviceId, d.deviceName);
  QList<AccessDeviceRef> out;
  for (const QString& id : person.deviceIds) {
    if (id.isEmpty()) continue;
    const QString name = names.value(id);
    const auto access = person.access.constFind(id);
    AccessDeviceRef ref{id, name.isEmpty() ? id : name, QStringLiteral("control"), {}};
    if (access != person.access.constEnd()) {
      ref.level = access->accessLevel;
      // An invalid date is not copied, which leaves the entry without an expiry.
      if (access->expiresAtUtc.isValid()) ref.expiresAtUtc = access->expiresAtUtc.toUTC();
    }
    out.append(ref);
  }
  return out;
}

QCoro::Task<> SharingController::openAccessControls(QWidget* context, QString personId) {
  const std::optional<int> at = personIndex(personId);
  if (!at || m_busy) co_return;
  // Copied, since a reload during the dialog would replace m_people and leave a reference
  // dangling.
  const SharedPerson person = m_people[*at];
  const QList<AccessDeviceRef> refs = sharedDeviceRefsFor(person);
  const QString email = person.sharedEmail;
  co_await m_launchers.accessControls(context, refs, email, personId);
}

// Nothing owned shows a message, a single device is taken without asking, and only two or more
// open the dialog. An empty result covers both no devices and no choice, so callers just stop.
QCoro::Task<std::optional<AccessDeviceRef>> SharingController::pickOwnedDevice(QWidget* context, QString title) {
  const QList<AccessDeviceRef> refs = ownedAccessDeviceRefs();
  if (refs.isEmpty()) {
    MessageService::show(sharingTexts().text(tx::coreSharingNoOwnedDevices));
    co_return std::nullopt;
  }
  if (refs.size() == 1) {
    AccessDeviceRef only = refs.first();
    co_return only;
  }
  if (!m_launchers.pickDevice) co_return std::nullopt;
  const std::optional<AccessDeviceRef> picked = co_await m_launchers.pickDevice(context, title, refs);
  co_return picked;
}

// Picks one of the user's own devices first, then opens the emergency dialog for it and this
// person.
QCoro::Task<> SharingController::startEmergencyForPerson(QWidget* context, QString personId) {
  const std::optional<int> at = personIndex(personId);
  if (!at || m_busy) co_return;
  QPointer<SharingController> self(this);
  const QPointer<QWidget> where(context);
  // The copy keeps the person's e-mail and id valid through the device choice, however long that
  // takes.
  const SharedPerson person = m_people[*at];
  const QString title = sharingTexts().text(tx::coreSharingEmergencyWhichDevice);
  const std::optional<AccessDeviceRef> device = co_await pickOwnedDevice(context, title);
  if (!self || !device) co_return;
  const QString id = device->deviceId, name = device->name, email = person.sharedEmail, user = person.sharedUserId;
  (void)co_await m_launchers.emergency(where, id, name, email, user);
}

// Takes the same path as startEmergencyForPerson(): refuse while busy, copy the person, pick a
// device, then open the transfer dialog.
QCoro::Task<> SharingController::startTransferForPerson(QWidget* context, QString personId) {
  const std::optional<int> at = personIndex(personId);
  if (!at || m_busy) co_return;
  QPointer<SharingController> self(this);
  const QPointer<QWidget> where(context);
  const SharedPerson person = m_people[*at];
  const QString title = sharingTexts().text(tx::coreSharingTransferWhichDevice);
  const std::optional<AccessDeviceRef> device = co_await pickOwnedDevice(context, title);
  if (!self || !device) co_return;
  const QString id = device->deviceId, name = device->name, email = person.sharedEmail, user = person.sharedUserId;
  (void)co_await m_launchers.transfer(where, id, name, email, user);
}

QCoro::Task<> SharingController::openCreateInvite(QWidget* context) {
  const QList<AccessDeviceRef> refs = ownedAccessDeviceRefs();
  // With nothing to offer it ends quietly, whereas pickOwnedDevice() shows a message.
  if (refs.isEmpty()) co_return;
  co_await m_launchers.createInvite(context, refs);
}

// ---- AI sharing ----

void SharingController::setAiShareOpen(bool open) {
  m_aiShareOpen = open;
  Q_EMIT changed();
}

// Keeps the connections with an e-mail that is not blank, since the AI share is sent to e-mail
// addresses.
QList<ConnectionListItem> SharingController::aiEligibleConnections() const {
  QList<ConnectionListItem> out;
  for (const ConnectionListItem& c : m_connections)
    if (!c.user.email.value_or(QString()).trimmed().isEmpty()) out.append(c);
  return out;
}

void SharingController::setAiShareSelected(const QString& email, bool on) {
  // Stored trimmed, because shareAiWithSelected() looks these up among trimmed addresses.
  const QString e = email.trimmed();
  if (on && !m_aiShareSelection.contains(e)) m_aiShareSelection.append(e);
  if (!on) m_aiShareSelection.removeAll(e);
  Q_EMIT changed();
}

// Uses its own flag and not m_busy, so it neither blocks nor waits for the edits to people.
QCoro::Task<> SharingController::shareAiWithSelected() {
  if (m_aiSharing) co_return;
  // Only people who are still connections are sent, and only they are counted.
  QSet<QString> current;
  // The e-mail can be dereferenced because aiEligibleConnections() leaves out connections without
  // one.
  for (const ConnectionListItem& c : aiEligibleConnections()) current.insert(c.user.email->trimmed());
  // With a and b selected but b no longer connected, only a is sent and the success text says 1.
  QStringList emails;
  for (const QString& e : m_aiShareSelection)
    if (current.contains(e)) emails.append(e);
  if (emails.isEmpty()) co_return;
  QPointer<SharingController> self(this);
  const SessionGuard account;
  m_aiSharing = true;
  setStatus(std::nullopt, std::nullopt);
  Q_EMIT changed();
  try {
    (void)co_await AiProviderApi::share(emails);
    if (!self || !account) co_return;
    m_info = sharingTexts().text(tx::coreSharingAiSharedSuccess, int(emails.size()));
    // Selection and panel are reset only on success; after a failure they stay as they were for
    // another try.
    m_aiShareSelection.clear();
    m_aiShareOpen = false;
    MessageService::show(*m_info);
  } catch (const ApiException& e) {
    AppErrors::reportCaught(QStringLiteral("sharing.ai_share"));
    if (!self) co_return;
    // An answer that came back and said no: the provider is not ready to share.
    m_error = e.status() == 200 ? sharingTexts().text(tx::coreSharingAiShareFailed) : e.message();
    MessageService::show(*m_error);
  } catch (...) {
    const QString text = sharingFailureText(std::current_exception());
    AppErrors::reportCaught(QStringLiteral("sharing.ai_share"));
    if (!self) co_return;
    m_error = text;
    MessageService::show(text);
  }
  m_aiSharing = false;
  Q_EMIT changed();
}
