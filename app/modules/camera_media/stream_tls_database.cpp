#include "modules/camera_media/camera_media_parts.h"

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <memory>
#include <vector>

namespace CameraMedia {

namespace {

struct Anchors {
  QByteArray extraPem;
  std::unique_ptr<QTemporaryFile> bundle;
  GTlsDatabase* database = nullptr;
};

// The system's roots, read once: every stream of the process trusts the same.
const QByteArray& systemRootsPem() {
  static const QByteArray pem = [] {
    QByteArray all;
    for (const QSslCertificate& c : QSslConfiguration::systemCaCertificates()) all += c.toPem();
    return all;
  }();
  return pem;
}

}  // namespace

void* streamTlsDatabase(const QList<QSslCertificate>& extra) {
  static std::vector<Anchors> made;
  QByteArray extraPem;
  for (const QSslCertificate& c : extra) extraPem += c.toPem();
  for (const Anchors& a : made)
    if (a.extraPem == extraPem) return a.database;
  // GIO reads its anchors from one PEM file.
  auto bundle = std::make_unique<QTemporaryFile>(
      QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
          .filePath(QStringLiteral("halvix-stream-roots-XXXXXX.pem")));
  if (!bundle->open()) return nullptr;
  bundle->write(systemRootsPem());
  bundle->write(extraPem);
  bundle->flush();
  GError* error = nullptr;
  GTlsDatabase* database = g_tls_file_database_new(QFile::encodeName(bundle->fileName()).constData(), &error);
  if (error) g_error_free(error);
  if (!database) return nullptr;
  made.push_back(Anchors{extraPem, std::move(bundle), database});
  return database;
}

}  // namespace CameraMedia
