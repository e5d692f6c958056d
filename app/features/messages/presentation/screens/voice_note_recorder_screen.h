#pragma once

// A full-screen recorder for one voice note: a tap on the big button starts
// a take, the next stops it and offers it for review. The screen's result
// is the take to send, or nothing.

#include "features/messages/presentation/controller/voice_note_recorder_controller.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class HalvixButton;
class QLabel;
class VoiceNoteRecorder;

class VoiceNoteRecorderScreen : public QWidget {
public:
  using Closed = std::function<void(std::optional<QString>)>;
  using RecorderFactory = std::function<std::unique_ptr<VoiceNoteRecorder>()>;

  static QString routeName();
  // The page of routeName(): a take is reviewed in the sheet, and the route
  // completes with the path of the take to send, or with nothing. The
  // platform recorder unless `makeRecorder` gives another.
  static void registerRoute(RecorderFactory makeRecorder = {});

  VoiceNoteRecorderScreen(std::unique_ptr<VoiceNoteRecorder> recorder, VoiceNoteRecorderController::Review review,
                          Closed closed, int maxSeconds = VoiceNoteRecorderController::defaultMaxSeconds,
                          QWidget* parent = nullptr);
  ~VoiceNoteRecorderScreen() override;

  VoiceNoteRecorderController& controller() { return *m_controller; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void render();

  std::unique_ptr<VoiceNoteRecorderController> m_controller;
  QLabel* m_title = nullptr;
  QLabel* m_big = nullptr;
  QWidget* m_button = nullptr;
  QLabel* m_hint = nullptr;
  QWidget* m_errorIcon = nullptr;
  QLabel* m_error = nullptr;
  HalvixButton* m_cancel = nullptr;
};
