/*
 * Runs a coroutine loop that opens one listening window after another and searches each transcript
 * for the wake word. Start, resume and mute changes all go through applyMute, which arms or
 * disarms; arm starts the loop and disarm ends the window the loop waits on. Loop and callbacks
 * share that window through a shared_ptr, so a late speech result still finds valid memory. After
 * a co_await the code checks `alive` before it touches members again.
 */
#include "core/voice_assist/wake/app_wake_word_listener.h"

#include "core/voice_assist/wake/wake_word_mute.h"

#include <QDebug>

#include <exception>
#include <optional>
#include <utility>

namespace {

bool isMuted() { return WakeWordMute::muted().value(); }

}  // namespace

// One listening window: its transcript, and whether it is over.
struct AppWakeWordListener::Window {
  Completer<std::optional<QString>> pending;  // none: timed out or disarmed
  // Set once the window has timed out: `pending` is already completed then, so the final text goes
  // to `fromStop`.
  bool stopping = false;
  bool over = false;
  std::optional<QString> fromStop;
};

AppWakeWordListener::AppWakeWordListener(std::unique_ptr<WakeSpeech> speech) : m_speech(std::move(speech)) {}

AppWakeWordListener::~AppWakeWordListener() {
  // A window under way ends with the listener: its loop, waiting on the
  // window, returns now instead of waiting for ever on what is gone.
  m_armed = false;
  if (const std::shared_ptr<Window> window = std::exchange(m_window, {})) {
    window->over = true;
    window->pending.complete(std::optional<QString>());
  }
}

QCoro::Task<> AppWakeWordListener::start() {
  if (m_started) co_return;
  // Set before the first co_await, so a second start() during the load returns at once.
  m_started = true;
  const auto alive = m_alive.watch();
  (void)co_await WakeWordMute::load();
  if (!alive) co_return;
  // Connected only after the load, so the value it reads arms once, through the call below.
  connect(&WakeWordMute::muted(), &ChangeNotifier::changed, this,
          [this] { fireAndForget(applyMute(), QStringLiteral("wake.mute")); });
  co_await applyMute();
}

QCoro::Task<> AppWakeWordListener::resume() {
  if (!m_started) co_return;
  co_await applyMute();
}

QCoro::Task<> AppWakeWordListener::applyMute() {
  if (!m_started) co_return;
  if (isMuted())
    co_await disarm();
  else
    co_await arm();
}

QCoro::Task<> AppWakeWordListener::arm() {
  if (m_armed || m_arming) co_return;
  // Covers the awaits before m_armed is set; without it two overlapping calls could each start a
  // loop.
  m_arming = true;
  const auto alive = m_alive.watch();
  if (m_lastWakeMs) {
    const qint64 since = Clock::instance().monotonicMs() - *m_lastWakeMs;
    // A wake at 10000 ms and a resume at 11200 ms give since = 1200, so this waits the remaining
    // 1800 ms.
    if (since < kCooldown.count()) co_await delay(Millis(kCooldown.count() - since));
    if (!alive) co_return;
    if (isMuted()) {
      m_arming = false;
      co_return;
    }
  }
  bool ready = false;
  try {
    ready = co_await m_speech->ensureReady();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[AppWakeWordListener] getting ready failed:" << e.what();
  }
  if (!alive) co_return;
  m_arming = false;
  // Muted while getting ready: stay down.
  if (!ready || m_armed || isMuted()) co_return;
  m_armed = true;
  fireAndForget(listenLoop(), QStringLiteral("wake.listen"));
}

QCoro::Task<> AppWakeWordListener::disarm() {
  m_armed = false;
  // The window under way ends now, so a later arm never meets a second loop.
  if (const std::shared_ptr<Window> window = std::exchange(m_window, {})) {
    // An old loop may resume after a new arm has set m_armed again; this flag still tells it to
    // quit.
    window->over = true;
    window->pending.complete(std::optional<QString>());
  }
  co_await m_speech->stop();
}

QCoro::Task<> AppWakeWordListener::listenLoop() {
  const auto alive = m_alive.watch();
  while (m_armed) {
    if (isMuted()) co_return;
    auto window = std::make_shared<Window>();
    m_window = window;
    WakeSpeech::FinalListener onFinal = [window](const QString& text) {
      if (window->over) return;
      if (window->stopping) window->fromStop = text;
      else window->pending.complete(std::optional<QString>(text));
    };
    ++m_windows;
    try {
      co_await m_speech->listen(onFinal);
    } catch (const std::exception& e) {
      qDebug().noquote() << "[AppWakeWordListener] listen failed:" << e.what();
      if (alive) m_armed = false;
      co_return;
    }
    if (!alive) co_return;
    ClockTimer timeout = Clock::instance().startTimer(kWindow, false, this, [window] {
      window->pending.complete(std::optional<QString>());
    });
    const std::optional<QString> heard = co_await window->pending.future();
    if (!alive) co_return;
    timeout.cancel();
    if (!m_armed || window->over) co_return;
    QString transcript;
    if (heard) {
      transcript = *heard;
    } else {
      // Must precede stop(), which may deliver the final text before it completes.
      window->stopping = true;
      co_await m_speech->stop();
      if (!alive) co_return;
      transcript = window->fromStop.value_or(QString());
    }
    window->over = true;
    if (m_window == window) m_window.reset();
    if (!m_armed || isMuted()) co_return;
    if (transcript.trimmed().isEmpty()) {
      // Keeps an engine that returns empty results at once from spinning the loop.
      co_await delay(kPauseAfterEmpty);
      if (!alive) co_return;
      continue;
    }
    const std::optional<WakeWordMatch> match = m_matcher.match(transcript);
    if (!match) continue;
    // Taken before disarm, so the cooldown counts from the match and not from the end of stop().
    m_lastWakeMs = Clock::instance().monotonicMs();
    // Awaited before the signal, so subscribers run with listening already stopped.
    co_await disarm();
    if (!alive) co_return;
    Q_EMIT wakes(*match);
    co_return;
  }
}
