#include "features/devices/presentation/controller/add_device_provision_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/lan/lan_device_client.h"
#include "core/services/lan/lan_http.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/pending_device_registration_store.h"
#include "features/devices/services/abandon_device_registration.h"
#include "l10n/keys/devices.h"
#include "platform/network_info.h"

#include <QPointer>
#include <QUrl>

#include <exception>
#include <utility>

namespace {

constexpr Millis pingLimit{700};
constexpr Millis socketCountLimit{900};
constexpr Millis configLimitAnswered{15000};
constexpr Millis configLimitUnanswered{5000};
constexpr Millis waitAfterProbeFailed{700};
constexpr Millis waitAfterConfigFailed{800};
constexpr Millis waitAfterUnansweredConfig{600};
constexpr qsizetype hotspotAnswerCap = 16 * 1024;

LanHttpRequest hotspotRequest(const QString& address, const char* path, Millis limit,
                              std::shared_ptr<LanHttpAbort> abort) {
  LanHttpRequest request;
  request.url = QUrl(QStringLiteral("http://") + address + QLatin1String(path));
  request.firstByte = limit;
  request.afterFirstByte = limit;
  request.whole = limit;
  request.maxAnswerBytes = hotspotAnswerCap;
  request.abort = std::move(abort);
  return request;
}

}  // namespace

AddDeviceProvisionController::AddDeviceProvisionController(const QVariant& routeArguments,
                                                           AddDeviceProvisionPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_args(ProvisionArguments::fromRoute(routeArguments)) {
  if (!m_ports.wifiName) m_ports.wifiName = [] { return NetworkInfo::instance().wifiName(); };
}

// A post still under way stops with the page.
AddDeviceProvisionController::~AddDeviceProvisionController() {
  if (m_abort) m_abort->abort();
}

void AddDeviceProvisionController::show(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
  else MessageService::show(text);
}

QCoro::Task<bool> AddDeviceProvisionController::ping(std::shared_ptr<LanHttpAbort> abort) {
  try {
    const LanHttpAnswer answer = co_await LanHttp::get(hotspotRequest(m_args.localIp, "/ping", pingLimit, abort));
    co_return HotspotSetup::isPingAnswer(answer.status, answer.body);
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<bool> AddDeviceProvisionController::probeSocketCount(std::shared_ptr<LanHttpAbort> abort) {
  QPointer<AddDeviceProvisionController> self(this);
  std::optional<int> count;
  try {
    const LanHttpAnswer answer =
        co_await LanHttp::get(hotspotRequest(m_args.localIp, "/socket-count", socketCountLimit, abort));
    if (answer.status >= 200 && answer.status <= 299) count = HotspotSetup::extractSocketCount(answer.body);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("add_device_provision_controller.probe_socket_count"));
    count = std::nullopt;
  }
  if (!self || !count) co_return false;
  if (m_socketCount != count) {
    m_socketCount = count;
    Q_EMIT changed();
  }
  co_return true;
}

QCoro::Task<bool> AddDeviceProvisionController::sendConfig(Millis limit, std::shared_ptr<LanHttpAbort> abort) {
  LanHttpRequest request = hotspotRequest(m_args.localIp, "/config", limit, std::move(abort));
  request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
  request.body = HotspotSetup::configDocument(m_args);
  try {
    const LanHttpAnswer answer = co_await LanHttp::post(std::move(request));
    co_return answer.status >= 200 && answer.status <= 299;
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<bool> AddDeviceProvisionController::onHotspotOrUnknown() {
  std::optional<QString> name;
  try {
    name = co_await m_ports.wifiName();
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("add_device_provision_controller.on_hotspot_or_unknown"));
    name = std::nullopt;
  }
  co_return HotspotSetup::mayPostOn(name);
}

QCoro::Task<AddDeviceProvisionController::Outcome> AddDeviceProvisionController::attemptOnce(
    bool powerStrip, std::shared_ptr<LanHttpAbort> abort) {
  QPointer<AddDeviceProvisionController> self(this);
  if (powerStrip) {
    const bool probed = co_await probeSocketCount(abort);
    if (!self) co_return Outcome::stopped;
    bool posted = false;
    if (probed) {
      const bool mayPost = co_await onHotspotOrUnknown();
      if (!self) co_return Outcome::stopped;
      if (mayPost) {
        const bool taken = co_await sendConfig(configLimitAnswered, abort);
        if (!self) co_return Outcome::stopped;
        if (taken) co_return Outcome::setUp;
        posted = true;
      }
    }
    co_await delay(posted ? waitAfterConfigFailed : waitAfterProbeFailed);
    co_return Outcome::notSetUp;
  }

  // Firmware without "/ping" is configured all the same, with a shorter wait.
  const bool answered = co_await ping(abort);
  if (!self) co_return Outcome::stopped;
  const bool mayPost = co_await onHotspotOrUnknown();
  if (!self) co_return Outcome::stopped;
  if (mayPost) {
    const bool taken = co_await sendConfig(answered ? configLimitAnswered : configLimitUnanswered, abort);
    if (!self) co_return Outcome::stopped;
    if (taken) co_return Outcome::setUp;
  }
  co_await delay(answered ? waitAfterConfigFailed : waitAfterUnansweredConfig);
  co_return Outcome::notSetUp;
}

QCoro::Task<> AddDeviceProvisionController::run() {
  if (m_running || m_cancelling) co_return;
  QPointer<AddDeviceProvisionController> self(this);
  m_running = true;
  m_error.reset();
  m_attempt = 0;
  m_cancelled = false;
  m_abort = std::make_shared<LanHttpAbort>();
  const std::shared_ptr<LanHttpAbort> abort = m_abort;
  Q_EMIT changed();

  const bool powerStrip = m_args.isPowerStrip();
  const bool privateHost = LanDeviceClient::isPrivateHost(m_args.localIp);
  bool setUp = false;
  for (int n = 1; n <= maxAttempts; ++n) {
    if (!self || m_cancelled) co_return;
    m_attempt = n;
    Q_EMIT changed();
    if (!privateHost) {
      co_await delay(waitAfterUnansweredConfig);
      continue;
    }
    const Outcome outcome = co_await attemptOnce(powerStrip, abort);
    if (!self || outcome == Outcome::stopped) co_return;
    if (outcome == Outcome::setUp) {
      setUp = true;
      break;
    }
  }
  if (!self) co_return;
  m_running = false;
  if (m_cancelled) co_return;  // the cancel wins, even over a late success
  if (!setUp) {
    m_error = AppLocalizations::of(this).text(tx::devicesProvisionNotFound);
    Q_EMIT changed();
    co_return;
  }

  co_await PendingDeviceRegistrationStore::clear();
  if (!self || m_cancelled) co_return;
  show(AppLocalizations::of(this).text(tx::devicesProvisionSuccess));
  if (powerStrip) {
    QVariantMap next{{QStringLiteral("extensionId"), m_args.deviceId}, {QStringLiteral("deviceName"), m_args.deviceName}};
    if (m_socketCount) next.insert(QStringLiteral("expectedSocketCount"), *m_socketCount);
    if (m_ports.pushAboveDashboard) m_ports.pushAboveDashboard(QStringLiteral("/dashboard/socket/add"), next);
  } else if (m_ports.goDashboard) {
    m_ports.goDashboard();
  }
}

QCoro::Task<> AddDeviceProvisionController::cancel() {
  if (m_cancelling) co_return;
  QPointer<AddDeviceProvisionController> self(this);
  m_cancelled = true;
  m_cancelling = true;
  if (m_abort) m_abort->abort();
  Q_EMIT changed();
  (void)co_await abandonDeviceRegistration(m_args.deviceId, m_args.deviceType);
  if (!self) co_return;
  if (m_ports.pop) m_ports.pop();
}
