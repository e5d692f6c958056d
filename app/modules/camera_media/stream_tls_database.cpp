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
  GWeakRef database;  // cleared by GObject when the last holder lets go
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
  static std::vector<std::unique_ptr<Anchors>> made;
  QByteArray extraPem;
  for (const QSslCertificate& c : extra) extraPem += c.toPem();
  Anchors* anchors = nullptr;
  for (const auto& a : made) {
    if (a->extraPem != extraPem) continue;
    if (gpointer held = g_weak_ref_get(&a->database)) return held;
    anchors = a.get();
    break;
  }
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
  if (!anchors) {
    made.push_back(std::make_unique<Anchors>());
    anchors = made.back().get();
    anchors->extraPem = extraPem;
    g_weak_ref_init(&anchors->database, nullptr);
  }
  anchors->bundle = std::move(bundle);
  g_weak_ref_set(&anchors->database, database);
  return database;
}

}  // namespace CameraMedia
