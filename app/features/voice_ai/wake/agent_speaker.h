#pragma once

// Speaks what the user's personal agent has to announce: through a spoken
// conversation when one can be opened, else with its own voice. Silent
// while the wake word is muted. Process-wide; its state lives with the app
// root.

#include "features/voice_ai/realtime/opening_brief.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class VoiceTtsService;

class AgentSpeaker {
public:
  // Opens a spoken conversation with the brief; completes when it closed.
  using ConversationOpener = std::function<QCoro::Task<>(OpeningBrief brief)>;

  static void setConversationOpener(ConversationOpener opener);
  static bool hasConversationOpener();
  // Whether a screen can show a conversation (the navigator is up); tests set it.
  static void setNavigatorReady(std::function<bool()> ready);
  static bool isNavigatorUp();
  // The speech service of the agent speaker (tests install one).
  static void setTtsFactory(std::function<std::unique_ptr<VoiceTtsService>()> factory);

  // Delivers `brief`; false when muted or nothing could be said.
  static QCoro::Task<bool> announce(OpeningBrief brief);
};
