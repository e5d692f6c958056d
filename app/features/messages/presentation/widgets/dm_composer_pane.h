#pragma once

// The composer at the bottom of an open direct conversation: the edit and
// reply banners above it, a slot for the format bar, and the row of the
// attachment button, the text field (one to five lines, in the direction of
// its text) or the record bar, and the send or record button. Enter sends,
// Shift+Enter and Ctrl+Enter break the line, Escape leaves an edit. It owns
// the record button's controller and recorders; notes it records go through
// the voice sender.

#include "core/runtime/clock.h"
#include "features/messages/presentation/controller/dm_schedule_flow.h"
#include "features/messages/presentation/controller/hold_to_record_owner.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DmSendController;
class DmVoiceSender;
class HoldToRecordButton;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class RecordComposerBar;

class DmComposerPane : public QWidget, public HoldToRecordOwner {
  Q_OBJECT
public:
  static constexpr int maxLines = 5;
  static constexpr int bannerPreviewChars = 50;

  DmComposerPane(DmSendController& send, DmVoiceSender& voice, QWidget* parent = nullptr);
  ~DmComposerPane() override;

  // Where the format bar goes; hidden while empty.
  void setFormatBar(QWidget* bar);
  // The name shown in "Replying to …" for a sender id.
  void setNameOf(std::function<QString(const QString& userId)> nameOf) { m_nameOf = std::move(nameOf); }
  // The review sheet of a finished take; the app's sheet by default.
  void setReview(std::function<QCoro::Task<VoiceNoteReviewOutcome>(QString path)> review) { m_review = std::move(review); }
  // The day and time pickers of scheduling; the design's dialogs by default.
  void setSchedulePrompts(DmSchedulePrompts prompts) { m_schedulePrompts = std::move(prompts); }

  // "Edit message" banner text: the first 50 characters and "...".
  static QString editPreview(const QString& original);
  // The number of lines the field shows for its text, 1 to 5.
  int visibleLines() const;

Q_SIGNALS:
  void attachRequested();
  // A long press on the send button outside an edit.
  void scheduleRequested();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

  // HoldToRecordOwner
  const AppLocalizations& texts() const override;
  void showNotice(const QString& text) override;
  // Tells assistive technology, in the composer's direction.
  virtual void announce(const QString& text);
  void redrawComposer() override { refresh(); }
  void sendVoiceNote(const QString& path) override;
  void sendVideoNote(const QString& path) override;
  QCoro::Task<VoiceNoteReviewOutcome> reviewVoiceNote(QString path) override;
  // The round camera picture over the conversation while a video note records.
  void showVideoNoteOverlay(RoundVideoNoteSession& session) override;
  void hideVideoNoteOverlay() override;

private:
  void build();
  void refresh();
  void detach();
  void restyle();
  void fitHeight();
  void insertNewline();
  void followRecordingSeconds(bool recording);

  DmSendController& m_send;
  DmVoiceSender& m_voice;
  std::function<QString(const QString&)> m_nameOf;
  std::function<QCoro::Task<VoiceNoteReviewOutcome>(QString)> m_review;
  DmSchedulePrompts m_schedulePrompts;
  QWidget* m_editBanner = nullptr;
  QLabel* m_editTitle = nullptr;
  QLabel* m_editText = nullptr;
  QWidget* m_replyBanner = nullptr;
  QLabel* m_replyTitle = nullptr;
  QLabel* m_replyText = nullptr;
  QWidget* m_formatSlot = nullptr;
  QWidget* m_attach = nullptr;
  QPlainTextEdit* m_input = nullptr;
  RecordComposerBar* m_recordBar = nullptr;
  QWidget* m_sendButton = nullptr;
  HoldToRecordButton* m_mic = nullptr;
  QWidget* m_locked = nullptr;
  QPointer<QWidget> m_videoNoteOverlay;
  QWidget* m_shown = nullptr;  // the right-hand button on show
  bool m_syncing = false;
  bool m_detached = false;
  // Whole seconds of the voice note being recorded, counted once a second.
  int m_recordingSeconds = 0;
  ClockTimer m_recordingTicks;
};
