#pragma once

// Settings fixed at build time (endpoints, client ids, switches). The
// compiled-in defaults can be overridden by a JSON file: the one named by the
// environment variable HALVIX_SETTINGS, else "halvix.settings.json" beside
// the program. Tests and local runs point the client at loopback fakes so.

#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>

class BuildSettings {
  friend class AppRoot;
public:
  static BuildSettings& instance();

  // The value for `key`: the override file's when it has one, else the
  // compiled-in default, else `fallback`.
  QString string(const QString& key, const QString& fallback = {}) const;
  bool isOn(const QString& key) const;  // "on"/"true"/"1" in any case
  QJsonObject all() const;

  // Certificates of the "extraCaCertificates" PEM file, trusted in addition
  // to the system's.
  QList<QSslCertificate> extraCaCertificates() const;
  // Adds those certificates to the default TLS configuration; validation
  // stays as strict as before.
  void applyTrustedCertificates() const;

  // Tests: replace the override layer (the defaults stay underneath).
  void setOverrides(const QJsonObject& overrides);
  QJsonObject overrides() const { return m_overrides; }
  void reload();

  static QJsonObject defaults();

private:
  BuildSettings();
  QJsonObject m_overrides;
};
