// The AI calls screen from the history's answer to its first frame: 50
// calls read, split into live and past, laid out and painted at 1280 × 720,
// within 150 ms (inside a user's wait); and a stored transcript of 200
// lines laid out and its first screen painted, as the detail sheet scrolls
// it, within 16 ms (one frame).

#include "core/runtime/service_owner.h"
#include "core/voice_assist/ai_calls_api.h"
#include "features/ai_calls/presentation/screens/ai_calls_screen.h"
#include "features/ai_calls/presentation/widgets/ai_call_views.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>

#include <memory>

namespace {

QByteArray historyAnswer() {
  QJsonArray calls;
  const char* states[] = {"ai_speaking", "ended", "ended", "ringing", "ended"};
  const char* reasons[] = {"objective_met", "voicemail", "callee_hungup", "no_answer", "credit_exhausted"};
  for (int i = 0; i < 50; ++i) {
    QJsonObject call{{"id", QStringLiteral("call-%1").arg(i)},
                     {"transport", i % 3 ? "server" : "pstn"},
                     {"calleeLabel", QStringLiteral("Callee number %1").arg(i)},
                     {"state", states[i % 5]},
                     {"endReason", reasons[i % 5]},
                     {"seconds", 30 + i},
                     {"creditsCharged", 1000 + i},
                     {"startedAt", "2026-03-06T14:05:00Z"},
                     {"objective", QJsonObject{{"reason", "Run through this afternoon's calendar"}}}};
    if (i % 7 == 0) call.insert("undelivered", QJsonArray{"the new time", "the address"});
    if (i % 11 == 0) call.insert("blockedReason", "no_credits");
    calls.append(call);
  }
  return QJsonDocument(QJsonObject{{"calls", calls}}).toJson(QJsonDocument::Compact);
}

void BM_AiCallsFirstPaint50(benchmark::State& state) {
  const QByteArray answer = historyAnswer();
  AiCallsPage::Actions actions;
  for (auto _ : state) {
    QList<AiCall> live;
    QList<AiCall> history;
    for (const QJsonValue& v : QJsonDocument::fromJson(answer).object().value("calls").toArray()) {
      const AiCall call = AiCall::read(v.toObject());
      (call.isLive() ? live : history).append(call);
    }
    AiCallsPage page(actions);
    page.resize(1280, 720);
    page.setCalls(live, history, false);
    page.show();
    QCoreApplication::sendPostedEvents();
    QImage frame = page.grab().toImage();
    benchmark::DoNotOptimize(frame.bits());
    page.hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_AiCallsFirstPaint50)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Answers the one transcript at once.
class TranscriptGateway final : public AiCallsGateway {
public:
  AiCallTranscript record;
  QCoro::Task<AiCallConfirmation> confirm(QString, QString, QString, AiCallObjective, AiCallTransport) override {
    co_return AiCallConfirmation();
  }
  QCoro::Task<AiCallResult> place(QString, QString, QString, QString, QString, AiCallObjective, AiCallTransport, QString) override {
    co_return AiCallResult();
  }
  QCoro::Task<std::optional<QList<AiCall>>> history(int) override { co_return std::nullopt; }
  QCoro::Task<AiCallTranscript> transcript(QString) override {
    AiCallTranscript out = record;
    co_return out;
  }
  QCoro::Task<bool> deleteTranscript(QString) override { co_return false; }
  QCoro::Task<AiCallResult> joinGroup(QString, QString) override { co_return AiCallResult(); }
  QCoro::Task<AiGroupRemoval> leaveGroup(QString) override { co_return AiGroupRemoval(); }
};

void BM_TranscriptPane200(benchmark::State& state) {
  auto gateway = std::make_shared<TranscriptGateway>();
  gateway->record.availability = TranscriptAvailability::available;
  for (int i = 0; i < 200; ++i)
    gateway->record.lines.append(TranscriptRecordLine{QStringLiteral("Line %1 of what was said on this call, long enough to wrap once.").arg(i),
                                                      i % 2 == 0, i % 9 == 0 ? std::optional<bool>(false) : std::nullopt});
  AiCall call;
  call.id = QStringLiteral("c1");
  call.calleeLabel = QStringLiteral("Dentist reception");
  call.transcript = TranscriptAvailability::available;
  for (auto _ : state) {
    // As the detail sheet holds it: in a scrolling view of one screen's height.
    QScrollArea view;
    view.setWidgetResizable(true);
    view.setWidget(new AiCallTranscriptPane(call, gateway));
    view.resize(600, 720);
    view.show();
    QImage frame = view.grab().toImage();
    benchmark::DoNotOptimize(frame.bits());
    view.hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_TranscriptPane200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
