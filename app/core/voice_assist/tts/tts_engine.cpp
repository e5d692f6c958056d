/*
 * Converts engine kinds to names and back. The reverse search compares against the names
 * themselves, so the two directions cannot drift apart.
 */
#include "core/voice_assist/tts/tts_engine.h"

namespace TtsEngineKinds {

QString name(TtsEngineKind kind) {
  switch (kind) {
    case TtsEngineKind::system: return QStringLiteral("system");
    case TtsEngineKind::neural: return QStringLiteral("neural");
    case TtsEngineKind::backend: return QStringLiteral("backend");
  }
  return {};
}

std::optional<TtsEngineKind> fromName(const QString& text) {
  // A new kind must be added to this list as well, or its name will not be recognised.
  for (TtsEngineKind kind : {TtsEngineKind::system, TtsEngineKind::neural, TtsEngineKind::backend}) {
    if (name(kind) == text) return kind;
  }
  return std::nullopt;
}

QString toString(TtsEngineKind kind) { return QStringLiteral("TtsEngineKind.") + name(kind); }

}  // namespace TtsEngineKinds
