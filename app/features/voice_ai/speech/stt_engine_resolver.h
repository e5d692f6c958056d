#pragma once

// The engines by family, and how the voice settings describe each family.

#include "features/voice_ai/speech/stt_engine.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct SttEngineDescriptor {
  SttEngineKind kind = SttEngineKind::system;
  QString title;
  QString description;
  bool available = false;
  // Shown instead of the description while the family is not available.
  std::optional<QString> unavailableReason;
  // A line on the languages the family covers.
  std::optional<QString> languages;
  // Whether the engine order of the voice settings shows the family.
  bool listed = false;
};

// A new engine of `kind`, not yet ready. The modern Windows recogniser is
// not built: its kind gets the system engine, whose kind is `system`.
std::unique_ptr<SttEngine> buildEngine(SttEngineKind kind);

// The five families (system, whisper, whisperCli, backendCloud,
// windowsUwp), in the user's language. The cloud family is available while the last
// `BackendCloudSttEngine::refreshSignedIn` found someone signed in; this
// reads that answer and does not ask again.
std::vector<SttEngineDescriptor> describeAllEngines();
