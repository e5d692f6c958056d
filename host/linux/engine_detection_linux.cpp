/*
 * Answers "detectEngines" on the device resources channel with the ids of the engines whose
 * program is found on PATH.
 */
#include "engine_detection_host.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

namespace {

constexpr const char* kDeviceResourcesChannel = "halvix/device_resources";

// PATH is searched anew on each call, so a program installed while the application runs appears in
// the next answer; none found gives an empty list.
QVariantList installedEngineIds() {
  QVariantList out;
  const QString ollama = QStandardPaths::findExecutable(QStringLiteral("ollama"));
  if (!ollama.isEmpty() && QFileInfo(ollama).isFile()) out << QStringLiteral("ollama");
  return out;
}

}  // namespace

void RegisterEngineDetection(Engine* engine) {
  engine->setNativeHandler(QString::fromLatin1(kDeviceResourcesChannel),
                           [](const MethodCall& call, std::unique_ptr<MethodResult> result) {
                             if (call.method == u"detectEngines")
                               result->success(installedEngineIds());
                             else
                               result->notImplemented();
                           });
}
