#pragma once

// State and logic of the consent screen: an outside application's request
// for access is loaded by its sid, the user narrows the grant to devices and
// data categories, confirms with a second-factor code, and the browser is
// sent back to the client.

#include "core/services/ai_platform/mcp_access_api.h"
#include "core/services/ai_platform/oauth_consent_api.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

struct OAuthConsentPorts {
  std::function<bool()> isShown;
  // Back when the navigator can, else to "/dashboard".
  std::function<void()> leave;
  std::function<void(const QUrl& url)> openUrl;
  // The two-factor settings; completes when they close.
  std::function<QCoro::Task<>()> openTwoFactorSettings;
};

class OAuthConsentController : public QObject {
  Q_OBJECT
public:
  enum class Phase { loading, invalid, twofaRequired, consent, done };
  enum class Error { none, linkInvalid, invalidRedirect, invalidCode };

  OAuthConsentController(QVariant arguments, QString routeName, OAuthConsentPorts ports, QObject* parent = nullptr);

  // Every parameter the route carried: the arguments (a map, or a text of
  // parameters), then the route name's query, which wins.
  static QMap<QString, QString> resolveParams(const QVariant& arguments, const QString& routeName);
  static QMap<QString, QString> parseParamString(const QString& text);
  // Only a JSON true under one of the keys counts.
  static bool flag(const std::optional<QJsonObject>& status, std::initializer_list<const char*> keys);
  // https, or http to a loopback host (a native client's own listener).
  static bool isSafeRedirect(const QString& address);

  QString sid() const { return m_sid; }
  Phase phase() const { return m_phase; }
  Error error() const { return m_error; }
  bool isAuthorizing() const { return m_authorizing; }
  const std::optional<OAuthSessionInfo>& info() const { return m_info; }
  const QList<EligibleDevice>& devices() const { return m_devices; }
  bool isDeviceSelected(const QString& id) const { return m_deviceSelected.value(id, false); }
  bool allDevicesSelected() const;
  bool fullAccess() const { return m_fullAccess; }
  bool isResourceSelected(const QString& key) const { return m_resourceSelected.value(key, false); }
  bool fullResourceAccess() const { return m_fullResourceAccess; }
  bool authenticatorOn() const { return m_authenticatorOn; }
  bool emailFactorOn() const { return m_emailFactorOn; }
  bool emailCodeSent() const { return m_emailCodeSent; }
  bool showsSendCode() const { return !m_authenticatorOn && m_emailFactorOn && !m_emailCodeSent; }
  QString code() const { return m_code; }
  // The host the client names for its return, only to inform.
  std::optional<QString> returnHost() const;
  bool canApprove() const;

  QCoro::Task<> load();
  void setFullAccess(bool on);
  void setDeviceSelected(const QString& id, bool on);
  // Selects every device unless all are selected; then clears them.
  void toggleAllDevices();
  void setFullResourceAccess(bool on);
  void setResourceSelected(const QString& key, bool on);
  void setCode(const QString& code);
  QCoro::Task<> sendEmailCode();
  QCoro::Task<> authorize();
  void deny();
  QCoro::Task<> openTwoFactorSettings();

  static QString errorText(const AppLocalizations& texts, Error error);

Q_SIGNALS:
  void changed();

private:
  const AppLocalizations& texts() const;
  bool shown() const { return !m_ports.isShown || m_ports.isShown(); }

  OAuthConsentPorts m_ports;
  QMap<QString, QString> m_params;
  QString m_sid;
  Phase m_phase = Phase::loading;
  Error m_error = Error::none;
  bool m_authorizing = false;
  std::optional<OAuthSessionInfo> m_info;
  QList<EligibleDevice> m_devices;
  QMap<QString, bool> m_deviceSelected;
  bool m_fullAccess = true;
  QMap<QString, bool> m_resourceSelected;
  bool m_fullResourceAccess = true;
  bool m_authenticatorOn = false;
  bool m_emailFactorOn = false;
  bool m_twoStepOn = false;
  bool m_emailCodeSent = false;
  QString m_code;
};
