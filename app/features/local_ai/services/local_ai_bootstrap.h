#pragma once

// Prepares on-device AI once per process: the model folder is resolved, the
// access token read and the on-device engine started with it (this build has
// no such engine: its start does nothing). Concurrent callers share one run;
// a failed run is forgotten and the next call tries again.
//
// Nothing global is redirected: models live in their own folder under the
// app's data folder; the user's Documents folder is only looked at when
// files left there are adopted or moved.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace localai {

QCoro::Task<> ensureLocalAiInitialized();

namespace LocalAiEngine {
using Start = std::function<QCoro::Task<>(std::optional<QString> token)>;
// Replaces the engine's start (tests); null puts the absent engine's back.
void setStart(Start start);
}  // namespace LocalAiEngine

namespace LocalAiPaths {
// <data root>/models, resolved on first use and kept for the run.
QString modelsDir();
// The user's own Documents folder, where older builds left model files;
// none when the platform names none.
std::optional<QString> userDocumentsDir();
}  // namespace LocalAiPaths

}  // namespace localai
