/*
 * Loads the reports page's data step by step and answers the page's questions about it. A load
 * fetches the socket log, the connection log, the strips, the energy readings and the schedule
 * runs in turn into local lists, and only the newest load hands them over together. Filters,
 * totals, shares and gaps are computed on first request and kept in one shared cache. Changing the
 * selection or the range drops that cache and emits changed(), but starts no request; only load()
 * and preset() do. The object may be destroyed while a coroutine waits, so the coroutines check a
 * QPointer before they touch members again.
 */
#include "features/reports/presentation/controller/reports_controller.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/reports/data/reports_api.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <vector>

// An unset optional means not computed yet, which differs from a computed but empty list. The
// socket and connection entries are pointers to elements of the controller's own lists, so this
// cache must be dropped whenever those lists are replaced.
struct ReportsController::Derived {
  std::optional<QList<const SocketEvent*>> socketLogs;
  std::optional<QList<const ConnectionEvent*>> heartbeats;
  std::optional<QList<EnergyLog>> energy;
  std::optional<QList<BarItem>> daily;
  std::optional<QList<PieSlice>> shares;
  std::optional<QList<ReportGap>> gaps;
};

namespace {

// The socket log into `out`, or its failure into `failure`; awaited with a bound.
QCoro::Task<> reportsSocketLogInto(QString userId, std::shared_ptr<std::optional<ApiResponse>> out,
                                   std::shared_ptr<std::exception_ptr> failure) {
  // The failure is stored instead of thrown, so load() can first tell a timeout from a failed
  // request. The shared pointers keep both result slots alive for this coroutine even when load()
  // has already ended.
  try {
    ApiQuery query = {{QStringLiteral("userId"), userId}};
    *out = co_await ReportsApi::get(QStringLiteral("/Socket/getLogs"), std::move(query));
  } catch (...) {
    // Handed to the load, which ends with this failure's text.
    *failure = std::current_exception();
  }
}

// The first matching handler wins, so ApiException stands first to give its toString() text. The
// pointer must not be null.
QString reportsFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Nothing more is known of a failure that is no exception class.
    return QStringLiteral("Unknown error");
  }
}

qint64 reportsMs(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

}  // namespace

ReportsController::ReportsController(const QVariant& routeArguments, QObject* parent) : QObject(parent) {
  m_to = Clock::instance().nowUtc().toLocalTime();
  // The default range is the last 24 hours.
  m_from = m_to.addSecs(-86400);
  if (routeArguments.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = routeArguments.toMap();
    m_routeDeviceId = map.value(QStringLiteral("deviceId")).toString();
    m_routeSocketId = map.value(QStringLiteral("socketId")).toString();
    // Device "A1" with socket "2" selects "A1:2", and device "A1" alone selects "A1:". A socket
    // without a device leaves the selection at "all".
    if (!m_routeDeviceId.isEmpty() && !m_routeSocketId.isEmpty())
      m_selection = m_routeDeviceId + QLatin1Char(':') + m_routeSocketId;
    else if (!m_routeDeviceId.isEmpty())
      m_selection = m_routeDeviceId + QLatin1Char(':');
  }
}

// The cache goes before the signal, so a listener that reads the lists during changed() gets fresh
// values. View, tab and chart do not feed the cache, so their setters only emit.
void ReportsController::touch() {
  m_derived.reset();
  Q_EMIT changed();
}

// References handed out from here end with the next touch() or applyLoaded().
ReportsController::Derived& ReportsController::derived() const {
  if (!m_derived) m_derived = std::make_shared<Derived>();
  return *m_derived;
}

void ReportsController::setSelection(const QString& value) {
  const QString v = value.isEmpty() ? QStringLiteral("all") : value;
  if (v == m_selection) return;
  m_selection = v;
  touch();
}

void ReportsController::setView(const QString& view) {
  if (view == m_view) return;
  m_view = view;
  Q_EMIT changed();
}

void ReportsController::setTab(int tab) {
  if (tab == m_tab) return;
  m_tab = tab;
  Q_EMIT changed();
}

void ReportsController::setChart(const QString& chart) {
  if (chart == m_chart) return;
  m_chart = chart;
  Q_EMIT changed();
}

void ReportsController::setRange(const QDateTime& from, const QDateTime& to) {
  m_from = from;
  m_to = to;
  touch();
}

QCoro::Task<> ReportsController::load() {
  QPointer<ReportsController> self(this);
  // If load 5 starts while load 4 waits, load 4 later finds 4 != 5 and leaves lists, error and
  // loading flag to load 5.
  const int number = ++m_loadNumber;
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  std::exception_ptr failure;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    const QString userId = session.userId.value_or(QString());

    auto socketAnswer = std::make_shared<std::optional<ApiResponse>>();
    auto socketFailure = std::make_shared<std::exception_ptr>();
    std::vector<QCoro::Task<>> socketTask;
    socketTask.push_back(reportsSocketLogInto(userId, socketAnswer, socketFailure));
    const bool inTime = co_await waitAllWithin(std::move(socketTask), socketLogLimit);
    if (!self) co_return;
    if (!inTime)
      throw ApiException(std::nullopt, QStringLiteral("The socket log did not answer within 15 seconds"));
    // Must come before the answer is read, because after a failure the answer is still unset.
    if (*socketFailure) std::rethrow_exception(*socketFailure);
    QList<SocketEvent> socketLogs;
    for (const QJsonObject& m : ReportData::socketLogList((*socketAnswer)->data)) socketLogs.append(SocketEvent::fromMap(m));

    ApiQuery userQuery = {{QStringLiteral("userId"), userId}};
    const ApiResponse connections = co_await ReportsApi::get(QStringLiteral("/ExtensionLogs/get"), std::move(userQuery));
    if (!self) co_return;
    QList<ConnectionEvent> heartbeats;
    for (const QJsonObject& m : ReportData::connectionLogList(connections.data))
      heartbeats.append(ConnectionEvent::fromMap(m));

    QList<ReportStrip> strips;
    // Without a user id the strips stay empty, while the other requests still go out.
    if (!userId.isEmpty()) {
      const QList<QJsonObject> devices = co_await ReportsApi::extensions(userId);
      if (!self) co_return;
      for (const QJsonObject& d : devices) strips.append(ReportStrip::fromMap(d));
    }

    // The selection as it stands now: a route read after the start counts.
    ApiQuery range;
    // Built once and used for both requests below, so energy and schedule cover the same range
    // even if the user changes it in between.
    for (const auto& [key, value] :
         ReportData::rangeQuery(userId, LogTime{m_from.toUTC(), 0}, LogTime{m_to.toUTC(), 0}, m_selection))
      range.append({key, value});
    const ApiResponse energyAnswer = co_await ReportsApi::get(QStringLiteral("/EnergyUsage/get"), range);
    if (!self) co_return;
    QList<EnergyLog> energy;
    for (const QJsonObject& m : ReportData::rangeList(energyAnswer.data)) {
      const std::optional<EnergyLog> log = EnergyLog::fromMap(m);
      // A usage of 0 is kept; only a missing usage drops the reading.
      if (!log || log->deviceId.isEmpty() || log->socketId.isEmpty() || !log->usage) continue;
      energy.append(*log);
    }
    std::stable_sort(energy.begin(), energy.end(),
                     [](const EnergyLog& a, const EnergyLog& b) { return a.timeMs < b.timeMs; });

    const ApiResponse scheduleAnswer = co_await ReportsApi::get(QStringLiteral("/ScheduleRunLog/get"), range);
    if (!self) co_return;
    QList<ScheduleLog> schedule;
    for (const QJsonObject& m : ReportData::rangeList(scheduleAnswer.data)) schedule.append(ScheduleLog::fromMap(m));
    // Newest first; runs without a readable time go last.
    std::stable_sort(schedule.begin(), schedule.end(), [](const ScheduleLog& a, const ScheduleLog& b) {
      // Two runs without a time compare as equal in both directions, as the sort requires, and
      // keep their received order.
      if (!a.scheduledFor || !b.scheduledFor) return a.scheduledFor.has_value() && !b.scheduledFor;
      return a.scheduledFor->epochMs() > b.scheduledFor->epochMs();
    });

    if (number == m_loadNumber) {
      // Already clears the loading flag and emits, hence the return right after it.
      applyLoaded({std::move(socketLogs), std::move(heartbeats), std::move(strips), std::move(energy),
                   std::move(schedule)});
      co_return;
    }
  } catch (...) {
    // Shown as the page's error below, when this is still the newest load.
    failure = std::current_exception();
  }
  // Reached by a failed or an outdated load. The null check comes first because the number is a
  // member.
  if (!self || number != m_loadNumber) co_return;
  if (failure) m_error = reportsFailureText(failure);
  m_loading = false;
  Q_EMIT changed();
}

void ReportsController::applyLoaded(ReportLists lists) {
  m_socketLogs = std::move(lists.socketLogs);
  m_heartbeats = std::move(lists.heartbeats);
  m_extensions = std::move(lists.extensions);
  m_energyLogs = std::move(lists.energyLogs);
  m_scheduleLogs = std::move(lists.scheduleLogs);
  ++m_revision;
  // The cached pointers refer to the lists just replaced.
  m_derived.reset();
  m_loading = false;
  m_error.reset();
  Q_EMIT changed();
}

QCoro::Task<> ReportsController::preset(int days) {
  // The new range is announced over the old lists first; load() then replaces them.
  const auto [from, to] = ReportData::presetRange(days, Clock::instance().nowUtc());
  setRange(from, to);
  co_await load();
}

QCoro::Task<> ReportsController::pickFrom(DayPrompt prompt) {
  QPointer<ReportsController> self(this);
  const QDate today = Clock::instance().nowUtc().toLocalTime().date();
  const QDate first = Clock::instance().nowUtc().toLocalTime().addSecs(-qint64(pickerDays) * 86400).date();
  const QDate initial = m_from.toLocalTime().date();
  const std::optional<QDate> picked = co_await prompt(initial, first, today);
  // Cancelling leaves the range and the cache as they are.
  if (!self || !picked) co_return;
  // With a start of 1 March 14:05, picking 10 March gives 10 March 14:05.
  m_from = ReportData::pickedBound(*picked, m_from);
  touch();
}

QCoro::Task<> ReportsController::pickTo(DayPrompt prompt) {
  QPointer<ReportsController> self(this);
  const QDate today = Clock::instance().nowUtc().toLocalTime().date();
  const QDate first = Clock::instance().nowUtc().toLocalTime().addSecs(-qint64(pickerDays) * 86400).date();
  const QDate initial = m_to.toLocalTime().date();
  const std::optional<QDate> picked = co_await prompt(initial, first, today);
  if (!self || !picked) co_return;
  m_to = ReportData::pickedBound(*picked, m_to);
  touch();
}

const QList<const SocketEvent*>& ReportsController::filteredSocketLogs() const {
  Derived& d = derived();
  if (!d.socketLogs) d.socketLogs = ReportData::filterSocketLogs(m_socketLogs, reportsMs(m_from), reportsMs(m_to), m_selection);
  return *d.socketLogs;
}

const QList<const ConnectionEvent*>& ReportsController::filteredHeartbeats() const {
  Derived& d = derived();
  if (!d.heartbeats) d.heartbeats = ReportData::filterHeartbeats(m_heartbeats, reportsMs(m_from), reportsMs(m_to), m_selection);
  return *d.heartbeats;
}

const QList<EnergyLog>& ReportsController::filteredEnergyLogs() const {
  Derived& d = derived();
  // No range is passed, since the energy request already carried it.
  if (!d.energy) d.energy = ReportData::filterEnergyLogs(m_energyLogs, m_selection);
  return *d.energy;
}

const QList<BarItem>& ReportsController::dailyTotals() const {
  Derived& d = derived();
  // Goes through the cached filter, so the totals and the shares work on one filtered list.
  if (!d.daily) d.daily = ReportData::aggregateDaily(filteredEnergyLogs());
  return *d.daily;
}

const QList<PieSlice>& ReportsController::socketShares() const {
  Derived& d = derived();
  if (!d.shares) d.shares = ReportData::bySocket(filteredEnergyLogs());
  return *d.shares;
}

// Counted anew on each call, but over the cached list.
std::pair<int, int> ReportsController::onOffCount() const { return ReportData::countOnOff(filteredSocketLogs()); }

const QList<ReportGap>& ReportsController::gaps() const {
  Derived& d = derived();
  if (!d.gaps)
    d.gaps = ReportData::gapsUsingUsage(filteredSocketLogs(), m_energyLogs, reportsMs(m_from), reportsMs(m_to), m_selection);
  return *d.gaps;
}
