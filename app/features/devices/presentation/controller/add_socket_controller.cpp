/*
 * Drives the page that adds a strip's sockets one at a time. Route arguments give the extension id
 * and a provisional maximum, then initDefaults() reads the configured sockets and the strip's
 * record to settle the maximum and the next pin. submit() checks name and pin, creates the socket,
 * asks for a restart over the hub, counts again, and either goes home or readies the form for the
 * next socket. m_loading and m_adding keep a submission from starting during the count or another
 * submission. Both coroutines recheck a QPointer before touching members after an await, since the
 * controller may be destroyed meanwhile.
 */
#include "features/devices/presentation/controller/add_socket_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/devices/sockets_service.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "features/devices/data/device_settings_api.h"
#include "l10n/keys/devices.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace {

// Blanks around the number are ignored: " 4 " gives 4, while "0", "2.5" and "3000000000" (above
// the int range) give none.
std::optional<int> wholeAboveZero(const QString& text) {
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (!ok || n < 1 || n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(n);
}

std::optional<int> numberAboveZero(double d) {
  // The range is checked before the cast, because converting a double that does not fit an int is
  // undefined. 4.9 gives 4 and 0.9 gives none.
  if (!std::isfinite(d) || d < 1 || d > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(d);
}

// "socketCount" of the strip's own record: a whole number above 0 or a text holding one.
std::optional<int> stripSocketCount(const QJsonObject& strip) {
  QJsonValue v = strip.value(QLatin1String("socketCount"));
  if (v.isUndefined() || v.isNull()) v = strip.value(QLatin1String("SocketCount"));
  if (v.isDouble()) {
    const double d = v.toDouble();
    // A fraction is refused here, whereas coerceCount() truncates it: 4.5 gives none from the
    // record but 4 from the route.
    if (d == std::trunc(d)) return numberAboveZero(d);
    return std::nullopt;
  }
  if (v.isString()) return wholeAboveZero(v.toString());
  return std::nullopt;
}

QString idText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  // Seventeen significant digits keep a numeric id such as 1234567 in plain digits; the default of
  // six would give "1.23457e+06", which could not match the extension id.
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  return QString();
}

QCoro::Task<QString> signedInUser() {
  const AuthSession session = co_await AuthStorage::read();
  co_return session.userId.value_or(QString());
}

}  // namespace

const QStringList& AddSocketController::iconKeys() {
  static const QStringList keys = {
      "icon_default", "fan",    "lamp-table", "lamp-wall", "lamp-pendant", "light-strip", "air-conditioner",
      "radiator",     "kettle", "coffee-maker", "toaster", "blender",      "juicer",      "humidifier",
      "radio",        "lock",   "camera",     "power",     "switch"};
  return keys;
}

std::optional<int> AddSocketController::coerceCount(const QVariant& value) {
  // Going by the stored type keeps a bool from being converted to 1; it ends in the default case,
  // as does the invalid variant of a missing key.
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return numberAboveZero(value.toDouble());
    case QMetaType::QString: return wholeAboveZero(value.toString());
    default: return std::nullopt;
  }
}

AddSocketController::AddSocketController(AddSocketPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_hub(new SignalRService) {}

AddSocketController::~AddSocketController() {
  // The hub has no parent, so it can outlive this object until its asynchronous dispose has
  // finished.
  SignalRService* hub = std::exchange(m_hub, nullptr);
  // The hub is passed as a parameter because parameters are copied into the coroutine frame; a
  // capture would live in the lambda object, which is gone once the destructor returns.
  auto close = [](SignalRService* h) -> QCoro::Task<> {
    QPointer<SignalRService> guard(h);
    co_await h->dispose();
    if (guard) guard->deleteLater();
  };
  fireAndForget(close(hub), QStringLiteral("add_socket.dispose"));
}

void AddSocketController::show(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
  else MessageService::show(text);
}

void AddSocketController::applyRouteArguments(const QVariant& arguments) {
  const QVariantMap map = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
  m_extensionId = map.value(QStringLiteral("extensionId")).toString();
  m_deviceName = map.value(QStringLiteral("deviceName")).toString();
  // An unusable count leaves the earlier maximum alone instead of clearing it.
  if (const std::optional<int> count = coerceCount(map.value(QStringLiteral("expectedSocketCount"))))
    m_maximum = count;
  Q_EMIT changed();
  fireAndForget(initDefaults(), QStringLiteral("add_socket.init"));
}

void AddSocketController::setIcon(const QString& key) {
  // submit() reads m_icon only after an await, so the choice is frozen while a socket is being
  // added.
  if (m_adding) return;
  m_icon = key;
  Q_EMIT changed();
}

bool AddSocketController::isSelected(const QString& key) const {
  if (key == m_icon) return true;
  return key == QLatin1String(defaultIcon) && (m_icon.isEmpty() || m_icon == QLatin1String("default"));
}

std::optional<QString> AddSocketController::caption() const {
  if (!m_counted) return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(this);
  return m_maximum ? t.text(tx::devicesSocketConfiguredOfMax, m_configured, *m_maximum) : t.text(tx::devicesSocketConfiguredCount, m_configured);
}

bool AddSocketController::canSubmit() const {
  // An unknown maximum does not block adding; only a known one that is reached does.
  return !m_adding && !m_loading && !(m_maximum && m_configured >= *m_maximum);
}

void AddSocketController::setPinFor(int configured) {
  int next = configured + 1;
  // With 1 of 4 configured the pin becomes 2; with 4 of 4 it stays at 4. std::clamp needs a
  // maximum of at least 1, which coerceCount() and initDefaults() both ensure.
  if (m_maximum) next = std::clamp(next, 1, *m_maximum);
  m_pin = QString::number(next);
}

QCoro::Task<> AddSocketController::initDefaults() {
  if (m_extensionId.isEmpty()) co_return;
  QPointer<AddSocketController> self(this);
  // A local copy lives in the coroutine frame, so it stays readable after the awaits even if the
  // controller is gone.
  const QString extensionId = m_extensionId;
  m_loading = true;
  Q_EMIT changed();
  try {
    const QString userId = co_await signedInUser();
    const QList<SocketItem> sockets = co_await SocketsService::getByExtensionId(userId, extensionId);
    if (!self) co_return;
    const int configured = static_cast<int>(sockets.size());
    std::optional<int> candidate = m_maximum;
    // The strip's record only refines the maximum, so failing to load it must not discard the
    // sockets already counted.
    try {
      const QList<QJsonObject> strips = co_await DeviceSettingsApi::strips(userId);
      QJsonObject strip;
      for (const QJsonObject& s : strips) {
        QJsonValue id = s.value(QLatin1String("deviceId"));
        if (id.isUndefined() || id.isNull()) id = s.value(QLatin1String("Id"));
        if (idText(id) == extensionId) {
          strip = s;
          break;
        }
      }
      // The larger count wins: 2 from the route and 4 from the record give 4. With no matching
      // strip the object is empty and the route's count stands.
      if (const std::optional<int> count = stripSocketCount(strip))
        candidate = candidate ? std::max(*candidate, *count) : *count;
    } catch (const std::exception&) {
      // The route's count and the configured sockets decide.
    }
    if (!self) co_return;
    // With no count from either source, exactly 2 or 4 configured sockets are taken as a full
    // strip, which sends the page home below.
    if (!candidate && (configured == 2 || configured == 4)) candidate = configured;
    m_configured = configured;
    // The maximum falls back to 2 and is at least the number configured: no candidate and 3
    // sockets give 3, so the strip counts as full.
    m_maximum = std::max(candidate.value_or(2), configured);
    m_counted = true;
    if (configured >= *m_maximum) {
      show(AppLocalizations::of(this).text(tx::devicesSocketMaxReachedCount, *m_maximum));
      if (m_ports.goDashboard) m_ports.goDashboard();
    } else {
      setPinFor(configured);
      Q_EMIT textsChanged();
    }
  } catch (const std::exception&) {
    // Nothing counted: the maximum stays as the route gave it and the pin at 1.
  }
  if (!self) co_return;
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> AddSocketController::submit() {
  if (m_adding || m_loading) co_return;
  const QString name = m_name.trimmed();
  if (name.isEmpty()) {
    show(AppLocalizations::of(this).text(tx::devicesSocketEnterName));
    co_return;
  }
  if (m_maximum && m_configured >= *m_maximum) {
    show(AppLocalizations::of(this).text(tx::devicesSocketMaxReached));
    co_return;
  }
  QPointer<AddSocketController> self(this);
  // Set before the first await, so a second call made while this one is suspended returns at the
  // top. Each early return below has to reset it, since it skips the end of the method.
  m_adding = true;
  Q_EMIT changed();
  try {
    const QString userId = co_await signedInUser();
    if (!self) co_return;
    if (m_extensionId.isEmpty()) {
      show(AppLocalizations::of(this).text(tx::devicesSocketAddFailed));
      m_adding = false;
      Q_EMIT changed();
      co_return;
    }
    // Only a validated whole number is sent; without a known maximum the
    // strip's largest pin bounds it.
    const QString pinText = m_pin.trimmed();
    const int limit = m_maximum.value_or(SocketsService::maxPin);
    bool ok = true;
    // An empty pin means 1; "x" or "1.5" fails the conversion and gets the range message.
    const int pin = pinText.isEmpty() ? 1 : pinText.toInt(&ok);
    if (!ok || pin < 1 || pin > limit) {
      show(AppLocalizations::of(this).text(tx::devicesSocketPinRange, limit));
      m_adding = false;
      Q_EMIT changed();
      co_return;
    }
    const QString extensionId = m_extensionId;
    co_await SocketsService::add(userId, extensionId, m_icon, QString::number(pin), name);
    if (!self) co_return;

    // Errors are caught separately here because the socket is already created; the outer handler
    // would report the add as failed.
    try {
      // The destructor may dispose of the hub during these awaits, so each use checks the pointer
      // again.
      QPointer<SignalRService> hub(m_hub);
      SignalRService::Callbacks quiet;
      if (hub) co_await hub->connect(std::move(quiet));
      if (hub) co_await hub->restartDeviceRequest(extensionId);
    } catch (const std::exception&) {
      // The socket exists; the strip takes it at its next restart.
    }
    if (!self) co_return;

    // If counting again fails, the previous count plus the socket just created is used, so 1
    // becomes 2.
    int configured = m_configured + 1;
    try {
      const QList<SocketItem> sockets = co_await SocketsService::getByExtensionId(userId, extensionId);
      configured = static_cast<int>(sockets.size());
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("add_socket_controller.submit"));
    }
    if (!self) co_return;
    m_configured = configured;
    const AppLocalizations& t = AppLocalizations::of(this);
    if (m_maximum && configured >= *m_maximum) {
      show(t.text(tx::devicesSocketAllConfigured));
      if (m_ports.goDashboard) m_ports.goDashboard();
    } else {
      m_name.clear();
      setPinFor(configured);
      m_counted = true;
      Q_EMIT textsChanged();
      show(t.text(tx::devicesSocketAddedNext));
    }
  } catch (const std::exception&) {
    if (self) show(AppLocalizations::of(this).text(tx::devicesSocketAddFailed));
  }
  if (!self) co_return;
  m_adding = false;
  Q_EMIT changed();
}
