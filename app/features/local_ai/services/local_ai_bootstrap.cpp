/*
 * Runs the start-up sequence for on-device AI through a guard kept in the process state: model
 * folder, then token, then engine start. The engine's start function and the resolved folder live
 * in that same state, so the functions here hold nothing themselves. A replacement start has to be
 * set before the sequence reads it to take effect in that run.
 */
#include "features/local_ai/services/local_ai_bootstrap.h"

#include "core/config/app_paths.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "features/local_ai/services/local_ai_process_state.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace localai {
namespace {

LocalAiEngine::Start& engineStart() {
  return LocalAiProcessState::instance().engineStart.get();
}

std::optional<QString>& resolvedModelsDir() {
  return LocalAiProcessState::instance().modelsDir;
}

QCoro::Task<> runLocalAiInit() {
  const QString models = LocalAiPaths::modelsDir();
  // A folder that cannot be created is only logged; the token read and engine start still go
  // ahead.
  if (!QDir().mkpath(models)) qDebug().noquote() << QStringLiteral("LocalAI: model folder unavailable: ") + models;
  const HfTokenStorage tokens;
  const std::optional<QString> token = co_await tokens.read();
  // Copied so that a setStart() call during the wait cannot replace the function being run.
  const LocalAiEngine::Start start = engineStart();
  if (start) co_await start(token);
  qDebug().noquote() << QStringLiteral("LocalAI: runtime initialised.");
}

InitGuard& localAiInitGuard() {
  return *LocalAiProcessState::instance().initGuard.get([] { return std::make_unique<InitGuard>(runLocalAiInit); });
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
