#pragma once

// Calling the AI assistant: the realtime voice conversation as a call, or
// the voice chat page when realtime voice is not available. The calls
// engine opens it for the assistant's call target.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The live state of a phone call the AI places for the user.
enum class AiCallState { ringing, aiSpeaking, calleeSpeaking, wrappingUp, ended };
// "ringing", "ai_speaking", "callee_speaking", "wrapping_up"; anything else is ended.
AiCallState aiCallStateFromWire(const QString& wire);

// How a realtime conversation ended, as far as the call entry cares.
struct RealtimeCallOutcome {
  bool outOfCredit = false;
  bool fallBack = false;  // realtime voice is not available: the classic chat takes over
};

class AiCallEntry {
public:
  // Opens the realtime conversation as a call over `context` and completes with its outcome; throws when it
  // cannot open. Unset while this build has no realtime conversation, which counts as a fallback.
  using RealtimeOpener = std::function<QCoro::Task<RealtimeCallOutcome>(QWidget* context)>;
  // Opens the voice chat page without a room; throws when it cannot.
  using OverlayOpener = std::function<QCoro::Task<>(QWidget* context)>;

  static void setRealtimeOpener(RealtimeOpener opener);
  static void setOverlayOpener(OverlayOpener opener);
  // The window the call opens over (the navigator's); the active window by default.
  static void setContextProvider(std::function<QWidget*()> provider);
  static bool isCallOpen();
};

// False when there is no window to open it over or the realtime page failed
// to open; true otherwise (also when a call is already open).
QCoro::Task<bool> openHalvixAiCall();
