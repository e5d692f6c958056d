#pragma once

// The reports of the Windows side of the system recogniser: it calls
// "textRecognition" on its channel with a JSON text of the words heard
// ("recognizedWords") and whether the utterance ended ("finalResult", true).
// Each result goes to the system engine whose listen is the latest still
// running, never to an engine that merely got ready last; with none
// listening it is dropped. The handler is installed on the method channel
// registry by the Windows build; every build can route and test it.

#include "features/voice_ai/speech/stt_engine.h"
#include "platform/method_channel_types.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class WindowsSpeechChannel {
public:
  static constexpr const char* kChannel = "halvix/speech_recognition_windows";

  // A listening engine's place in the route; results go to it while it is
  // the latest one held. Dropping it ends the claim.
  class Claim {
  public:
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

  private:
    friend class WindowsSpeechChannel;
    Claim() = default;
    std::shared_ptr<SttResultListener> m_listener;
  };

  static std::unique_ptr<Claim> claim(SttResultListener listener);
  // Puts the handler on the registry once per process (Windows builds).
  static void install();
  // One call of the Windows side: "textRecognition" is routed, anything
  // else is not implemented; an argument that is not JSON text of an
  // object, or words that are blank, deliver nothing.
  static void handle(const MethodCall& call, std::unique_ptr<MethodResult> result);
  // The words and finality of one argument; none when it delivers nothing.
  struct Recognition {
    QString words;
    bool final = false;
  };
  static std::optional<Recognition> parse(const QVariant& argument);
};
