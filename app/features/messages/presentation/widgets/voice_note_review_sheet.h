#pragma once

// The sheet in which a recorded voice note is heard before it goes: a seek
// bar with the position and the length, Play or Pause, Re-record, and Send
// (to the conversation's name when there is one). Its outcome is send,
// record again, or nothing chosen (the sheet closed some other way).

#include "core/runtime/clock.h"
#include "features/messages/presentation/controller/hold_to_record_owner.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppLocalizations;
class HalvixButton;
class HalvixSlider;
class QLabel;
class VoiceNotePreviewController;

class VoiceNoteReviewSheet : public QWidget {
public:
  VoiceNoteReviewSheet(VoiceNotePreviewController& controller, std::function<void()> onReRecord,
                       std::function<void()> onSend, QString contactName = {}, QWidget* parent = nullptr);

  // Whole minutes and seconds, two digits each; minutes go past 59.
  static QString formatDuration(Millis duration);
  // "Send to <name>", or "Send" for an empty or blank name.
  static QString sendLabel(const AppLocalizations& texts, const QString& contactName);

private:
  void render();
  void playPause();

  VoiceNotePreviewController* m_controller;
  QString m_contactName;
  HalvixSlider* m_slider = nullptr;
  QLabel* m_position = nullptr;
  QLabel* m_length = nullptr;
  HalvixButton* m_play = nullptr;
  HalvixButton* m_reRecord = nullptr;
  HalvixButton* m_send = nullptr;
};

// Opens the sheet over `context` and completes with the user's choice;
// `discard` when it closed without one. The controller stays the caller's.
QCoro::Task<VoiceNoteReviewOutcome> showVoiceNoteReviewSheet(QWidget* context, VoiceNotePreviewController& controller,
                                                             QString contactName = QString());

// Plays `path` in the sheet for its review and shuts the player down after,
// also when the sheet could not be shown. The file stays the caller's.
QCoro::Task<VoiceNoteReviewOutcome> reviewVoiceNoteInSheet(QWidget* context, QString path,
                                                           QString contactName = QString());
