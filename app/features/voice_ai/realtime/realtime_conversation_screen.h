#pragma once

// The realtime voice conversation as its openers see it: the AI chat room,
// the AI call entry and the wake-word host ask for it and get back how it
// ended. The realtime conversation installs its screen here; until it does,
// every request ends at once asking for the turn-based voice chat instead.

#include "features/voice_ai/realtime/opening_brief.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// One line of what was said.
struct RealtimeTranscript {
  QString text;
  bool fromUser = false;
  bool isFinal = true;

  bool operator==(const RealtimeTranscript&) const = default;
};

// How a realtime conversation ended.
struct RealtimeOutcome {
  bool outOfCredit = false;
  QList<RealtimeTranscript> lines;
  // The realtime conversation was not possible: the turn-based voice chat takes over.
  bool fallback = false;
  // The chat room the conversation was filed into, and whether that worked.
  std::optional<QString> roomId;
  bool filed = false;

  static RealtimeOutcome unavailable() {
    RealtimeOutcome outcome;
    outcome.fallback = true;
    return outcome;
  }
};

struct RealtimeConversationRequest {
  std::optional<QString> chatRoomId;  // the room to file into; none for a new chat
  OpeningBrief brief;                 // an empty text opens without a brief
  bool asCall = false;                // shown as a call with the assistant
};

class RealtimeConversationScreen {
public:
  // Shows the screen over `context` and completes with its outcome once it closed.
  using Opener = std::function<QCoro::Task<RealtimeOutcome>(QWidget* context, RealtimeConversationRequest request)>;

  // Installed by the realtime conversation; null takes it away again.
  static void setOpener(Opener opener);
  static bool isAvailable();
  // The outcome of the conversation; `RealtimeOutcome::unavailable` while no
  // screen is installed. Throws when the installed screen cannot open.
  static QCoro::Task<RealtimeOutcome> show(QWidget* context, RealtimeConversationRequest request);
};
