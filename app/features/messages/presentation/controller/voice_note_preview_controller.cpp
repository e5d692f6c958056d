/*
 * Mirrors a media player's signals into plain fields and tells listeners after each change.
 * Commands go to the player, while the playing flag mostly comes back through its state signal, so
 * playPause decides from what the player last reported. `m_loaded` and `m_completed` separate a
 * fresh or finished note from a paused one. Once shutdown has run the player is gone, and the
 * disposed flag keeps the commands from reaching it.
 */
#include "features/messages/presentation/controller/voice_note_preview_controller.h"

#include "platform/media_player.h"

#include <QUrl>

#include <exception>

// The connections are kept so shutdown can cut them before the player goes; the lambdas hold the
// raw player pointer and rely on that order.
AudioVoiceNotePreviewController::AudioVoiceNotePreviewController(QString path, QObject* parent)
    : VoiceNotePreviewController(parent), m_path(std::move(path)), m_player(MediaPlayer::create()) {
  MediaPlayer* player = m_player.get();
  m_subscriptions.push_back(connect(player, &MediaPlayer::durationChanged, this, [this, player] {
    m_duration = player->duration();
    notify();
  }));
  m_subscriptions.push_back(connect(player, &MediaPlayer::positionChanged, this, [this, player] {
    m_position = player->position();
    notify();
  }));
  m_subscriptions.push_back(connect(player, &MediaPlayer::stateChanged, this, [this, player] {
    m_playing = player->state() == MediaPlayer::State::playing;
    notify();
  }));
  // The position is set to the full length so a finished note shows as complete even if the last
  // position report fell short. `m_completed` makes the next play begin at zero.
  m_subscriptions.push_back(connect(player, &MediaPlayer::finished, this, [this] {
    m_playing = false;
    m_completed = true;
    m_position = m_duration;
    notify();
  }));
}

AudioVoiceNotePreviewController::~AudioVoiceNotePreviewController() { shutdown(); }

void AudioVoiceNotePreviewController::notify() {
  if (!m_disposed) notifyListeners();
}

void AudioVoiceNotePreviewController::playPause() {
  if (m_disposed) return;
  if (m_playing) {
    m_player->pause();
    return;
  }
  // Fresh or finished: rewind before playing. The flags are set before the player is called.
  if (!m_loaded || m_completed) {
    m_loaded = true;
    m_completed = false;
    m_position = Millis(0);
    m_player->seek(Millis(0));
    m_player->play(QUrl::fromLocalFile(m_path));
    return;
  }
  // The same source again carries on where the pause left it.
  m_player->play(QUrl::fromLocalFile(m_path));
}

void AudioVoiceNotePreviewController::seek(Millis position) {
  if (m_disposed) return;
  // Published before the player confirms, so listeners see the new position without waiting for
  // its report.
  m_position = position;
  notify();
  m_player->seek(position);
}

void AudioVoiceNotePreviewController::reset() {
  if (m_disposed) return;
  try {
    m_player->pause();
    m_player->seek(Millis(0));
  } catch (const std::exception&) {
    // Stopping is best effort: the review goes on from the fresh state either way.
  }
  m_playing = false;
  m_completed = false;
  // Makes the next playPause take the path that rewinds, rather than resume.
  m_loaded = false;
  m_position = Millis(0);
  notify();
}

// A second call returns immediately, so the destructor can follow an explicit shutdown. Listeners
// are disconnected before the pause, otherwise its state change would still be delivered.
void AudioVoiceNotePreviewController::shutdown() {
  if (m_disposed) return;
  m_disposed = true;
  for (const QMetaObject::Connection& subscription : m_subscriptions) disconnect(subscription);
  m_subscriptions.clear();
  try {
    if (m_player->state() == MediaPlayer::State::playing) m_player->pause();
  } catch (const std::exception&) {
    // Closing always completes; a player that will not stop is let go below.
  }
  m_player.reset();
}
