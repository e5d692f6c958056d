// The phone lines page's budget for a ring: one event replacing a line, the
// list brought up to date and the page painted at 1280 × 720, within half a
// frame (8 ms), so a ring shows at once.

#include "signed_in_world.h"

#include "support/run_task.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/company_access.h"
#include "features/phone_lines/presentation/controller/phone_lines_controller.h"
#include "features/phone_lines/presentation/screens/phone_lines_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QTest>

#include <memory>

namespace {

// Lines that change only when the bench says so.
class BenchLines final : public PhoneLineGateway {
public:
  explicit BenchLines(bool simulated) : m_simulated(simulated) {
    for (int i = 0; i < 2; ++i)
      m_lines.append(PhoneLine(QStringLiteral("sim-line-%1").arg(i), i == 0 ? QStringLiteral("Front desk") : QStringLiteral("Line 2"),
                               QStringLiteral("Simulated USB telephony adapter")));
  }
  // The instance built with false answers with an empty list, so the two lines the bench waits for
  // can only come from the simulated one.
  QCoro::Task<QList<PhoneLine>> listLines() override {
    QList<PhoneLine> lines = m_simulated ? m_lines : QList<PhoneLine>();
    co_return lines;
  }
  QCoro::Task<> dial(QString, QString) override { co_return; }
  QCoro::Task<> answer(QString) override { co_return; }
  QCoro::Task<> hangup(QString) override { co_return; }
  PhoneLineEventStream& events() override { return m_events; }
  QCoro::Task<> dispose() override {
    m_events.close();
    co_return;
  }
  bool isSimulated() const override { return m_simulated; }

  const QList<PhoneLine>& lines() const { return m_lines; }

private:
  bool m_simulated;
  QList<PhoneLine> m_lines;
  PhoneLineEventStream m_events;
};

// The pending layout is applied first, so its cost falls inside the call. The image is declared
// before the painter and so outlives it, as Qt requires of a paint device.
void paint(QWidget& page) {
  if (QLayout* l = page.layout()) l->activate();
  QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  page.render(&p);
}

void BM_PhoneLineEventRepaint(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  world.backend.on("GET", "/orgs",
                   FakeReply::json(QJsonObject{{"success", true},
                                               {"data", QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Acme"}}}}}));
  (void)runTask(CompanyAccess::refresh());
  auto simulatedOwned = std::make_unique<BenchLines>(true);
  // Taken before the move below empties the unique_ptr. The controller owns the gateway from then
  // on, so this pointer holds only as long as the controller keeps it.
  BenchLines* simulated = simulatedOwned.get();
  auto* controller = new PhoneLinesController(std::make_unique<BenchLines>(false), std::move(simulatedOwned));
  PhoneLinesScreen page(controller);
  // The page deletes the controller as its child. Being declared after the world, the page and its
  // controller go before the world does.
  controller->setParent(&page);
  page.resize(1280, 720);
  page.show();
  (void)runTask(controller->load());
  paint(page);
  // Without this check an empty or failed page would be timed as if it showed the lines.
  if (page.shownState() != QLatin1String("lines") || controller->lines().size() != 2) {
    state.SkipWithError("the page does not show the two lines");
    return;
  }

  const PhoneLine idle = simulated->lines().first();
  // Only the state and the remote number differ from the idle line, so the event concerns a line
  // already on the page.
  const PhoneLine ringing = idle.copyWith({.state = PhoneLineState::ringing, .remoteNumber = "+44 20 7946 0123"});
  bool ring = true;
  // Iterations alternate: the first rings, the second ends the call with the idle line, the third
  // rings again. Each event thus changes what the line shows, and the reported time is the mean of
  // both directions.
  for (auto _ : state) {
    const PhoneLineEvent event{ring ? PhoneLineEventType::ringing : PhoneLineEventType::callEnded, ring ? ringing : idle,
                               std::nullopt};
    simulated->events().add(event);
    // The replaced controls go as the event loop would let them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    paint(page);
    ring = !ring;
  }
}
BENCHMARK(BM_PhoneLineEventRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
