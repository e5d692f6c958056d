#pragma once

// "My computer": the user's own computers that host AI engines (the hubs
// are listed on their own card), which of them is reachable, every model
// of every engine on each, the model the configuration uses and those
// loaded in memory; make local AI active, pick one model on one computer,
// or test a model there. Drawn anew whenever its page redraws.

#include "core/services/ai_platform/ai_host_models.h"
#include "core/services/ai_platform/ai_provider_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
class UseAiProviderCard;

struct MyComputersInput {
  QList<AiHost> hosts;  // de-duplicated, without hubs
  QString thisDeviceId;
  std::optional<AiProviderConfig> config;
  bool active = false;
  bool busy = false;
  std::function<void()> manage;
  std::function<void()> use;
  std::function<void(QString hostDeviceId, QString engine, QString model)> useModel;
  std::function<void(QString engine, QString engineLabel, QString model, QString hostDeviceId, bool local)> test;
  // This computer's loaded models as its engines report them now.
  QStringList liveLoaded;
};

namespace my_computers {

bool isThisDevice(const AiHost& host, const QString& thisDeviceId);
bool isReachable(const AiHost& host, const QString& thisDeviceId);
// llama3.1 and llama3.1:latest match each other; llama3.1-instruct does not.
bool namesMatch(const QString& a, const QString& b);
bool isLoaded(const MyComputersInput& in, const AiHost& host, const QString& model);
bool isModelInUse(const MyComputersInput& in, const AiHost& host, const QString& engine, const QString& model);

// Fills `card` (its body emptied first): banner, hosts or empty state,
// buttons and, with hosts, a test box for local AI that `testBox` supplies.
void fill(UseAiProviderCard* card, const MyComputersInput& in, QWidget* testBox);

}  // namespace my_computers
