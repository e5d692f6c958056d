/*
 * Runs the replaceable apply function with the playback context until one attempt succeeds.
 * ensureConfigured starts the attempt and shares its Completer through the process-wide state;
 * audioRunAttempt records the outcome there and wakes the waiters.
 */
#include "core/shared/services/audio_session_config.h"

#include "core/runtime/async.h"
#include "core/shared/services/shared_services_process_state.h"

#include <optional>
#include <stdexcept>

namespace {
QCoro::Task<> audioApplyUnsupported(AudioContext) {
  throw std::runtime_error("no global audio context on this platform");
  // Never reached, but it makes this a coroutine, so the exception appears when the task is
  // awaited and not at the call.
  co_return;
}

}  // namespace

struct AudioSessionState {
  AudioSessionConfig::ApplyContext apply{audioApplyUnsupported};
  bool applied = false;
  // The running attempt; every caller awaits the same completion.
  std::optional<Completer<bool>> inFlight;
};

namespace {

AudioSessionState& audioSessionState() { return SharedServicesProcessState::instance().audioSession.get(); }

QCoro::Task<> audioRunAttempt(Completer<bool> done) {
  bool ok = false;
  try {
    // A copy, so setApplyContext may replace the stored function while this one is still running.
    const AudioSessionConfig::ApplyContext apply = audioSessionState().apply;
    co_await apply(AudioSessionConfig::playbackContext());
    ok = true;
  } catch (...) {
    // The caller gets false; where there is no global audio context this is the normal case.
  }
  auto& state = audioSessionState();
  if (ok) state.applied = true;
  // Cleared before completing, so a waiter that calls again after a failure starts a new attempt.
  state.inFlight.reset();
  done.complete(ok);
}
}  // namespace

void AudioSessionConfig::setApplyContext(ApplyContext apply) {
  audioSessionState().apply = apply ? std::move(apply) : ApplyContext(audioApplyUnsupported);
}

const AudioContext& AudioSessionConfig::playbackContext() {
  static const AudioContext context = [] {
    AudioContext c;
    c.apple.category = QStringLiteral("playback");
    c.apple.options = {QStringLiteral("mixWithOthers")};
    c.android.speakerphone = false;
    c.android.audioMode = QStringLiteral("normal");
    c.android.stayAwake = false;
    c.android.contentType = QStringLiteral("music");
    c.android.usage = QStringLiteral("media");
    c.android.audioFocus = QStringLiteral("gain");
    return c;
  }();
  return context;
}

bool AudioSessionConfig::isApplied() { return audioSessionState().applied; }

QCoro::Task<> AudioSessionConfig::ensureConfigured() {
  auto& state = audioSessionState();
  if (state.applied) co_return;
  if (state.inFlight) {
    // Copied because the attempt resets the optional while this caller waits.
    const Completer<bool> shared = *state.inFlight;
    (void)co_await shared.future();
    co_return;
  }
  const Completer<bool> done;
  // Must be set before the attempt starts: one that ends at once resets it, and setting it
  // afterwards would leave a finished attempt here.
  state.inFlight = done;
  // An attempt that ends at once has completed `done` before the await.
  fireAndForget(audioRunAttempt(done), QStringLiteral("audio_session.apply"));
  (void)co_await done.future();
}
