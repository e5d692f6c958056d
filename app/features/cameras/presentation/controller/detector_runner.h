#pragma once

// One run of a detector model on this computer, as the model's detail page
// sees it: started once, cancellable, reporting output and status through
// the callbacks it was made with. The product runs LocalAiModelRunner.

#include "core/services/cameras/ai_model_dto.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

struct DetectorRunRequest {
  // Handed to the runner only: a stream URL may carry a token.
  QStringList sources;
  AiModelDto model;
  std::function<void(const QString&)> onOutput;
  std::function<void(const QString&)> onStatus;
  QStringList labels;
};

class DetectorRunner {
public:
  virtual ~DetectorRunner() = default;
  // Completes when the run ended or was cancelled; throws DetectorRunError.
  virtual QCoro::Task<> run() = 0;
  virtual void cancel() = 0;
};

using DetectorRunnerFactory = std::function<std::unique_ptr<DetectorRunner>(DetectorRunRequest request)>;

// Runs on LocalAiModelRunner.
DetectorRunnerFactory localDetectorRunnerFactory();
