/*
 * Adapts a speech-to-text service to the WakeSpeech interface, limited to on-device recognition
 * and primed with the wake phrases. listen() hands the final text to the caller's listener and
 * completes m_heard, which stop() waits on so that the last words are not cut off. Code that
 * resumes after a wait, and the text callback, test the alive token before they use members.
 */
#include "features/voice_ai/wake/wake_speech_stt.h"

#include "features/voice_ai/speech/voice_stt_service.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QObject>

#include <chrono>

namespace {

// How long stop waits for the recogniser's last words.
constexpr Millis kLastWords{std::chrono::milliseconds(1500)};

class SttWakeSpeech final : public WakeSpeech {
public:
  explicit SttWakeSpeech(std::unique_ptr<VoiceSttService> stt)
      : m_stt(stt ? std::move(stt) : std::make_unique<VoiceSttService>()) {
    // Always-on audio never leaves this computer.
    m_stt->keepOnThisComputer();
    m_stt->setKeyphrases(WakeWordMatcher::spottedPhrases());
  }

  QCoro::Task<bool> ensureReady() override {
    co_return co_await m_stt->ensureReady([](const QString&) {});
  }

  QCoro::Task<> listen(FinalListener onFinal) override {
    m_final = std::move(onFinal);
    // A fresh completer for each listen, so that stop() does not return at once on the result of
    // an earlier one.
    m_heard = Completer<bool>();
    const auto alive = m_alive.watch();
    VoiceSttService::TextListener final = [this, alive](const QString& text) {
      if (!alive) return;
      // Cleared before the listener runs, so a stop() called from it takes the short path and does
      // not wait for words already delivered.
      m_listening = false;
      if (m_final) m_final(text);
      m_heard.complete(true);
    };
    // Left empty: only final text is passed on.
    const VoiceSttService::TextListener partial;
    co_await m_stt->listen(final, partial);
    if (alive) m_listening = true;
  }

  QCoro::Task<> stop() override {
    if (!m_listening) {
      m_stt->stop();
      co_return;
    }
    // The recogniser's final words of what it heard arrive after the input ends.
    m_stt->finish();
    const auto alive = m_alive.watch();
    // Whichever comes first ends the wait: the final text completes it with true, the 1500 ms
    // timer with false. The value is ignored, as both lead to the same stop.
    Completer<bool> heard = m_heard;
    QObject context;
    ClockTimer limit = Clock::instance().startTimer(kLastWords, false, &context, [heard]() mutable { heard.complete(false); });
    (void)co_await heard.future();
    if (!alive) co_return;
    m_listening = false;
    m_stt->stop();
  }

private:
  std::unique_ptr<VoiceSttService> m_stt;
  FinalListener m_final;
  Completer<bool> m_heard;
  bool m_listening = false;
  AliveToken m_alive;
};

}  // namespace

std::unique_ptr<WakeSpeech> createWakeSpeech(std::unique_ptr<VoiceSttService> stt) {
  return std::make_unique<SttWakeSpeech>(std::move(stt));
}
