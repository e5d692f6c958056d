#pragma once

// One prompt to one model, for the model test panel and dialog: through the
// local tool loop when the app's tools are wanted, through the backend for
// another computer of the account, or straight to an engine on this
// computer. Never throws: the answer or the error comes back as text.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct ModelTestResult {
  std::optional<QString> answer;
  std::optional<QString> error;
};

class LocalModelTester {
public:
  static constexpr int engineLimitMs = 120000;
  static constexpr int turnLimitMs = 150000;

  static QCoro::Task<ModelTestResult> test(QString engineId, std::optional<QString> hostDeviceId, bool local,
                                           QString model, QString prompt, bool withSkills);
  // The loopback port of "ollama", "lmstudio" or "vllm" (settings may name
  // others); 0 for any other engine.
  static int enginePort(const QString& engineId);
};
