#include "features/local_ai/services/local_ai_bootstrap.h"

#include "core/config/app_paths.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/runtime/service_owner.h"
#include "features/local_ai/data/hf_token_storage.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace localai {
namespace {

LocalAiEngine::Start& engineStart() {
  // Process-wide: how the on-device engine is started (none in this build).
  return AppRoot::current().value<struct LocalAiEngineStartTag, LocalAiEngine::Start>();
}

std::optional<QString>& resolvedModelsDir() {
  // Process-wide: the model folder, resolved once per run.
  return AppRoot::current().value<struct LocalAiModelsDirTag, std::optional<QString>>();
}

QCoro::Task<> runLocalAiInit() {
  const QString models = LocalAiPaths::modelsDir();
  if (!QDir().mkpath(models)) qDebug().noquote() << QStringLiteral("LocalAI: model folder unavailable: ") + models;
  const HfTokenStorage tokens;
  const std::optional<QString> token = co_await tokens.read();
  const LocalAiEngine::Start start = engineStart();
  if (start) co_await start(token);
  qDebug().noquote() << QStringLiteral("LocalAI: runtime initialised.");
}

InitGuard& localAiInitGuard() {
  // Process-wide: on-device AI is prepared once per run.
  return *AppRoot::current().value<struct LocalAiInitGuardTag>([] { return std::make_unique<InitGuard>(runLocalAiInit); });
}

}  // namespace

QCoro::Task<> ensureLocalAiInitialized() { co_await localAiInitGuard().run(); }

void LocalAiEngine::setStart(Start start) { engineStart() = std::move(start); }

QString LocalAiPaths::modelsDir() {
  std::optional<QString>& dir = resolvedModelsDir();
  if (!dir) dir = QDir(AppPaths::dataRoot()).filePath(QStringLiteral("models"));
  return *dir;
}

std::optional<QString> LocalAiPaths::userDocumentsDir() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) return std::nullopt;
  return documents;
}

}  // namespace localai
