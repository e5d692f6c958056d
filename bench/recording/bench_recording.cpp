// One frame of a locked voice note, as the UI thread runs it 60 times a
// second: the controller's 16 ms tick (machine, synthetic level, envelope,
// notification) and then painting the record bar with its waveform and the
// floating record circle with halo and capsule, offscreen at 420 × 300.
// It should stay well under 2 ms, an eighth of the frame.

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "features/messages/presentation/controller/hold_to_record_controller.h"
#include "features/messages/presentation/widgets/hold_to_record_button.h"
#include "features/messages/presentation/widgets/hold_to_record_overlay.h"
#include "features/messages/presentation/widgets/record_composer_bar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <memory>
#include <vector>

namespace {

// Time that moves a frame at a time, firing the timers that fall due.
class FrameClock final : public Clock {
public:
  QDateTime nowUtc() const override { return QDateTime::fromMSecsSinceEpoch(1767000000000 + m_now, Qt::UTC); }
  qint64 monotonicMs() const override { return m_now; }
  QCoro::Task<> sleep(Millis) override { co_return; }
  ClockTimer startTimer(Millis interval, bool repeat, QObject* context, std::function<void()> callback) override {
    auto entry = std::make_shared<Entry>(Entry{m_now + interval.count(), interval.count(), repeat, context, std::move(callback), true});
    m_entries.push_back(entry);
    return ClockTimer([entry] { entry->live = false; });
  }
  void advance(qint64 ms) {
    m_now += ms;
    const auto due = m_entries;
    for (const auto& e : due) {
      if (!e->live || !e->context || e->deadline > m_now) continue;
      if (e->repeat)
        e->deadline += std::max<qint64>(1, e->interval);
      else
        e->live = false;
      e->callback();
    }
    std::erase_if(m_entries, [](const auto& e) { return !e->live; });
  }

private:
  struct Entry {
    qint64 deadline;
    qint64 interval;
    bool repeat;
    QPointer<QObject> context;
    std::function<void()> callback;
    bool live;
  };
  qint64 m_now = 1'000'000;
  std::vector<std::shared_ptr<Entry>> m_entries;
};

void BM_RecordFrame(benchmark::State& state) {
  FrameClock clock;
  Clock::setInstance(&clock);
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  HalvixMotion::setReduced(true);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark),
                 HalvixThemeMode::dark);
  std::unique_ptr<HoldToRecordController> controller;
  controller = std::make_unique<HoldToRecordController>([&](HoldToRecordAction a) {
    if (a == HoldToRecordAction::startRecorder) controller->useSyntheticAmplitude();
  });
  {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* row = new QHBoxLayout(&window);
    auto* bar = new RecordComposerBar(*controller, &window);
    row->addWidget(bar, 1);
    auto* button = new HoldToRecordButton(*controller, &window);
    row->addWidget(button);
    window.resize(420, 300);
    window.show();
    QCoreApplication::processEvents();
    // A held take, so the circle, halo and capsule all draw.
    const QPoint centre = button->mapToGlobal(QPoint(22, 42));
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(22, 42), QPointF(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &down);
    for (int i = 0; i < 60; ++i) clock.advance(16);
    QImage barImage(bar->size(), QImage::Format_ARGB32_Premultiplied);
    QImage overlayImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
      clock.advance(16);
      barImage.fill(Qt::transparent);
      bar->render(&barImage);
      overlayImage.fill(Qt::transparent);
      if (button->overlay()) button->overlay()->render(&overlayImage);
      benchmark::DoNotOptimize(barImage.constBits());
    }
    state.counters["recording"] = controller->isRecording() ? 1 : 0;
    state.counters["overlay"] = button->overlay() ? 1 : 0;
  }
  controller.reset();
  Clock::setInstance(nullptr);
}
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
