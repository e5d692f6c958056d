#pragma once

// A certificate authority made at test time with the openssl tool, and a
// server certificate it signed for 127.0.0.1 and localhost. Made once per test
// process; the files live in a private temporary folder until the process ends.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class TestCa {
public:
  // Throws std::runtime_error when openssl is missing or fails.
  static const TestCa& instance();

  QString caCertPath() const { return m_caCertPath; }
  QString serverCertPath() const { return m_serverCertPath; }
  QString serverKeyPath() const { return m_serverKeyPath; }

  QSslCertificate caCertificate() const { return m_caCert; }
  QSslCertificate serverCertificate() const { return m_serverCert; }
  QSslKey serverKey() const { return m_serverKey; }

private:
  TestCa();
  QString m_caCertPath;
  QString m_serverCertPath;
  QString m_serverKeyPath;
  QSslCertificate m_caCert;
  QSslCertificate m_serverCert;
  QSslKey m_serverKey;
};
