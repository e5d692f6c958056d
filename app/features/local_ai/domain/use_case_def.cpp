/*
 * Holds the fixed, ordered list of use cases from which the home page builds its cards.
 */
#include "features/local_ai/domain/use_case_def.h"

namespace localai {

// The list is built on the first call and then shared by reference for the rest of the process.
// LocalAiHomePage walks it in order and fills its grid row by row, so moving an entry here moves
// its card.
const QList<UseCaseDef>& homeUseCases() {
  // Values are matched to UseCaseDef's fields by position: task, title, subtitle, icon, colour.
  // The three middle ones are all QString, so swapping two of them still compiles and just shows
  // up on the card.
  static const QList<UseCaseDef> cases = {
      {ModelTask::chat, QStringLiteral("AI Chat"), QStringLiteral("Multi-turn conversation with thinking mode"),
       QStringLiteral("assets/icons/chat-bubble.svg"), QColor(0x0E, 0x4A, 0xC0)},
      {ModelTask::askImage, QStringLiteral("Ask Image"), QStringLiteral("Identify, describe and reason about images"),
       QStringLiteral("assets/icons/add-photo.svg"), QColor(0x34, 0xC7, 0x59)},
      {ModelTask::audioScribe, QStringLiteral("Audio Scribe"), QStringLiteral("Transcribe and translate voice on-device"),
       QStringLiteral("assets/icons/equalizer.svg"), QColor(0x7A, 0x0C, 0x23)},
      {ModelTask::promptLab, QStringLiteral("Prompt Lab"), QStringLiteral("Single-shot generation with full controls"),
       QStringLiteral("assets/icons/sparkle.svg"), QColor(0x5A, 0xC8, 0xFA)},
      {ModelTask::agentSkills, QStringLiteral("Agent Skills"), QStringLiteral("Function-calling tools and tool use"),
       QStringLiteral("assets/icons/ai.svg"), QColor(0xFF, 0x95, 0x00)},
      {ModelTask::stt, QStringLiteral("Speech to Text"), QStringLiteral("Microphone → text. Built-in engine; Whisper next."),
       QStringLiteral("assets/icons/mic.svg"), QColor(0x8E, 0x44, 0xAD)},
      {ModelTask::tts, QStringLiteral("Text to Speech"), QStringLiteral("Type text → speak it out loud"),
       QStringLiteral("assets/icons/voice.svg"), QColor(0xE6, 0x7E, 0x22)},
      {ModelTask::faceDetection, QStringLiteral("Face Detection"), QStringLiteral("Detect & recognize enrolled faces on-device"),
       QStringLiteral("assets/icons/smile.svg"), QColor(0x22, 0xB0, 0x7D)},
      {ModelTask::objectDetection, QStringLiteral("Object Detection"),
       QStringLiteral("Detect & label objects in a photo on-device"), QStringLiteral("assets/icons/camera.svg"),
       QColor(0xEF, 0x5D, 0xA8)},
  };
  return cases;
}

}  // namespace localai
