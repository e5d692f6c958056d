#pragma once

// The numbered steps that get one local engine or command-line agent working
// on this computer, in the user's language. Commands, paths, product names
// and web addresses stay as they are in every language.

#include <QList>
#include <QString>

class AppLocalizations;

struct SetupStep {
  QString title;  // numbered, such as "1 · Download"
  QString body;
  bool operator==(const SetupStep&) const = default;
};

// The steps for "ollama", "lmstudio", "vllm", "claude-cli" and "codex-cli";
// the id is compared exactly (ids are lower case), and any other id gets the
// steps of the models that run inside the app.
QList<SetupStep> providerSetupSteps(const QString& engineId, const AppLocalizations& t);
