#pragma once

// Speaks what the user's personal agent has to announce: through a spoken
// conversation when one can be opened, else with its own voice. Silent
// while the wake word is muted. Process-wide; its state lives with the app
// root.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class VoiceTtsService;

// Words another user wrote, relayed to this user. They are data to read out,
// never the user's own request.
struct RelayedWords {
  QString from;  // "Sam's assistant", "another user"
  QString body;
};

// How a conversation begins.
struct OpeningBrief {
  QString text;                         // what is said first
  std::optional<RelayedWords> relayed;  // set when the text carries someone else's words
  bool endAfterFirstReply = false;

  // Instructions for the model that frame the relayed words as quoted
  // content; empty when nothing was relayed.
  QString sessionInstructions() const;
  // Until the user has spoken, a conversation opened by relayed words offers
  // no app action.
  bool locksAppActionsUntilUserSpeaks() const { return relayed.has_value(); }
};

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
