#include "features/settings/presentation/controller/account_controller.h"

#include "core/config/app_env.h"
#include "core/phone/phone_number.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "features/auth/services/phone_verification_service.h"
#include "features/settings/data/account_api.h"
#include "features/settings/data/profile_picture_client.h"
#include "l10n/keys/settings.h"

#include <QPointer>
#include <QRegularExpression>

#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The first value of `keys` that is not null, as text; "" when none has one.
QString accountText(const QJsonObject& profile, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = profile.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) continue;
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toVariant().toString();
  }
  return QString();
}

QString accountUserId(const AuthSession& session) { return session.userId.value_or(QString()); }

QString accountFailureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // A failure without a text form still counts as a failure.
    return QString();
  }
}

}  // namespace

AccountController::AccountController(AccountPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {
  if (!m_ports.showMessage) m_ports.showMessage = [](const QString& text) { MessageService::show(text); };
  if (!m_ports.recoverSession) m_ports.recoverSession = [] { return AppNavigator::recoverSessionOrRoute(); };
  if (!m_ports.requestPhoneCode) m_ports.requestPhoneCode = [](QString phone) {
    return PhoneVerificationService::requestCode(std::move(phone));
  };
  if (!m_ports.verifyPhone) m_ports.verifyPhone = [](QString) -> QCoro::Task<bool> { co_return false; };
  if (!m_ports.pickPicture)
    m_ports.pickPicture = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  if (!m_ports.pushRoute) m_ports.pushRoute = [](const QString& route) {
    if (AppNavigator* nav = AppNavigator::key()) nav->pushNamed(route);
  };
}

AccountController::~AccountController() = default;

void AccountController::show(const QString& text) const { m_ports.showMessage(text); }

void AccountController::setFirstName(const QString& text) {
  m_firstName = text;
  emit changed();
}

void AccountController::setLastName(const QString& text) {
  m_lastName = text;
  emit changed();
}

void AccountController::setPhoneValid(bool valid) {
  if (m_phoneValid == valid) return;
  m_phoneValid = valid;
  emit changed();
}

QString AccountController::displayName() const {
  const QString name = (m_firstName + QLatin1Char(' ') + m_lastName).trimmed();
  return name.isEmpty() ? m_userName : name;
}

std::optional<QString> AccountController::initials() const {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words =
      (m_firstName + QLatin1Char(' ') + m_lastName).trimmed().split(blanks, Qt::SkipEmptyParts);
  QString out;
  for (const QString& w : words.mid(0, 2)) out += w.left(1).toUpper();
  if (!out.isEmpty()) return out;
  if (!m_userName.isEmpty()) return m_userName.left(1).toUpper();
  return std::nullopt;
}

QString AccountController::handleCandidate() const {
  QString candidate = m_handle.trimmed();
  candidate.remove(QLatin1Char('@'));
  return candidate;
}

bool AccountController::canSaveHandle() const {
  const QString candidate = handleCandidate();
  return m_loaded && m_handleStatus == HandleStatus::available && !candidate.isEmpty() &&
         candidate.compare(m_savedHandle, Qt::CaseInsensitive) != 0;
}

bool AccountController::canSaveProfile() const {
  if (!m_loaded || m_savingProfile) return false;
  return m_phone.trimmed().isEmpty() || m_phoneValid;
}

std::optional<QString> AccountController::handleStatusMessage(const AppLocalizations& t) const {
  switch (m_handleStatus) {
    case HandleStatus::available: return t.text(tx::settingsHandleAvailable);
    case HandleStatus::taken: return t.text(tx::settingsHandleTaken);
    case HandleStatus::invalid: return t.text(tx::settingsHandleInvalidRule);
    case HandleStatus::none:
    case HandleStatus::checking: break;
  }
  return std::nullopt;
}

std::optional<QString> AccountController::normalizeMediaUrl(const QString& address, const QUrl& endpoint) {
  const QString text = address.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return text;
  if (url.scheme().isEmpty()) return text;
  const QString host = url.host().toLower();
  if (host == u"localhost" || host == u"127.0.0.1" || url.port() != -1) {
    // Only ever toward the API endpoint: its scheme, host and port.
    QUrl moved = url;
    moved.setScheme(endpoint.scheme());
    moved.setHost(endpoint.host());
    moved.setPort(endpoint.port());
    moved.setUserInfo(QString());
    return moved.toString();
  }
  return text;
}

QStringList AccountController::missingPasswordRules(const QString& password, const AppLocalizations& t) {
  bool upper = false, lower = false, special = false, digit = false;
  for (const QChar c : password) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z') upper = true;
    else if (u >= 'a' && u <= 'z') lower = true;
    else if (u >= '0' && u <= '9') digit = true;
    else special = true;
  }
  QStringList missing;
  if (!upper) missing << t.text(tx::settingsPasswordRuleUppercase);
  if (!lower) missing << t.text(tx::settingsPasswordRuleLowercase);
  if (!special) missing << t.text(tx::settingsPasswordRuleSpecial);
  if (!digit) missing << t.text(tx::settingsPasswordRuleDigit);
  if (password.size() < 8) missing << t.text(tx::settingsPasswordRuleLength);
  return missing;
}

void AccountController::applyProfile(const QJsonObject& p) {
  m_firstName = accountText(p, {"firstName", "FirstName"});
  m_lastName = accountText(p, {"lastName", "LastName"});
  m_phone = accountText(p, {"phone", "Phone", "phoneNumber", "PhoneNumber", "mobile", "Mobile"});
  m_savedPhone = m_phone.trimmed();
  m_phoneConfirmed = false;
  for (const char* key :
       {"phoneNumberConfirmed", "PhoneNumberConfirmed", "isPhoneConfirmed", "phoneConfirmed", "PhoneConfirmed"}) {
    const QJsonValue v = p.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) continue;
    m_phoneConfirmed = v.isBool() && v.toBool();
    break;
  }
  m_email = accountText(p, {"email", "Email"});
  m_userName = accountText(p, {"userName", "UserName"});
  m_handle = accountText(p, {"accountName", "AccountName"});
  m_savedHandle = m_handle.trimmed();
  m_handleStatus = HandleStatus::none;
  m_debounce.cancel();
  m_pictureUrl = normalizeMediaUrl(accountText(p, {"pictureUrl", "PictureUrl", "pictureURL"}), QUrl(AppEnv::apiBaseUrl()));
  const QJsonValue has = p.value(QLatin1String("hasPassword"));
  const QJsonValue hasPascal = p.value(QLatin1String("HasPassword"));
  m_hasPassword = (has.isBool() && has.toBool()) || (hasPascal.isBool() && hasPascal.toBool());
}

QCoro::Task<> AccountController::load() {
  QPointer<AccountController> self(this);
  m_loading = true;
  m_loadFailed = false;
  emit changed();
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  std::optional<ApiResponse> answer;
  std::exception_ptr failure;
  bool expired = false;
  bool unauthorized = false;
  try {
    answer = co_await AccountApi::profileWithin(accountUserId(session), loadTimeout);
  } catch (const SessionExpiredException&) {
    // The session layer has already taken the user to the session-end flow.
    expired = true;
  } catch (const ApiException& e) {
    unauthorized = e.status() == 401;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  bool reload = false;
  if (answer) {
    applyProfile(answer->data.value_or(QJsonObject()));
    m_loaded = true;
    emit formLoaded();
  } else if (!expired && unauthorized) {
    const RecoveryOutcome outcome = co_await m_ports.recoverSession();
    if (!self) co_return;
    if (outcome == RecoveryOutcome::recovered) reload = true;
    else if (outcome == RecoveryOutcome::transient) m_loadFailed = true;
  } else if (!expired && failure) {
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    show(accountFailureText(failure).contains(QLatin1String("Network")) ? t.text(tx::settingsNetworkNotConnected)
                                                                        : t.text(tx::settingsAccountLoadFailed));
  }
  m_loading = false;
  emit changed();
  if (reload) co_await load();
}

void AccountController::handleEdited(const QString& text) {
  m_handle = text;
  m_debounce.cancel();
  const QString candidate = handleCandidate();
  if (!candidate.isEmpty() && candidate.compare(m_savedHandle, Qt::CaseInsensitive) != 0) {
    m_handleStatus = HandleStatus::checking;
    QPointer<AccountController> self(this);
    m_debounce = Clock::instance().startTimer(handleDebounce, false, this, [self, candidate] {
      if (self) fireAndForget(self->checkHandle(candidate), QStringLiteral("account.handle_check"));
    });
  } else {
    m_handleStatus = HandleStatus::none;
  }
  emit changed();
}

QCoro::Task<> AccountController::checkHandle(QString candidate) {
  QPointer<AccountController> self(this);
  std::optional<QJsonObject> data;
  bool failed = false;
  try {
    data = co_await AccountApi::checkHandle(candidate);
  } catch (...) {
    // A failed check only clears the mark; the user may type on.
    failed = true;
  }
  // An answer for a handle the field no longer holds says nothing about it.
  if (!self || self->handleCandidate() != candidate) co_return;
  if (failed) {
    m_handleStatus = HandleStatus::none;
  } else {
    const QJsonValue available = data->value(QLatin1String("available"));
    if (available.isBool() && available.toBool()) m_handleStatus = HandleStatus::available;
    else if (data->value(QLatin1String("reason")).toVariant().toString() == u"invalid") m_handleStatus = HandleStatus::invalid;
    else m_handleStatus = HandleStatus::taken;
  }
  emit changed();
}

QCoro::Task<> AccountController::saveHandle() {
  QPointer<AccountController> self(this);
  const QString candidate = handleCandidate();
  if (!m_loaded || m_savingHandle || candidate.isEmpty() || candidate.compare(m_savedHandle, Qt::CaseInsensitive) == 0)
    co_return;
  m_savingHandle = true;
  emit changed();
  std::optional<QString> saved;
  std::optional<int> status;
  try {
    const QJsonObject answer = co_await AccountApi::saveHandle(candidate);
    const QJsonValue name = answer.value(QLatin1String("accountName"));
    saved = name.isNull() || name.isUndefined() ? candidate : name.toVariant().toString();
  } catch (const ApiException& e) {
    status = e.status().value_or(0);
  } catch (...) {
    // Reported to the user below as a failed save.
    status = -1;
  }
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (saved) {
    if (self) {
      m_savedHandle = saved->trimmed();
      m_handle = *saved;
      m_handleStatus = HandleStatus::none;
      emit handleReplaced();
    }
    show(t.text(tx::settingsAccountNameSaved));
  } else if (status == 409) {
    show(t.text(tx::settingsAccountNameTaken));
    if (self) m_handleStatus = HandleStatus::taken;
  } else if (status == 400) {
    show(t.text(tx::settingsInvalidAccountName));
    if (self) m_handleStatus = HandleStatus::invalid;
  } else {
    show(t.text(tx::settingsAccountNameSaveFailed));
  }
  if (!self) co_return;
  m_savingHandle = false;
  emit changed();
}

QCoro::Task<> AccountController::saveProfile() {
  QPointer<AccountController> self(this);
  // Until the server's values are in the form, saving would overwrite them.
  if (!m_loaded || m_savingProfile) co_return;
  m_savingProfile = true;
  emit changed();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString phone = m_phone.trimmed();
  if (!phone.isEmpty() && !HalvixPhone::isValidE164(phone)) {
    show(t.text(tx::settingsPhoneCountryCodeHint));
    m_savingProfile = false;
    emit changed();
    co_return;
  }
  const bool phoneChanged = phone != m_savedPhone;
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  std::exception_ptr failure;
  try {
    co_await AccountApi::updateProfile(accountUserId(session), m_firstName.trimmed(), m_lastName.trimmed(), phone);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const AppLocalizations& tt = AppLocalizations::of(nullptr);
    show(accountFailureText(failure).contains(QLatin1String("Network")) ? tt.text(tx::settingsNetworkNotConnected)
                                                                        : tt.text(tx::settingsProfileSaveFailed));
  } else {
    show(AppLocalizations::of(nullptr).text(tx::settingsProfileSaved));
    if (self && phoneChanged) {
      m_savedPhone = phone;
      m_phoneConfirmed = false;
      if (!phone.isEmpty()) {
        m_savingProfile = false;
        emit changed();
        co_await startPhoneVerification(phone);
      }
    }
  }
  if (!self) co_return;
  m_savingProfile = false;
  emit changed();
}

QCoro::Task<> AccountController::verifySavedPhone() {
  if (m_phone.trimmed() == m_savedPhone) {
    co_await startPhoneVerification(m_savedPhone);
    co_return;
  }
  show(AppLocalizations::of(nullptr).text(tx::settingsSaveProfileFirst));
}

QCoro::Task<> AccountController::startPhoneVerification(QString phone) {
  QPointer<AccountController> self(this);
  bool sent = false;
  try {
    sent = co_await m_ports.requestPhoneCode(phone);
  } catch (...) {
    // The user is told the code did not go out and can retry with Verify.
    sent = false;
  }
  if (!self) co_return;
  if (!sent) {
    show(AppLocalizations::of(nullptr).text(tx::settingsVerificationCodeSendFailed));
    co_return;
  }
  const bool verified = co_await m_ports.verifyPhone(phone);
  if (!self) co_return;
  m_phoneConfirmed = verified;
  emit changed();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  show(verified ? t.text(tx::settingsPhoneNumberVerified) : t.text(tx::settingsPhoneNotVerifiedYet));
}

QCoro::Task<> AccountController::pickAndUploadPicture() {
  QPointer<AccountController> self(this);
  if (m_pictureBusy) co_return;
  const std::optional<QString> path = co_await m_ports.pickPicture();
  if (!self || !path || m_pictureBusy) co_return;
  m_pictureBusy = true;
  emit changed();
  const AuthSession session = co_await AuthStorage::read();
  bool failed = false;
  ProfilePictureClient::Answer answer;
  try {
    const std::optional<PreparedPicture> picture = co_await ProfilePictureClient::prepare(*path);
    if (!picture) throw std::runtime_error("The picked picture cannot be sent");
    const PreparedPicture prepared = *picture;
    const QString userId = accountUserId(session);
    const QString token = session.token.value_or(QString());
    answer = co_await ProfilePictureClient::upload(prepared, userId, token);
  } catch (...) {
    // Shown below as the upload's failure.
    failed = true;
  }
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  bool reload = false;
  if (failed) {
    show(t.text(tx::settingsPictureUploadFailed));
  } else if (answer.status < 200 || answer.status > 299) {
    show(t.text(tx::settingsUploadFailed, answer.status));
  } else {
    const std::optional<QString> found = ProfilePictureClient::pictureUrlIn(answer.body);
    const std::optional<QString> address =
        found ? normalizeMediaUrl(*found, QUrl(AppEnv::apiBaseUrl())) : std::optional<QString>();
    // Without an address in the answer the server's own record tells.
    if (self && address) m_pictureUrl = address;
    else reload = true;
    show(t.text(tx::settingsProfilePictureUpdated));
  }
  if (!self) co_return;
  m_pictureBusy = false;
  emit changed();
  if (reload) co_await load();
}

QCoro::Task<> AccountController::deletePicture() {
  QPointer<AccountController> self(this);
  if (m_pictureBusy) co_return;
  m_pictureBusy = true;
  emit changed();
  const AuthSession session = co_await AuthStorage::read();
  bool removed = false;
  try {
    const QString userId = accountUserId(session);
    const QString token = session.token.value_or(QString());
    const ProfilePictureClient::Answer answer = co_await ProfilePictureClient::remove(userId, token);
    removed = answer.status >= 200 && answer.status <= 299;
  } catch (...) {
    // Shown below as the removal's failure.
    removed = false;
  }
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (removed) {
    if (self) m_pictureUrl.reset();
    show(t.text(tx::settingsProfilePictureRemoved));
  } else {
    show(t.text(tx::settingsPictureDeleteFailed));
  }
  if (!self) co_return;
  m_pictureBusy = false;
  emit changed();
}

QCoro::Task<> AccountController::changePassword(QString current, QString next, QString confirm) {
  QPointer<AccountController> self(this);
  if (m_passwordBusy) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (current.isEmpty() || next.isEmpty() || confirm.isEmpty()) {
    show(t.text(tx::settingsPasswordFillAll));
    co_return;
  }
  if (next != confirm) {
    show(t.text(tx::settingsPasswordsMismatch));
    co_return;
  }
  const QStringList missing = missingPasswordRules(next, t);
  if (!missing.isEmpty()) {
    show(t.text(tx::settingsPasswordMustHave, missing.join(QStringLiteral(", "))));
    co_return;
  }
  m_passwordBusy = true;
  emit changed();
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  std::optional<QString> message;
  bool done = false;
  try {
    co_await AccountApi::changePassword(accountUserId(session), current, next, confirm);
    done = true;
  } catch (const ApiException& e) {
    const AppLocalizations& tt = AppLocalizations::of(nullptr);
    if (e.status() == 401) message = tt.text(tx::settingsCurrentPasswordIncorrect);
    else if (e.status() == 0 || e.toString().contains(QLatin1String("Network"))) message = tt.text(tx::settingsNetworkNotConnected);
    else if (!e.message().isEmpty()) message = e.message();
    else message = tt.text(tx::settingsPasswordChangeFailed);
  } catch (const std::exception& e) {
    const AppLocalizations& tt = AppLocalizations::of(nullptr);
    QString text = QString::fromUtf8(e.what());
    if (text.contains(QLatin1String("Network"))) message = tt.text(tx::settingsNetworkNotConnected);
    else {
      const qsizetype at = text.indexOf(QLatin1String("Exception: "));
      if (at >= 0) text.remove(at, 11);
      message = text.isEmpty() || text.contains(QLatin1String("ApiException")) ? tt.text(tx::settingsPasswordChangeFailed) : text;
    }
  }
  const AppLocalizations& tt = AppLocalizations::of(nullptr);
  if (done) {
    show(tt.text(tx::settingsPasswordChanged));
    if (self) emit passwordCleared();
  } else {
    show(message.value_or(tt.text(tx::settingsPasswordChangeFailed)));
  }
  if (!self) co_return;
  m_passwordBusy = false;
  emit changed();
}

QCoro::Task<> AccountController::setPasswordViaEmail() {
  QPointer<AccountController> self(this);
  const QString email = m_email.trimmed();
  if (email.isEmpty()) {
    show(AppLocalizations::of(nullptr).text(tx::settingsEmailUnknown));
    co_return;
  }
  if (m_passwordBusy) co_return;
  m_passwordBusy = true;
  emit changed();
  bool sent = false;
  bool offline = false;
  try {
    co_await AccountApi::sendPasswordMail(email);
    sent = true;
  } catch (const ApiException& e) {
    offline = e.status() == 0;
  } catch (...) {
    // Shown below as a failed send.
    sent = false;
  }
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (sent) {
    show(t.text(tx::settingsResetCodeSent, email));
    if (self) m_ports.pushRoute(QStringLiteral("/reset-password"));
  } else {
    show(offline ? t.text(tx::settingsNetworkNotConnected) : t.text(tx::settingsResetCodeSendFailed));
  }
  if (!self) co_return;
  m_passwordBusy = false;
  emit changed();
}
