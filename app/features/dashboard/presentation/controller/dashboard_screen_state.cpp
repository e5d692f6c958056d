/*
 * Loads the dashboard in stages and holds what the screen shows. A load settles the account and
 * session, shows the cached copy, refreshes the name and the device list, then fetches the other
 * device families side by side before live updates start. Loads can overlap, so each takes a
 * generation number and tests it with current() before applying results to the shared fields. The
 * coroutines also hold a QPointer to the object, because it may be destroyed while they wait.
 * Nothing is fetched until start(), and dispose() ends listeners and timers.
 */
#include "features/dashboard/presentation/controller/dashboard_screen_state.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/cameras/camera_host_identity.h"
#include "core/services/cameras/local_camera_host_service.h"
#include "core/services/devices/device_hub_switch.h"
#include "core/services/devices/socket_toggle_flow.h"
#include "core/services/lan/lan_credentials.h"
#include "core/services/location/user_location_service.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/models/device_json.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/active_account_change.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/company_access.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/push/push_token_service.h"
#include "core/shared/services/settings_store.h"
#include "core/shared/services/user_service.h"
#include "core/shared/utils/json_read.h"
#include "features/dashboard/data/dashboard_api.h"
#include "features/dashboard/data/dashboard_device_families.h"


#include <QJsonArray>
#include <QLoggingCategory>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcDashboard, "halvix.dashboard")

namespace {

const QString kLoadFailedText = QStringLiteral("Couldn't load your dashboard. Please try again.");

// Recognises connection trouble by wording, for failures that carry no usable status. The
// "ApiException(0)" form is matched exactly; the other words match in any case, so "Network
// unreachable" counts.
bool looksLikeConnectionFailure(const QString& text) {
  if (text.contains(QLatin1String("ApiException(0)"))) return true;
  const QString lower = text.toLower();
  return lower.contains(u"network") || lower.contains(u"socketexception") || lower.contains(u"timeout");
}

QString trimmedOrEmpty(const std::optional<QString>& s) { return s ? s->trimmed() : QString(); }

// The text of the first of `keys` holding something other than null; the
// fallback when that text is empty or no key holds anything.
QString nameOf(const QJsonObject& record, std::initializer_list<QStringView> keys, const QString& fallback) {
  const QString name = JsonRead::firstPresent(record, keys).value_or(QString());
  return name.isEmpty() ? fallback : name;
}

}  // namespace

// An exception_ptr can only be examined by rethrowing it, so the pointer must not be null.
// Handlers are tried from top to bottom, which is why the session case precedes the general ones.
// Status 401 means unauthorized and 0 means connection; a 503 counts as connection only if its
// text mentions, say, a timeout, and otherwise as other.
DashboardFailureKind classifyDashboardFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const SessionExpiredException&) {
    return DashboardFailureKind::sessionExpired;
  } catch (const ApiException& e) {
    if (e.status() == 401) return DashboardFailureKind::unauthorized;
    if (e.status() == 0) return DashboardFailureKind::connection;
    return looksLikeConnectionFailure(e.toString()) ? DashboardFailureKind::connection : DashboardFailureKind::other;
  } catch (const std::exception& e) {
    return looksLikeConnectionFailure(QString::fromUtf8(e.what())) ? DashboardFailureKind::connection
                                                                   : DashboardFailureKind::other;
  } catch (...) {
    // Not a failure the dashboard knows: it shows the general message.
    return DashboardFailureKind::other;
  }
}

// Gives the text for error reports, not for the screen; dashboardFailureText supplies the wording
// users see. As in the classifier, the pointer must not be null.
QString dashboardFailureDetail(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Nothing readable was thrown; the report still names the site.
    return QStringLiteral("unknown failure");
  }
}

// With content on screen the text speaks of a failed refresh, without it of a failed load. Kinds
// other than connection share the general wording.
QString dashboardFailureText(DashboardFailureKind kind, bool hasContent) {
  const bool connection = kind == DashboardFailureKind::connection;
  if (hasContent) {
    return connection ? QStringLiteral("No connection — dashboard could not be refreshed.")
                      : QStringLiteral("Could not refresh the dashboard. Please try again.");
  }
  return connection ? QStringLiteral("No connection — we couldn't load your devices.") : kLoadFailedText;
}

// Installs working defaults for the ports, so the object is usable without setPorts(). No listener
// on the app's shared services and no load begins here; that waits for start().
DashboardScreenState::DashboardScreenState(QObject* parent) : QObject(parent), m_mounted(true) {
  m_ports.showMessage = [](const QString& text) { MessageService::show(text); };
  m_ports.openRoute = [](const QString& route, const QVariantMap& args) {
    if (AppNavigator* nav = AppNavigator::key()) nav->pushNamed(route, args);
  };
  m_ports.recoverSession = [] { return AppNavigator::recoverSessionOrRoute(); };
  m_toggles = makeToggleFlow();
  // Toggle changes are passed on as deviceChanged for the one strip concerned, and only while
  // mounted, so clearing the toggles during dispose() notifies nobody.
  connect(m_toggles, &SocketToggleFlow::changed, this, [this](const QString& id) {
    if (m_mounted) Q_EMIT deviceChanged(id);
  });
}

DashboardScreenState::~DashboardScreenState() { dispose(); }

// An empty function leaves the present port in place, so a caller can replace just one. It also
// keeps recoverSession callable, which handleLoadFailure relies on without testing it.
void DashboardScreenState::setPorts(Ports ports) {
  if (ports.showMessage) m_ports.showMessage = std::move(ports.showMessage);
  if (ports.openRoute) m_ports.openRoute = std::move(ports.openRoute);
  if (ports.recoverSession) m_ports.recoverSession = std::move(ports.recoverSession);
}

// Runs once: a second call, or a call after dispose(), does nothing. The listeners are connected
// before the first load, so a connection or account change during that load is noticed.
void DashboardScreenState::start() {
  if (m_started || !m_mounted) return;
  m_started = true;
  m_hub = std::make_unique<SignalRService>();
  m_lifecycleState = AppLifecycle::instance().state();
  m_listeners.append(connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                             [this](AppLifecycleState state) { onLifecycleChanged(state); }));
  m_listeners.append(
      connect(&ConnectivityController::instance(), &ChangeNotifier::changed, this, [this] { onConnModeChanged(); }));
  m_listeners.append(
      connect(&AccountStore::activeChanged(), &ChangeNotifier::changed, this, [this] { onActiveAccountChanged(); }));
  startLoad();
  // m_hasLoaded is set when the device list arrives from the backend, so strips restored from the
  // cache do not prevent this retry. An empty list that did arrive counts as loaded.
  m_startupRetry = Clock::instance().startTimer(startupRetryDelay, false, this, [this] {
    if (m_mounted && !m_hasLoaded) startLoad();
  });
}

// May be called more than once, and the destructor calls it again. m_mounted is lowered first, so
// whatever the remaining steps trigger already finds the screen closed.
void DashboardScreenState::dispose() {
  if (!m_mounted) return;
  m_mounted = false;
  for (const auto& c : std::as_const(m_listeners)) disconnect(c);
  m_listeners.clear();
  disconnect(m_replayListener);
  m_toggles->clear();
  m_pingTimer.cancel();
  m_reloadTimer.cancel();
  m_liveProblemTimer.cancel();
  m_startupRetry.cancel();
}

// QCoro tasks start running at the call, so the loading flag is already set when this returns; the
// rest continues on its own, with failures labelled "dashboard.load".
void DashboardScreenState::startLoad() { fireAndForget(load(), QStringLiteral("dashboard.load")); }

void DashboardScreenState::show(const QString& text) {
  if (m_mounted && m_ports.showMessage) m_ports.showMessage(text);
}

void DashboardScreenState::openRoute(const QString& route, const QVariantMap& args) {
  if (m_ports.openRoute) m_ports.openRoute(route, args);
}

// ---------------------------------------------------------------- loading

QCoro::Task<> DashboardScreenState::load() {
  // Every load takes a fresh number. If load 3 is still waiting when load 4 starts, the two can be
  // told apart, and late answers to load 3 need not overwrite newer data.
  const int generation = ++m_loadGeneration;
  if (m_mounted) {
    m_loading = true;
    rebuild();
  }
  // The coroutine frame can outlive the object. QPointer turns null when a QObject is destroyed,
  // so it is tested after a wait before any member is used.
  QPointer<DashboardScreenState> self(this);
  std::exception_ptr failure;
  try {
    co_await loadSteps(generation);
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the exception is stored here and handled
    // after the block has ended.
    failure = std::current_exception();
  }
  if (!self || !failure) co_return;
  std::exception_ptr handlingFailure;
  try {
    co_await handleLoadFailure(generation, failure);
  } catch (...) {
    handlingFailure = std::current_exception();
  }
  // If the handling fails too, for instance because session recovery throws, the loading state is
  // still ended before the failure goes on to the caller. Otherwise the screen would keep showing
  // that it is loading.
  if (handlingFailure) {
    if (self && self->current(generation)) {
      self->m_loading = false;
      self->rebuild();
    }
    std::rethrow_exception(handlingFailure);
  }
}

// Returns stopped when the object is gone or a newer load has taken over at one of the checks.
// Exceptions that leave it end the load and are handled by load(); optional steps catch their own,
// so a missing profile or settings do not cost the user the device list.
QCoro::Task<DashboardScreenState::LoadEnd> DashboardScreenState::loadSteps(int generation) {
  QPointer<DashboardScreenState> self(this);

  // An active account that is not the session's is made the session's,
  // through the account change: the old account's session ends first.
  QString fallbackTo;
  try {
    const QString active = trimmedOrEmpty(co_await AccountStore::getActiveUserId());
    const AuthSession session = co_await AuthStorage::read();
    const QString sessionUser = trimmedOrEmpty(session.userId);
    // A change is needed only when both ids are known and differ: active "u2" with session "u1"
    // sets fallbackTo to "u2", while a blank on either side leaves the session alone.
    if (!active.isEmpty() && !sessionUser.isEmpty() && active != sessionUser) fallbackTo = active;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("dashboard.active_account"));
  }
  if (!self) co_return LoadEnd::stopped;
  if (!fallbackTo.isEmpty()) {
    // A failed change keeps the account it had, its connections open again,
    // and the load goes on with it.
    ActiveAccountChange::Options options;
    options.recoverOnFailure = true;
    // A coroutine lambda reads its captures from the lambda object, not from its own frame.
    // Keeping it in a named local makes fallbackTo last until the awaited change is over.
    auto change = [fallbackTo]() -> QCoro::Task<bool> { co_return co_await AccountStore::setActive(fallbackTo); };
    (void)co_await ActiveAccountChange::run(change, options);
    if (!self) co_return LoadEnd::stopped;
  }

  // Read again because the account change above may have replaced the session. A failure here is
  // not caught and ends the load.
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return LoadEnd::stopped;
  const QString userId = session.userId.value_or(QString());
  // Must come before the cache is read: restoreFromCache accepts an entry only for the user in
  // m_userId, so a new user's copy would be refused without it.
  if (!userId.isEmpty() && userId != m_userId && current(generation)) switchUser(userId);
  if (!userId.isEmpty()) {
    fireAndForget(PushTokenService::registerPushToken(userId), QStringLiteral("dashboard.push"));
    fireAndForget(startCameraHost(userId), QStringLiteral("dashboard.cameraHost"));
  }

  co_await restoreFromCache(userId);
  if (!self) co_return LoadEnd::stopped;

  if ((!m_userName || m_userName->trimmed().isEmpty()) && !userId.isEmpty()) {
    try {
      const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
      if (self) {
        for (const SavedAccount& account : accounts) {
          if (account.userId != userId) continue;
          const QString name = account.displayName.trimmed();
          if (!name.isEmpty() && current(generation)) {
            m_userName = name;
            rebuild();
          }
          break;
        }
      }
    } catch (...) {
      // Without the saved accounts the greeting waits for the profile below.
    }
    if (!self) co_return LoadEnd::stopped;
  }

  try {
    co_await CompanyAccess::ensureLoaded();
    if (self && current(generation)) {
      m_hasCompany = CompanyAccess::hasCompany().value();
      rebuild();
    }
  } catch (...) {
    // Company access reports its own failures; the view stays personal.
  }
  if (!self) co_return LoadEnd::stopped;

  if (!userId.isEmpty()) {
    try {
      const UserSettings settings = co_await SettingsStore::current().load(userId);
      if (self) co_await UserLocationService::instance().syncFromServer(settings.trackUserLocation);
      if (self && current(generation)) {
        // The company view needs both the user's setting and an actual company. The location sync
        // precedes it in the same block, so a failure there leaves the flag as it was.
        m_showCompanyView = settings.showCompanyOnDashboard && CompanyAccess::hasCompany().value();
        rebuild();
      }
    } catch (...) {
      // Unreadable settings keep the defaults.
    }
    if (!self) co_return LoadEnd::stopped;
  }

  fireAndForget(BackgroundFaceDetectionService::instance().startIfConfigured(), QStringLiteral("dashboard.faces"));

  if (!userId.isEmpty()) {
    std::optional<UserProfile> profile;
    try {
      profile = co_await UserService::getById(userId);
    } catch (...) {
      // Without the profile the cached or saved name stays.
    }
    if (!self) co_return LoadEnd::stopped;
    if (profile) {
      if (!current(generation)) co_return LoadEnd::stopped;
      const QString first = trimmedOrEmpty(profile->firstName);
      const QString last = trimmedOrEmpty(profile->lastName);
      QString display;
      if (!first.isEmpty() || !last.isEmpty()) {
        // With only a last name the joined text starts with a space, and with only a first name it
        // ends with one; trimmed() removes either. The user name is used only when both are blank.
        display = (first + u' ' + last).trimmed();
      } else {
        display = trimmedOrEmpty(profile->userName);
      }
      // Empty profile values do not overwrite the name or picture already shown from the cache.
      if (!display.isEmpty()) m_userName = display;
      const QString picture = profile->pictureUrl.value_or(QString());
      if (!picture.isEmpty()) m_pictureUrl = picture;
      rebuild();
      if (!display.isEmpty()) fireAndForget(persistCache(userId), QStringLiteral("dashboard.cache"));
    }
  }

  // The device list: without one on screen its failure ends the load.
  try {
    const QList<QJsonObject> records = co_await DashboardApi::extensions(userId);
    if (!self || !current(generation)) co_return LoadEnd::stopped;
    QList<ExtensionModel> devices;
    for (const QJsonObject& record : records) {
      ExtensionModel device = ExtensionModel::fromMap(record);
      if (!device.deviceId.isEmpty()) devices.append(std::move(device));
    }
    // Set only after the whole list has been read. An empty answer is still a success: it replaces
    // the strips on screen, so devices removed at the backend disappear.
    m_hasLoaded = true;
    m_extensions = std::move(devices);
    m_error.reset();
    rebuild();
  } catch (...) {
    if (!self) throw;
    AppErrorReport report;
    report.extra.insert(QStringLiteral("userId"), userId);
    AppErrors::report(dashboardFailureDetail(std::current_exception()), QStringLiteral("dashboard.getExtensions"),
                      report);
    // With strips already on screen, from the cache or an earlier load, the failure is only
    // reported and the other families still load. With none, it goes on to load(), which decides
    // what the user sees.
    if (m_extensions.isEmpty()) throw;
  }

  fireAndForget(LanCredentials::instance().refreshFromCloud(), QStringLiteral("dashboard.lanKey"));
  if (!current(generation)) co_return LoadEnd::stopped;
  // The strips are ready, so the loading state ends here; the slower families fill in as they
  // answer.
  m_loading = false;
  rebuild();

  // Each task starts as it is created, so the fetches overlap and waitAll only waits for the last
  // one. They catch failed fetches themselves, so one family's outage does not stop the others.
  std::vector<QCoro::Task<>> loaders;
  loaders.push_back(loadTemperatures(generation, userId));
  loaders.push_back(loadFamily(generation, userId, DashboardFamilies::Family::detectors));
  loaders.push_back(loadFamily(generation, userId, DashboardFamilies::Family::sensors));
  loaders.push_back(loadFamily(generation, userId, DashboardFamilies::Family::covers));
  loaders.push_back(loadVoiceHubs(generation, userId));
  loaders.push_back(loadIrDevices(generation));
  loaders.push_back(loadCameras(generation, userId));
  co_await waitAll(std::move(loaders));
  if (!self) co_return LoadEnd::stopped;
  // Saved again once the loaders are done, because the temperatures, their names and the remotes
  // belong to the cache entry and have only now been refreshed.
  if (current(generation)) fireAndForget(persistCache(userId), QStringLiteral("dashboard.cache"));

  // Comes after the loaders because they replace whole maps; an older list answer arriving later
  // would wipe out a live update already applied.
  co_await startLive(generation);
  if (!self) co_return LoadEnd::stopped;
  if (current(generation)) {
    m_loading = false;
    rebuild();
  }
  co_return LoadEnd::finished;
}

// Decides what the user sees after a failed load. An expired session shows no error, a 401 tries
// to recover the session, and the rest give a passing message or a lasting error text depending on
// what is on screen. Except after a successful recovery or a closed screen, control reaches the
// end, where the loading state is lifted.
QCoro::Task<> DashboardScreenState::handleLoadFailure(int generation, std::exception_ptr error) {
  QPointer<DashboardScreenState> self(this);
  const DashboardFailureKind kind = classifyDashboardFailure(error);
  switch (kind) {
    case DashboardFailureKind::sessionExpired:
      if (current(generation)) m_error.reset();
      break;
    case DashboardFailureKind::unauthorized: {
      auto recovering = m_ports.recoverSession();
      const RecoveryOutcome outcome = co_await std::move(recovering);
      // Recovery can take a while, and the screen may have been disposed without being destroyed,
      // so both conditions are tested.
      if (!self || !m_mounted) co_return;
      if (outcome == RecoveryOutcome::recovered) {
        // The new load takes over the loading flag, so returning here without lowering it is
        // right.
        startLoad();
        co_return;
      }
      if (current(generation)) {
        // When recovery has led the user to another route, an error on this screen would serve
        // nobody; any other outcome leaves the general text.
        if (outcome == RecoveryOutcome::routed) {
          m_error.reset();
        } else {
          m_error = kLoadFailedText;
        }
      }
      break;
    }
    case DashboardFailureKind::connection:
    case DashboardFailureKind::other:
      // Connection failures are shown but not reported; only the unexplained kind is sent to the
      // error report.
      if (kind == DashboardFailureKind::other) {
        AppErrors::report(dashboardFailureDetail(error), QStringLiteral("dashboard.load"));
      }
      // Old data stays visible with a passing message. The lasting error text is set only when
      // there is nothing to show, and only by the current load.
      if (hasContent()) {
        show(dashboardFailureText(kind, true));
        if (current(generation)) m_error.reset();
      } else if (current(generation)) {
        m_error = dashboardFailureText(kind, false);
      }
      break;
  }
  if (current(generation)) {
    m_loading = false;
    rebuild();
  }
}

// For the first user m_userId is empty and there is nothing to clear. The signal comes last, so
// its listeners already find the new id and emptied fields.
void DashboardScreenState::switchUser(const QString& userId) {
  // Nothing of the previous user may stay on screen or reach this user's cache.
  if (!m_userId.isEmpty()) clearUserFields();
  m_userId = userId;
  Q_EMIT userChanged(userId);
}

// Every field that holds one user's data has to be reset here. A new per-user field that is not
// added would stay visible to the next account, and if cached could be saved under that account's
// key.
void DashboardScreenState::clearUserFields() {
  m_extensions.clear();
  m_temps.clear();
  m_tempNames.clear();
  m_irDevices.clear();
  m_detectors.clear();
  m_sensors.clear();
  m_covers.clear();
  m_voiceHubs.clear();
  m_cameras.clear();
  m_error.reset();
  m_hasCompany = false;
  m_showCompanyView = false;
  m_userName.reset();
  m_pictureUrl.reset();
  m_toggles->clear();
  m_refreshing.clear();
  m_lanReachable.clear();
  rebuild();
}

QCoro::Task<> DashboardScreenState::startCameraHost(QString userId) {
  try {
    const QString id = co_await CameraHostIdentity::deviceId();
    const QString name = co_await CameraHostIdentity::deviceName();
    // Each load comes through here, so a host that is already running is left alone.
    if (!LocalCameraHostService::instance().isInitialized()) {
      fireAndForget(LocalCameraHostService::instance().initialize(id, name, userId),
                    QStringLiteral("dashboard.cameraHost"));
    }
  } catch (const std::exception& e) {
    qCWarning(lcDashboard) << "camera host not started:" << e.what();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("dashboard.camera_host"));
  }
}

QCoro::Task<> DashboardScreenState::restoreFromCache(QString userId) {
  if (userId.isEmpty()) co_return;
  QPointer<DashboardScreenState> self(this);
  std::optional<QJsonObject> stored;
  try {
    stored = co_await AppDataCache::instance().readJson(DashboardCacheEntry::key(userId));
  } catch (const std::exception& e) {
    // An unreadable entry counts as none: the load goes on to the network.
    qCWarning(lcDashboard) << "dashboard cache unreadable:" << e.what();
  }
  // The user may have changed while the cache was being read; without this comparison the previous
  // account's devices would appear under the new one.
  if (!self || !stored || !m_mounted || userId != m_userId) co_return;
  DashboardCacheEntry entry = DashboardCacheEntry::fromJson(*stored);
  if (!entry.skippedParts.isEmpty()) qCWarning(lcDashboard) << "dashboard cache parts skipped:" << entry.skippedParts;
  applyCached(std::move(entry));
}

// Only parts with content are applied, so an entry missing its temperatures does not blank
// readings already shown.
void DashboardScreenState::applyCached(DashboardCacheEntry entry) {
  if (!entry.extensions.isEmpty()) m_extensions = std::move(entry.extensions);
  if (!entry.temps.isEmpty()) m_temps = std::move(entry.temps);
  if (!entry.tempNames.isEmpty()) m_tempNames = std::move(entry.tempNames);
  if (!entry.irDevices.isEmpty()) m_irDevices = std::move(entry.irDevices);
  if (entry.userName && !entry.userName->isEmpty()) m_userName = entry.userName;
  if (entry.pictureUrl && !entry.pictureUrl->isEmpty()) m_pictureUrl = entry.pictureUrl;
  rebuild();
}

// The id must still match m_userId, since the fields copied below belong to that user; a late call
// for a previous account would otherwise store the wrong devices under its key. The copy is taken
// before the wait, and no member is touched after it, so no QPointer is needed.
QCoro::Task<> DashboardScreenState::persistCache(QString userId) {
  if (userId.isEmpty() || userId != m_userId) co_return;
  DashboardCacheEntry entry;
  entry.extensions = m_extensions;
  entry.temps = m_temps;
  entry.tempNames = m_tempNames;
  entry.irDevices = m_irDevices;
  entry.userName = m_userName;
  entry.pictureUrl = m_pictureUrl;
  try {
    (void)co_await AppDataCache::instance().writeJson(DashboardCacheEntry::key(userId), entry.toJson());
  } catch (...) {
    // The copy for the next start is a convenience; the screen has its data.
  }
}

// Builds both maps aside and swaps them in at the end, so a failed or outdated answer leaves the
// old readings untouched.
QCoro::Task<> DashboardScreenState::loadTemperatures(int generation, QString userId) {
  QPointer<DashboardScreenState> self(this);
  try {
    const QList<QJsonObject> records = co_await DashboardApi::temperatures(userId);
    if (!self || !current(generation)) co_return;
    InsertionMap<TempReading> temps;
    InsertionMap<QString> names;
    // Only JSON numbers count here, unlike the cache reader, which also takes numeric text.
    // Anything else leaves the value unset.
    auto numberOf = [](const QJsonObject& r, std::initializer_list<QStringView> keys) -> std::optional<double> {
      const QJsonValue v = DeviceJson::firstPresent(r, keys);
      if (v.isDouble()) return v.toDouble();
      return std::nullopt;
    };
    for (const QJsonObject& record : records) {
      const QString id = DashboardRecords::recordId(record);
      if (id.isEmpty()) continue;
      TempReading reading;
      reading.temperatureC = numberOf(record, {u"lastTemperatureC", u"LastTemperatureC"});
      reading.humidityPercent = numberOf(record, {u"lastHumidityPercent", u"LastHumidityPercent"});
      reading.lastUpdateUtc = DashboardRecords::parseTimestamp(record);
      // Always sets a definite value: a record without a liveness flag becomes false, not unknown,
      // and so is not counted as online.
      reading.isAlive = DashboardRecords::recordAlive(record);
      // If an id appears twice, the later record supplies the reading but the sensor keeps its
      // first position.
      temps.insert(id, reading);
      const QString name = JsonRead::firstPresent(record, {u"temperatureName", u"TemperatureName"}).value_or(QString());
      if (!name.isEmpty()) names.insert(id, name);
    }
    m_temps = std::move(temps);
    m_tempNames = std::move(names);
    rebuild();
  } catch (...) {
    // The sensors keep what they showed.
  }
}

QCoro::Task<> DashboardScreenState::loadFamily(int generation, QString userId, DashboardFamilies::Family family) {
  QPointer<DashboardScreenState> self(this);
  const QList<DashboardDeviceKind>& kinds = DashboardFamilies::kinds(family);
  // The kinds answer in any order; each fills its own slot, and the slots are
  // merged in kind order, so the tiles keep their places from load to load.
  using KindRecords = QList<std::pair<QString, FamilyDeviceState>>;
  // Shared ownership keeps the slots alive for every fetch still running, and the fixed size means
  // no fetch can move another's slot.
  auto perKind = std::make_shared<std::vector<KindRecords>>(static_cast<std::size_t>(kinds.size()));
  std::vector<QCoro::Task<>> fetches;
  for (qsizetype i = 0; i < kinds.size(); ++i) {
    // The lambda object is gone once this statement ends, while its coroutine may still be
    // waiting. It therefore captures nothing and takes everything as by-value parameters, which
    // are copied into the coroutine frame.
    fetches.push_back([](DashboardDeviceKind kind, QString userId, std::shared_ptr<std::vector<KindRecords>> byKind,
                         std::size_t slot) -> QCoro::Task<> {
      QList<QJsonObject> records;
      try {
        records = co_await kind.fetchByUser(userId);
      } catch (...) {
        // This kind contributes nothing.
        co_return;
      }
      const QString nameKey = kind.nameKey;
      const QString pascalKey = JsonRead::pascal(kind.nameKey);
      KindRecords& into = (*byKind)[slot];
      for (const QJsonObject& record : records) {
        const QString id = DashboardRecords::recordId(record);
        if (id.isEmpty()) continue;
        FamilyDeviceState state;
        state.kind = kind.name;
        // The kind's own name key is tried first in both spellings, then the general device name.
        // A device with no usable name shows its id.
        state.name = nameOf(record, {nameKey, pascalKey, u"deviceName", u"DeviceName"}, id);
        state.isAlive = DashboardRecords::recordAlive(record);
        state.reading = DashboardRecords::lastReadingFromRecord(record);
        state.lastUpdateUtc = DashboardRecords::parseTimestamp(record);
        into.append({id, std::move(state)});
      }
    }(kinds.at(i), userId, perKind, static_cast<std::size_t>(i)));
  }
  co_await waitAll(std::move(fetches));
  if (!self || !current(generation)) co_return;
  // If the second kind answers first, its devices still follow those of the first. An id found in
  // two kinds keeps its first place but takes the later kind's state.
  InsertionMap<FamilyDeviceState> merged;
  for (KindRecords& records : *perKind)
    for (auto& [id, state] : records) merged.insert(id, std::move(state));
  // Covers are the remaining case, so a family added to the enum would land in m_covers unless it
  // gets a branch here.
  InsertionMap<FamilyDeviceState>& target = family == DashboardFamilies::Family::detectors ? m_detectors
                                            : family == DashboardFamilies::Family::sensors ? m_sensors
                                                                                           : m_covers;
  target = std::move(merged);
  rebuild();
}

// Works like one kind in loadFamily, except that the kind stays empty and a failed fetch leaves
// the old hubs on screen.
QCoro::Task<> DashboardScreenState::loadVoiceHubs(int generation, QString userId) {
  QPointer<DashboardScreenState> self(this);
  try {
    const QList<QJsonObject> records = co_await DashboardApi::voiceHubs(userId);
    if (!self || !current(generation)) co_return;
    InsertionMap<FamilyDeviceState> hubs;
    for (const QJsonObject& record : records) {
      const QString id = DashboardRecords::recordId(record);
      if (id.isEmpty()) continue;
      FamilyDeviceState state;
      state.name = nameOf(record, {u"voiceHubName", u"VoiceHubName", u"deviceName", u"DeviceName"}, id);
      state.isAlive = DashboardRecords::recordAlive(record);
      state.reading = DashboardRecords::lastReadingFromRecord(record);
      state.lastUpdateUtc = DashboardRecords::parseTimestamp(record);
      hubs.insert(id, std::move(state));
    }
    m_voiceHubs = std::move(hubs);
    rebuild();
  } catch (...) {
    // The voice hubs keep what they showed.
  }
}

QCoro::Task<> DashboardScreenState::loadIrDevices(int generation) {
  QPointer<DashboardScreenState> self(this);
  try {
    const QJsonObject data = co_await DashboardApi::irDevices();
    if (!self || !current(generation)) co_return;
    const QJsonValue listed = DeviceJson::firstPresent(data, {u"value", u"data", u"items", u"Items"});
    QList<IrDevice> devices;
    // A value that is not an array gives an empty list from toArray(), so such an answer clears
    // the remotes instead of failing.
    for (const QJsonValue& v : listed.toArray()) {
      if (!v.isObject()) continue;
      IrDevice device = IrDevice::fromMap(v.toObject());
      if (!device.id.isEmpty()) devices.append(std::move(device));
    }
    m_irDevices = std::move(devices);
    rebuild();
  } catch (...) {
    // The remotes keep what they showed.
  }
}

QCoro::Task<> DashboardScreenState::loadCameras(int generation, QString userId) {
  QPointer<DashboardScreenState> self(this);
  try {
    QList<cameras_data::CameraItem> cameras = co_await cameras_data::CamerasService::list(userId);
    if (!self || !current(generation)) co_return;
    m_cameras = std::move(cameras);
    rebuild();
    // The frame connection is opened only when there is a camera to show, and it is not awaited,
    // so a slow connection does not hold up the load.
    if (!m_cameras.isEmpty())
      fireAndForget(CameraFrameService::instance().ensureConnected(), QStringLiteral("dashboard.camera_frames"));
  } catch (...) {
    // The cameras keep what they showed.
  }
}

// ---------------------------------------------------------------- figures

int DashboardScreenState::deviceCount() const {
  return static_cast<int>(m_extensions.size() + m_temps.size() + m_irDevices.size() + m_cameras.size() +
                          m_detectors.size() + m_sensors.size() + m_covers.size() + m_voiceHubs.size());
}

int DashboardScreenState::socketTotal() const {
  int n = 0;
  for (const ExtensionModel& e : m_extensions) n += static_cast<int>(e.sockets.size());
  return n;
}

int DashboardScreenState::socketsOn() const {
  int n = 0;
  for (const ExtensionModel& e : m_extensions)
    for (const SocketModel& s : e.sockets) n += s.status ? 1 : 0;
  return n;
}

int DashboardScreenState::onlineCount() const {
  int n = 0;
  // A strip counts once if either the backend or the local network can reach it, so one that is
  // cut off from the cloud but answers locally is still online.
  for (const ExtensionModel& e : m_extensions) n += (e.isAlive || m_lanReachable.contains(e.deviceId)) ? 1 : 0;
  // Unknown liveness counts as online here, which matters for cached readings that carry no flag.
  // Remotes have no flag at all, so all of them count: one strip alive, one sensor unknown and
  // three remotes make five.
  n += static_cast<int>(m_temps.countIf([](const TempReading& t) { return t.isAlive.value_or(true); }));
  n += static_cast<int>(m_irDevices.size());
  for (const cameras_data::CameraItem& c : m_cameras) n += c.isAlive ? 1 : 0;
  auto alive = [](const FamilyDeviceState& s) { return s.isAlive; };
  n += static_cast<int>(m_detectors.countIf(alive) + m_sensors.countIf(alive) + m_covers.countIf(alive) +
                        m_voiceHubs.countIf(alive));
  return n;
}

bool DashboardScreenState::hasDevices() const { return deviceCount() > 0; }

// Narrower than hasDevices(): it looks only at the device families the cache stores. With just a
// camera on screen it is false, and a failed load then sets the error text.
bool DashboardScreenState::hasContent() const {
  return !m_extensions.isEmpty() || !m_irDevices.isEmpty() || !m_temps.isEmpty();
}

// Sensors without a temperature are left out of both the sum and the divisor: 20, none and 23 give
// 43 / 2 = 21.5. With no temperature at all the result is empty, which also avoids dividing by
// zero.
std::optional<double> DashboardScreenState::averageTemperature() const {
  double sum = 0;
  int n = 0;
  for (const QString& id : m_temps.keys()) {
    if (const auto t = m_temps.at(id).temperatureC) {
      sum += *t;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return sum / n;
}

// An age exactly equal to freshnessMs is still fresh, and so is a timestamp slightly ahead of this
// computer's clock, since its age is negative. A device with no timestamp never is.
bool DashboardScreenState::isFresh(const FamilyDeviceState& state) const {
  if (!state.lastUpdateUtc) return false;
  return Clock::instance().nowMsSinceEpoch() - state.lastUpdateUtc->toMSecsSinceEpoch() <= freshnessMs;
}

bool DashboardScreenState::isPending(const QString& deviceId, const QString& socketId) const {
  return m_toggles->isPending(deviceId, socketId);
}

// The pointer leads into m_extensions and stops being valid when a load or a user switch replaces
// the list, so it must not be kept across a co_await. An unknown id gives nullptr.
ExtensionModel* DashboardScreenState::extension(const QString& deviceId) {
  for (ExtensionModel& e : m_extensions)
    if (e.deviceId == deviceId) return &e;
  return nullptr;
}
