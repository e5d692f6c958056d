#pragma once

// The passkeys page's state: the account's passkeys in the server's order,
// whether this computer's platform authenticator can make new ones, a
// registration in progress and the one passkey being removed. The platform
// and the server are reached through ports that default to the passkey
// service and platform bridge, so a test can stand in for the authenticator.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppLocalizations;
class QLocale;

// The authenticator refused or the user cancelled its prompt.
class PasskeyCeremonyRefused : public std::exception {
public:
  const char* what() const noexcept override { return "the passkey ceremony was refused"; }
};

struct PasskeyPorts {
  std::function<QCoro::Task<bool>()> isAvailable;
  std::function<QCoro::Task<QList<QJsonObject>>()> list;
  std::function<QCoro::Task<std::optional<QJsonObject>>()> registerBegin;
  // Runs the platform's ceremony; throws PasskeyCeremonyRefused when refused.
  std::function<QCoro::Task<QJsonObject>(QJsonObject options)> createCredential;
  std::function<QCoro::Task<std::optional<QJsonObject>>(QJsonObject attestation, QString deviceName)> registerComplete;
  std::function<QCoro::Task<bool>(QString credentialId)> remove;
  // A danger-variant confirmation: true only when confirmed.
  std::function<QCoro::Task<bool>(QString title, QString body, QString confirmLabel)> confirm;
  std::function<void(const QString& text)> showMessage;
};

class PasskeyController final : public QObject {
  Q_OBJECT
public:
  explicit PasskeyController(PasskeyPorts ports = {}, QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  std::optional<QString> loadError() const { return m_loadError; }
  bool isAvailable() const { return m_available; }
  bool isAdding() const { return m_adding; }
  std::optional<QString> addError() const { return m_addError; }
  std::optional<QString> deletingId() const { return m_deleting; }
  const QList<QJsonObject>& passkeys() const { return m_passkeys; }
  bool canAdd() const { return m_available && !m_adding; }

  QCoro::Task<> load();
  QCoro::Task<> addPasskey();
  QCoro::Task<> deletePasskey(QString credentialId, QString deviceName);

  static QString title(const QJsonObject& passkey, const AppLocalizations& t);
  // "Added <date> · Last used <date>" in local time, "d MMM yyyy" in `locale`.
  static QString subtitle(const QJsonObject& passkey, const AppLocalizations& t, const QLocale& locale);

Q_SIGNALS:
  void changed();

private:
  PasskeyPorts m_ports;
  bool m_loading = true;
  std::optional<QString> m_loadError;
  bool m_available = false;
  bool m_adding = false;
  std::optional<QString> m_addError;
  std::optional<QString> m_deleting;
  QList<QJsonObject> m_passkeys;
};
