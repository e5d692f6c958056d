#pragma once

// The side of a composer that owns the record button's controller and the
// recorders behind it: what each action of the gesture does (start a voice
// note or a round video note, send, review, throw away, hint), leaving to
// the composer only how it shows a notice, sends a note and offers the
// review. The conversation's composer implements it; so do the tests.
//
// Every take the owner throws away (cancelled, too short, re-recorded) is
// deleted; a take it sends belongs to the send.

#include "core/runtime/async.h"
#include "features/messages/presentation/controller/hold_to_record_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppLocalizations;
class RoundVideoNoteSession;
class VoiceNoteRecorder;

// What the user chose in the review of a voice note.
enum class VoiceNoteReviewOutcome { send, reRecord, discard };

class HoldToRecordOwner {
public:
  virtual ~HoldToRecordOwner();

  // The composer's controller, made on first use in voice mode.
  HoldToRecordController& holdRecordController();
  // The handler of the controller's actions.
  void onHoldRecordAction(HoldToRecordAction action);

  bool isRecordingVoice() const { return m_voiceStartedAt.has_value(); }
  RoundVideoNoteSession* videoSession() const { return m_video.get(); }

protected:
  HoldToRecordOwner();

  virtual const AppLocalizations& texts() const = 0;
  virtual void showNotice(const QString& text) = 0;
  virtual void redrawComposer() = 0;
  virtual void sendVoiceNote(const QString& path) = 0;
  virtual void sendVideoNote(const QString& path) = 0;
  // Offers the take in the review sheet; the take stays the owner's.
  virtual QCoro::Task<VoiceNoteReviewOutcome> reviewVoiceNote(QString path) = 0;
  // The round overlay over the conversation while a video note records.
  virtual void showVideoNoteOverlay(RoundVideoNoteSession&) {}
  virtual void hideVideoNoteOverlay() {}
  // The recorders; the platform's by default.
  virtual std::unique_ptr<VoiceNoteRecorder> makeVoiceRecorder();
  virtual std::unique_ptr<RoundVideoNoteSession> makeVideoSession();

  // Ends whatever records and lets go of the recorders (the composer's teardown).
  void disposeRecording();

private:
  QCoro::Task<> startVoiceRecording();
  QCoro::Task<> stopVoiceRecording(bool review);
  QCoro::Task<> cancelVoiceRecording();
  QCoro::Task<> startVideoNoteRecording();
  QCoro::Task<> finishVideoNote();
  QCoro::Task<> cancelVideoNote();
  VoiceNoteRecorder& voiceRecorder();

  std::unique_ptr<HoldToRecordController> m_controller;
  std::unique_ptr<VoiceNoteRecorder> m_voice;
  std::unique_ptr<RoundVideoNoteSession> m_video;
  // When this owner started the running voice take (monotonic ms).
  std::optional<qint64> m_voiceStartedAt;
  // The kind of the take the last start began: its stop goes to the same recorder.
  bool m_takeIsVideo = false;
  AliveToken m_alive;
};
