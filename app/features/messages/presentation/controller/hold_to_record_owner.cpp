#include "features/messages/presentation/controller/hold_to_record_owner.h"

#include "core/runtime/clock.h"
#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/data/voice_recording_rules.h"
#include "features/messages/presentation/controller/round_video_note_session.h"
#include "l10n/keys/msg.h"

#include <QFile>
#include <QFileInfo>

HoldToRecordOwner::HoldToRecordOwner() = default;
HoldToRecordOwner::~HoldToRecordOwner() = default;

HoldToRecordController& HoldToRecordOwner::holdRecordController() {
  if (!m_controller)
    m_controller = std::make_unique<HoldToRecordController>([this](HoldToRecordAction action) { onHoldRecordAction(action); });
  return *m_controller;
}

std::unique_ptr<VoiceNoteRecorder> HoldToRecordOwner::makeVoiceRecorder() { return std::make_unique<VoiceNoteRecorder>(); }

std::unique_ptr<RoundVideoNoteSession> HoldToRecordOwner::makeVideoSession() { return std::make_unique<RoundVideoNoteSession>(); }

VoiceNoteRecorder& HoldToRecordOwner::voiceRecorder() {
  if (!m_voice) m_voice = makeVoiceRecorder();
  return *m_voice;
}

void HoldToRecordOwner::onHoldRecordAction(HoldToRecordAction action) {
  const bool video = holdRecordController().mode() == HoldToRecordMode::video;
  switch (action) {
    case HoldToRecordAction::modeToggled:
      redrawComposer();
      break;
    case HoldToRecordAction::startRecorder:
      m_takeIsVideo = video;
      fireAndForget(video ? startVideoNoteRecording() : startVoiceRecording(), QStringLiteral("record.start"));
      break;
    case HoldToRecordAction::stopAndSend:
      fireAndForget(m_takeIsVideo ? finishVideoNote() : stopVoiceRecording(false), QStringLiteral("record.send"));
      break;
    case HoldToRecordAction::stopAndReview:
      fireAndForget(m_takeIsVideo ? finishVideoNote() : stopVoiceRecording(true), QStringLiteral("record.review"));
      break;
    case HoldToRecordAction::stopAndDiscard:
      showNotice(texts().text(tx::msgRecCancelled));
      fireAndForget(m_takeIsVideo ? cancelVideoNote() : cancelVoiceRecording(), QStringLiteral("record.discard"));
      break;
    case HoldToRecordAction::tooShort:
      showNotice(texts().text(tx::msgRecHoldHint));
      break;
  }
}

QCoro::Task<> HoldToRecordOwner::startVoiceRecording() {
  const auto alive = m_alive.watch();
  VoiceNoteRecorder& recorder = voiceRecorder();
  const bool allowed = co_await recorder.hasPermission();
  if (!alive) co_return;
  if (!allowed) {
    // Without a word the button would just seem dead (a computer without
    // a microphone says no too).
    holdRecordController().recorderFailed();
    showNotice(texts().text(tx::msgMicPermissionDenied));
    co_return;
  }
  const qint64 startedAt = Clock::instance().monotonicMs();
  const bool started = co_await recorder.start(QStringLiteral("voice_"));
  if (!alive) co_return;
  if (!started) {
    holdRecordController().recorderFailed();
    showNotice(texts().text(tx::msgCouldNotStartRecording));
    co_return;
  }
  m_voiceStartedAt = startedAt;
  // The gesture may have ended while the recorder was starting; its stop is
  // already on its way and takes this take.
  if (holdRecordController().isRecording()) holdRecordController().attachAmplitudeStream(recorder.levelStream());
}

QCoro::Task<> HoldToRecordOwner::stopVoiceRecording(bool review) {
  const auto alive = m_alive.watch();
  VoiceNoteRecorder& recorder = voiceRecorder();
  const std::optional<QString> take = co_await recorder.stop();
  if (!alive) {
    if (take) QFile::remove(*take);
    co_return;
  }
  const std::optional<qint64> startedAt = std::exchange(m_voiceStartedAt, std::nullopt);
  if (!take || !QFileInfo(*take).isFile()) {
    showNotice(texts().text(tx::msgVoiceFileNotFound));
    co_return;
  }
  // Measured from this owner's own start, which the recorder's start lags.
  if (isVoiceRecordingTooShort(startedAt, Clock::instance().monotonicMs())) {
    QFile::remove(*take);
    showNotice(texts().text(tx::msgHoldToRecord));
    co_return;
  }
  if (!review) {
    sendVoiceNote(*take);
    co_return;
  }
  const VoiceNoteReviewOutcome outcome = co_await reviewVoiceNote(*take);
  if (!alive) {
    QFile::remove(*take);
    co_return;
  }
  switch (outcome) {
    case VoiceNoteReviewOutcome::send:
      sendVoiceNote(*take);
      break;
    case VoiceNoteReviewOutcome::reRecord:
      QFile::remove(*take);
      holdRecordController().startHandsFree();
      break;
    case VoiceNoteReviewOutcome::discard:
      QFile::remove(*take);
      showNotice(texts().text(tx::msgRecCancelled));
      break;
  }
}

QCoro::Task<> HoldToRecordOwner::cancelVoiceRecording() {
  const auto alive = m_alive.watch();
  co_await voiceRecorder().discard();
  if (!alive) co_return;
  m_voiceStartedAt.reset();
}

QCoro::Task<> HoldToRecordOwner::startVideoNoteRecording() {
  const auto alive = m_alive.watch();
  if (!m_video) m_video = makeVideoSession();
  RoundVideoNoteSession* session = m_video.get();
  const bool opened = co_await session->initialize();
  if (!alive) co_return;
  bool started = false;
  if (opened && m_video.get() == session) {
    const bool began = co_await session->start();
    if (!alive) co_return;
    started = began;
  }
  if (!started) {
    holdRecordController().recorderFailed();
    showNotice(texts().text(tx::msgCameraUnavailable));
    co_return;
  }
  holdRecordController().useSyntheticAmplitude();
  showVideoNoteOverlay(*session);
}

QCoro::Task<> HoldToRecordOwner::finishVideoNote() {
  const auto alive = m_alive.watch();
  if (!m_video) co_return;
  const std::optional<QString> take = co_await m_video->stop();
  if (!alive) {
    if (take) QFile::remove(*take);
    co_return;
  }
  hideVideoNoteOverlay();
  if (take) sendVideoNote(*take);
}

QCoro::Task<> HoldToRecordOwner::cancelVideoNote() {
  const auto alive = m_alive.watch();
  if (!m_video) co_return;
  co_await m_video->discard();
  if (!alive) co_return;
  hideVideoNoteOverlay();
}

void HoldToRecordOwner::disposeRecording() {
  if (m_controller) m_controller->dispose();
  // Each recorder deletes a take still running as it goes.
  m_voice.reset();
  m_video.reset();
  m_voiceStartedAt.reset();
}
