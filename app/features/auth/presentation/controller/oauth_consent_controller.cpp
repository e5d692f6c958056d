/*
 * Takes an access request from the route's parameters to a redirect address handed to the openUrl
 * port. The constructor extracts the sid, and load() turns it into session details, devices and
 * second-factor flags that decide the phase. The setters change the selections, which canApprove()
 * and authorize() read. Every change of state is announced through changed(), so a view can redraw
 * from the getters. Coroutines hold a QPointer to the controller and check it after an await
 * before they touch members, because the screen may be gone by then.
 */
#include "features/auth/presentation/controller/oauth_consent_controller.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/message_service.h"
#include "features/auth/services/two_factor_service.h"
#include "l10n/keys/comm.h"

#include <QHostAddress>
#include <QPointer>
#include <QUrlQuery>

namespace {
// QMap::insert replaces an existing value, so with a repeated key the last one counts, and a query
// added later overrides what the map already held.
void consentAddQuery(QMap<QString, QString>& into, const QUrlQuery& query) {
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) into.insert(key, value);
}

bool consentIsLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}
}  // namespace

// m_sid is read from m_params, which works because the header declares m_params first and members
// are initialized in declaration order. Swapping the two declarations would read an unbuilt map.
OAuthConsentController::OAuthConsentController(QVariant arguments, QString routeName, OAuthConsentPorts ports,
                                               QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_params(resolveParams(arguments, routeName)),
      m_sid(m_params.value(QStringLiteral("sid")).trimmed()) {}

const AppLocalizations& OAuthConsentController::texts() const {
  return AppLocalizations::of(parent() ? parent() : this);
}

// Null map values are skipped, so such a key stays absent. With a sid of "a" in the arguments and
// "?sid=b" in the route name, the result is "b", because the query is merged last.
QMap<QString, QString> OAuthConsentController::resolveParams(const QVariant& arguments, const QString& routeName) {
  QMap<QString, QString> params;
  if (arguments.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = arguments.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
      if (!it.value().isNull()) params.insert(it.key(), it.value().toString());
  } else if (arguments.typeId() == QMetaType::QString && !arguments.toString().isEmpty()) {
    const auto parsed = parseParamString(arguments.toString());
    for (auto it = parsed.begin(); it != parsed.end(); ++it) params.insert(it.key(), it.value());
  }
  if (routeName.contains(QLatin1Char('?'))) {
    const QUrl uri(routeName);
    if (uri.isValid()) consentAddQuery(params, QUrlQuery(uri));
  }
  return params;
}

QMap<QString, QString> OAuthConsentController::parseParamString(const QString& text) {
  QMap<QString, QString> params;
  if (text.contains(QLatin1String("://")) || text.startsWith(QLatin1Char('/'))) {
    const QUrl uri(text);
    if (uri.isValid()) consentAddQuery(params, QUrlQuery(uri));
    return params;
  }
  QString query = text.startsWith(QLatin1Char('?')) ? text.mid(1) : text;
  // In form-encoded text a plus means a space, but QUrlQuery leaves it alone. Replacing it before
  // decoding keeps an encoded plus intact: "n=a+b%2Bc" gives "a b+c".
  query.replace(QLatin1Char('+'), QLatin1Char(' '));
  consentAddQuery(params, QUrlQuery(query));
  return params;
}

// A status that could not be loaded reads as false for every key, so a failed request counts as
// two-step verification being off. The several keys are alternative spellings of one setting, and
// one true is enough.
bool OAuthConsentController::flag(const std::optional<QJsonObject>& status, std::initializer_list<const char*> keys) {
  if (!status) return false;
  for (const char* key : keys) {
    const QJsonValue v = status->value(QLatin1String(key));
    if (v.isBool() && v.toBool()) return true;
  }
  return false;
}

bool OAuthConsentController::isSafeRedirect(const QString& address) {
  // StrictMode rejects a malformed address instead of repairing it, so what is checked here is the
  // text as received.
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && consentIsLoopback(url.host());
}

// Reads either spelling of the parameter, redirect_uri first. An address without a host, such as
// "app:/cb", gives nullopt. The redirect that is opened comes from the server's answer in
// authorize(), not from here.
std::optional<QString> OAuthConsentController::returnHost() const {
  QString uri = m_params.value(QStringLiteral("redirect_uri")).trimmed();
  if (uri.isEmpty()) uri = m_params.value(QStringLiteral("redirectUri")).trimmed();
  if (uri.isEmpty()) return std::nullopt;
  const QUrl url(uri);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url.host();
}

// An empty device list counts as all selected.
bool OAuthConsentController::allDevicesSelected() const {
  for (const auto& d : m_devices)
    if (!isDeviceSelected(d.deviceId)) return false;
  return true;
}

// The code is required in every case. With full access, or with no devices to choose from, it is
// enough; otherwise at least one listed device must be selected. The loop runs over m_devices, so
// a selection stored for an id outside the list does not count.
bool OAuthConsentController::canApprove() const {
  if (m_authorizing || m_code.trimmed().isEmpty()) return false;
  if (m_fullAccess || m_devices.isEmpty()) return true;
  for (const auto& d : m_devices)
    if (isDeviceSelected(d.deviceId)) return true;
  return false;
}

// Asks for the session, the two-factor status and the devices in turn. Only the session is
// essential: without a valid one the phase becomes invalid. A failed status leads to
// twofaRequired, and a failed device request to an empty list.
QCoro::Task<> OAuthConsentController::load() {
  QPointer<OAuthConsentController> self(this);
  m_phase = Phase::loading;
  m_error = Error::none;
  Q_EMIT changed();
  if (m_sid.isEmpty()) {
    m_phase = Phase::invalid;
    m_error = Error::linkInvalid;
    Q_EMIT changed();
    co_return;
  }
  std::optional<OAuthSessionInfo> info;
  try {
    info = co_await OAuthConsentApi::sessionInfo(m_sid);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("oauth_consent.session_info"));
  }
  if (!self) co_return;
  if (!info || !info->valid) {
    if (shown()) {
      m_phase = Phase::invalid;
      m_error = Error::linkInvalid;
      Q_EMIT changed();
    }
    co_return;
  }
  std::optional<QJsonObject> status;
  try {
    status = co_await TwoFactorService::status();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("oauth_consent.two_factor_status"));
  }
  if (!self) co_return;
  QList<EligibleDevice> devices;
  try {
    devices = co_await McpAccessApi::eligibleDevices();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("oauth_consent.devices"));
  }
  if (!self || !shown()) co_return;
  // Members are filled only after all three answers are in, with no await between them, so
  // listeners never see a half-loaded state. A reload selects every device and category again, but
  // keeps the full-access switches and the typed code.
  m_info = info;
  m_resourceSelected.clear();
  for (const auto& r : info->resources) m_resourceSelected.insert(r.resource, true);
  m_devices = devices;
  m_deviceSelected.clear();
  for (const auto& d : devices) m_deviceSelected.insert(d.deviceId, true);
  m_authenticatorOn = flag(status, {"totpEnabled", "isTotpEnabled", "TotpEnabled"});
  m_emailFactorOn = flag(status, {"emailEnabled", "isEmailTwoFactorEnabled", "EmailEnabled"});
  m_twoStepOn = flag(status, {"twoFactorEnabled", "TwoFactorEnabled"});
  m_phase = m_twoStepOn ? Phase::consent : Phase::twofaRequired;
  Q_EMIT changed();
}

void OAuthConsentController::setFullAccess(bool on) {
  m_fullAccess = on;
  Q_EMIT changed();
}

void OAuthConsentController::setDeviceSelected(const QString& id, bool on) {
  m_deviceSelected.insert(id, on);
  Q_EMIT changed();
}

void OAuthConsentController::toggleAllDevices() {
  // The target is fixed before the loop, because the loop changes what allDevicesSelected() reads.
  // With two of three devices selected the first call selects all three, and the next clears them.
  const bool select = !allDevicesSelected();
  for (const auto& d : m_devices) m_deviceSelected.insert(d.deviceId, select);
  Q_EMIT changed();
}

void OAuthConsentController::setFullResourceAccess(bool on) {
  m_fullResourceAccess = on;
  Q_EMIT changed();
}

void OAuthConsentController::setResourceSelected(const QString& key, bool on) {
  m_resourceSelected.insert(key, on);
  Q_EMIT changed();
}

void OAuthConsentController::setCode(const QString& code) {
  m_code = code;
  Q_EMIT changed();
}

QCoro::Task<> OAuthConsentController::sendEmailCode() {
  QPointer<OAuthConsentController> self(this);
  bool sent = false;
  try {
    sent = co_await TwoFactorService::emailSend();
  } catch (...) {
    // A code that was not sent is shown to the user below.
  }
  if (!self) co_return;
  if (sent && shown()) {
    // This makes showsSendCode() false, so the offer to send goes away after a success and stays
    // after a failure.
    m_emailCodeSent = true;
    Q_EMIT changed();
    MessageService::show(texts().text(tx::commAuthEmailedYouCode));
  } else if (!sent) {
    MessageService::show(texts().text(tx::commAuthCouldNotSendCode));
  }
}

QCoro::Task<> OAuthConsentController::authorize() {
  if (!canApprove()) co_return;
  QPointer<OAuthConsentController> self(this);
  // Set before the first await, so canApprove() turns a second call away while this one is
  // running.
  m_authorizing = true;
  m_error = Error::none;
  Q_EMIT changed();
  OAuthConsentAnswer answer;
  answer.sid = m_sid;
  // The authenticator wins when both factors are on, in line with showsSendCode(), which offers an
  // email code only without one.
  answer.method = m_authenticatorOn ? QStringLiteral("totp") : QStringLiteral("email");
  answer.code = m_code.trimmed();
  answer.fullAccess = m_fullAccess;
  answer.fullResourceAccess = m_fullResourceAccess;
  // Under full access the id list stays empty and the flag alone carries the grant. The categories
  // below follow the same pattern with their own flag.
  if (!m_fullAccess)
    for (const auto& d : m_devices)
      if (isDeviceSelected(d.deviceId)) answer.deviceIds.append(d.deviceId);
  if (!m_fullResourceAccess && m_info)
    for (const auto& r : m_info->resources)
      if (isResourceSelected(r.resource)) answer.resourceKeys.append(r.resource);
  try {
    const QString redirect = co_await OAuthConsentApi::authorizeComplete(answer);
    if (!self) co_return;
    // The server's answer is checked before anything is opened. A refused address clears
    // m_authorizing, so the user can try again.
    if (!isSafeRedirect(redirect)) {
      m_authorizing = false;
      m_error = Error::invalidRedirect;
      Q_EMIT changed();
      co_return;
    }
    if (!shown()) co_return;
    // m_authorizing stays true from here on, so a finished request cannot be sent a second time.
    m_phase = Phase::done;
    Q_EMIT changed();
    if (m_ports.openUrl) m_ports.openUrl(QUrl(redirect));
  } catch (...) {
    // Not authorized: the user may enter the code again.
    if (self && shown()) {
      m_authorizing = false;
      m_error = Error::invalidCode;
      Q_EMIT changed();
    }
  }
}

void OAuthConsentController::deny() {
  if (m_ports.leave) m_ports.leave();
}

QCoro::Task<> OAuthConsentController::openTwoFactorSettings() {
  if (!m_ports.openTwoFactorSettings) co_return;
  QPointer<OAuthConsentController> self(this);
  co_await m_ports.openTwoFactorSettings();
  // Loading again picks up a factor enabled in the settings, which can move the screen from
  // twofaRequired to consent.
  if (self && shown()) co_await load();
}

QString OAuthConsentController::errorText(const AppLocalizations& texts, Error error) {
  switch (error) {
    case Error::none: return {};
    case Error::linkInvalid: return texts.text(tx::commAuthLinkInvalidOrExpired);
    case Error::invalidRedirect: return texts.text(tx::commAuthConnectionInvalidRedirect);
    case Error::invalidCode: break;
  }
  return texts.text(tx::commAuthInvalidCodeTryAgain);
}
