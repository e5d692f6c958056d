#pragma once

// The account page's state: the profile load, the header, the public handle
// with its live availability check, the profile form with the phone and its
// verification, the picture (upload, removal) and the password (change, or
// set one through an e-mailed reset code). Everything that needs a screen
// (messages, the verification sheet, the picker, dialogs, navigation) goes
// through the ports, so the logic runs without widgets.

#include "core/runtime/clock.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
enum class RecoveryOutcome;

struct AccountPorts {
  std::function<void(const QString& text)> showMessage;
  std::function<QCoro::Task<RecoveryOutcome>()> recoverSession;
  // The phone verification sheet for the number; true when verified.
  std::function<QCoro::Task<bool>(QString phone)> verifyPhone;
  std::function<QCoro::Task<bool>(QString phone)> requestPhoneCode;
  // The picked picture's path; none when cancelled.
  std::function<QCoro::Task<std::optional<QString>>()> pickPicture;
  std::function<void(const QString& route)> pushRoute;
};

class AccountController final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis loadTimeout{15000};
  static constexpr Millis handleDebounce{450};

  enum class HandleStatus { none, checking, available, taken, invalid };

  explicit AccountController(AccountPorts ports = {}, QObject* parent = nullptr);
  ~AccountController() override;

  // State.
  bool isLoading() const { return m_loading; }
  bool loadFailed() const { return m_loadFailed; }
  // A load has succeeded: the form holds the server's values.
  bool hasLoaded() const { return m_loaded; }
  bool isSavingProfile() const { return m_savingProfile; }
  bool isSavingHandle() const { return m_savingHandle; }
  bool isPasswordBusy() const { return m_passwordBusy; }
  bool isPictureBusy() const { return m_pictureBusy; }
  bool hasPassword() const { return m_hasPassword; }
  bool isPhoneConfirmed() const { return m_phoneConfirmed; }
  bool isPhoneValid() const { return m_phoneValid; }
  QString savedHandle() const { return m_savedHandle; }
  QString savedPhone() const { return m_savedPhone; }
  HandleStatus handleStatus() const { return m_handleStatus; }
  std::optional<QString> pictureUrl() const { return m_pictureUrl; }

  // The form's texts; the page writes what the user types.
  QString firstName() const { return m_firstName; }
  QString lastName() const { return m_lastName; }
  QString phone() const { return m_phone; }
  QString email() const { return m_email; }
  QString userName() const { return m_userName; }
  QString handle() const { return m_handle; }
  void setFirstName(const QString& text);
  void setLastName(const QString& text);
  void setPhone(const QString& text) { m_phone = text; emit changed(); }
  void setPhoneValid(bool valid);
  // Every edit of the handle field: restarts the availability check.
  void handleEdited(const QString& text);

  // Derived.
  QString displayName() const;
  std::optional<QString> initials() const;
  QString handleCandidate() const;
  bool canSaveHandle() const;
  bool canSaveProfile() const;
  std::optional<QString> handleStatusMessage(const AppLocalizations& t) const;

  // Operations.
  QCoro::Task<> load();
  QCoro::Task<> saveHandle();
  QCoro::Task<> saveProfile();
  QCoro::Task<> verifySavedPhone();
  QCoro::Task<> startPhoneVerification(QString phone);
  QCoro::Task<> pickAndUploadPicture();
  QCoro::Task<> deletePicture();
  QCoro::Task<> changePassword(QString current, QString next, QString confirm);
  QCoro::Task<> setPasswordViaEmail();

  // Loopback and port-bearing picture addresses move onto the API endpoint.
  static std::optional<QString> normalizeMediaUrl(const QString& address, const QUrl& endpoint);
  // The rules `password` misses, in order, as the catalogue's words.
  static QStringList missingPasswordRules(const QString& password, const AppLocalizations& t);

Q_SIGNALS:
  void changed();
  // The load wrote the form's texts: the page shows them in its fields.
  void formLoaded();
  // The handle field's text was replaced (after a save).
  void handleReplaced();
  // A password change went through: the three inputs are emptied.
  void passwordCleared();

private:
  QCoro::Task<> checkHandle(QString candidate);
  void applyProfile(const QJsonObject& profile);
  void show(const QString& text) const;

  AccountPorts m_ports;
  bool m_loading = true;
  bool m_loadFailed = false;
  bool m_loaded = false;
  bool m_savingProfile = false;
  bool m_savingHandle = false;
  bool m_passwordBusy = false;
  bool m_pictureBusy = false;
  bool m_hasPassword = true;
  bool m_phoneConfirmed = false;
  bool m_phoneValid = false;
  QString m_firstName, m_lastName, m_phone, m_email, m_userName, m_handle;
  QString m_savedHandle;
  QString m_savedPhone;
  HandleStatus m_handleStatus = HandleStatus::none;
  std::optional<QString> m_pictureUrl;
  ClockTimer m_debounce;
};
