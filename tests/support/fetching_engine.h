#pragma once

// An on-device engine for tests, in place of the absent one: its installer
// hands each file to the model download path as an engine present in the
// build would, and it records what it holds and what it was asked.

#include "features/local_ai/services/model_manager.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <memory>

class FetchingEngine final : public localai::OnDeviceEngine {
public:
  // Puts a new one in place for this test's root; the root owns it.
  static FetchingEngine& install() {
    auto made = std::make_unique<FetchingEngine>();
    FetchingEngine& engine = *made;
    localai::LocalAiEngine::setEngine(std::move(made));
    return engine;
  }

  bool isModelInstalled(const QString& fileName) override { return files.contains(fileName); }
  QCoro::Task<> installFile(localai::ModelFileRequest request) override {
    asked.append(request);
    const QString path = co_await localai::ModelFileDownload::fetch(std::move(request));
    files.append(QFileInfo(path).fileName());
  }
  QCoro::Task<> registerFile(QString path) override {
    files.append(QFileInfo(path).fileName());
    co_return;
  }
  QCoro::Task<> deleteModel(QString fileName) override {
    files.removeAll(fileName);
    co_return;
  }

  QStringList files;
  QList<localai::ModelFileRequest> asked;
};
