#pragma once

// Calling the AI assistant: the realtime voice conversation as a call
// (`RealtimeConversationScreen`), or the voice chat page when realtime voice
// is not available. The calls engine opens it for the assistant's call
// target.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The live state of a phone call the AI places for the user (AiCallState,
// aiCallStateFromWire) is the AI calls' record.
#include "core/voice_assist/ai_calls_api.h"

class AiCallEntry {
public:
  // Opens the voice chat page without a room; throws when it cannot.
  using OverlayOpener = std::function<QCoro::Task<>(QWidget* context)>;

  // The voice chat page (tests install their own).
  static void setOverlayOpener(OverlayOpener opener);
  // The window the call opens over; the navigator's by default.
  static void setContextProvider(std::function<QWidget*()> provider);
  static bool isCallOpen();
  // The voice chat page without a room over `context`, through the installed opener; throws when it cannot open.
  static QCoro::Task<> openVoiceChat(QWidget* context);
};

// False when there is no window to open it over or the realtime page failed
// to open; true otherwise (also when a call is already open).
QCoro::Task<bool> openHalvixAiCall();
