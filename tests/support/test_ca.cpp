/*
 * Runs the openssl tool three times: for a self-signed root, for a server key with its signing
 * request, and for the certificate the root issues from that request. Each run reads what earlier
 * steps wrote, so their order matters. The paths and the parsed Qt objects then stay in one shared
 * instance.
 */
#include "support/test_ca.h"

#include "core/runtime/child_process.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

#include <memory>
#include <stdexcept>

namespace {
void runOpenssl(const QStringList& args, const QString& workDir) {
  const auto result = ChildProcess::run(QStringList{QStringLiteral("openssl")} + args, std::chrono::seconds(60), workDir);
  if (!result.succeeded())
    throw std::runtime_error(("test CA: openssl " + args.join(' ') + " failed: " + result.describe()).toStdString());
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("test CA: cannot read " + path).toStdString());
  return f.readAll();
}

// First used inside the TestCa constructor, so this static is complete before that one and is
// destroyed after it.
QTemporaryDir& caFolder() {
  static QTemporaryDir dir;
  return dir;
}
}  // namespace

const TestCa& TestCa::instance() {
  // If the constructor throws, the static stays unset and the next call tries again in the same
  // folder.
  static const TestCa ca;
  return ca;
}

TestCa::TestCa() {
  QTemporaryDir& tmp = caFolder();
  if (!tmp.isValid()) throw std::runtime_error("test CA: no temporary folder");
  const QDir dir(tmp.path());
  m_caCertPath = dir.filePath("ca.pem");
  m_serverCertPath = dir.filePath("server.pem");
  m_serverKeyPath = dir.filePath("server.key");
  const QString caKey = dir.filePath("ca.key");
  const QString csr = dir.filePath("server.csr");
  const QString ext = dir.filePath("server.ext");

  {
    // The inner scope closes the file, which flushes it, before openssl reads it.
    QFile f(ext);
    if (!f.open(QIODevice::WriteOnly))
      throw std::runtime_error("test CA: cannot write the extensions file");
    f.write("basicConstraints=critical,CA:FALSE\n"
            "keyUsage=critical,digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth\n"
            "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  }

  // -nodes leaves the key unencrypted, so openssl asks for no passphrase.
  runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30",
              "-keyout", caKey, "-out", m_caCertPath, "-subj", "/CN=Halvix Test CA",
              "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
             tmp.path());
  runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", m_serverKeyPath, "-out", csr,
              "-subj", "/CN=localhost"},
             tmp.path());
  // By default x509 -req drops a request's extensions; the address and host name clients check
  // come from -extfile.
  runOpenssl({"x509", "-req", "-in", csr, "-CA", m_caCertPath, "-CAkey", caKey, "-CAcreateserial", "-sha256",
              "-days", "30", "-extfile", ext, "-out", m_serverCertPath},
             tmp.path());
  QFile::remove(caKey);  // nothing else may be signed with it

  m_caCert = QSslCertificate(readAll(m_caCertPath), QSsl::Pem);
  m_serverCert = QSslCertificate(readAll(m_serverCertPath), QSsl::Pem);
  m_serverKey = QSslKey(readAll(m_serverKeyPath), QSsl::Rsa, QSsl::Pem);
  // Qt's constructors give null objects for unreadable PEM instead of throwing, so the failure is
  // raised here.
  if (m_caCert.isNull() || m_serverCert.isNull() || m_serverKey.isNull())
    throw std::runtime_error("test CA: Qt cannot load the generated certificates");
}
