// The AI chat room's transcript at 900 × 720, painted offscreen: from the
// send of an attachment turn to its first streamed piece painted, on the
// connection to the loopback backend the room's earlier requests left open,
// as the program keeps it (under what a person notices, 100 ms); one piece added to an 8,000-character Markdown answer
// and its bubble painted again (within half a 16 ms frame); and a
// 500-message room to its first frame (150 ms).

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/services/ai_chat/chat_message.h"
#include "core/services/ai_platform/ai_chat_stream.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_chat/presentation/widgets/ai_transcript_view.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

ChatMessage row(const QString& role, const QString& text) {
  ChatMessage m;
  m.role = role;
  m.text = text;
  return m;
}

// About `size` characters of Markdown: paragraphs, a list and a code block.
QString longAnswer(int size) {
  QString out;
  int n = 0;
  while (out.size() < size) {
    if (n % 5 == 4) out += QStringLiteral("```python\nlamp.on()\nprint('step %1')\n```\n\n").arg(n);
    else if (n % 5 == 2) out += QStringLiteral("- the **lamp** in room %1\n- the heater at 21 °C\n\n").arg(n);
    else out += QStringLiteral("Paragraph %1 explains how the *evening scene* switches the devices one by one. ").arg(n).repeated(2) + u'\n' + u'\n';
    ++n;
  }
  return out.left(size);
}

struct Transcript {
  AiTranscriptModel model;
  std::unique_ptr<AiTranscriptView> view;
  QImage target{900, 720, QImage::Format_ARGB32_Premultiplied};
  QList<ChatMessage> messages;

  Transcript() {
    AiTranscriptLook look;
    look.caption = [](const ChatMessage& m) { return m.role == u"user" ? QString() : QStringLiteral("via Halvix AI"); };
    view = std::make_unique<AiTranscriptView>(&model, look);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(900, 720);
    view->show();
  }
  void set(const QList<ChatMessage>& list) {
    messages = list;
    model.setMessages(messages, QStringLiteral("bench-room"));
  }
  void frame() {
    QCoreApplication::processEvents();
    view->render(&target);
  }
  // A piece added to the last row and that row painted, as a streamed reply does once a frame.
  void appendPiece(const QString& piece) {
    messages.last().text += piece;
    model.setMessages(messages, QStringLiteral("bench-room"));
    const int last = model.rowCount() - 1;
    Q_EMIT view->transcriptDelegate()->sizeHintChanged(model.index(last));
    const QRect rect = view->visualRect(model.index(last));
    QPainter painter(&target);
    view->viewport()->render(&painter, rect.topLeft(), QRegion(rect));
  }
};

struct StreamWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  StreamWorld() {
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    QList<FakePiece> pieces;
    for (int i = 0; i < 20; ++i) pieces.append(FakePiece{Millis(0), "data: {\"delta\":\"token \"}\n\n"});
    backend.on("POST", "/AiPlatform/chat/stream", FakeReply::stream(200, "text/event-stream", pieces));
    backend.on("GET", "/AiPlatform/usage/windows", FakeReply::json(QJsonObject{{"success", true}}));
  }

  // What the room asked the backend before the send: it leaves a connection
  // open for the stream, as in the program. The last stream's cancel cut its own.
  bool warmConnection() {
    QUrl url(AppEnv::apiBaseUrl());
    url.setPath(QStringLiteral("/AiPlatform/usage/windows"));
    HttpOutgoing outgoing;
    outgoing.url = url;
    const std::unique_ptr<PinnedHttpClient> client = CertPinning::createPinnedClient();
    const std::optional<HttpAnswer> answer = runTask(client->send(std::move(outgoing)), Millis(5000));
    return answer && answer->status == 200;
  }
};
StreamWorld* g_world = nullptr;

void BM_FirstTokenRendered(benchmark::State& state) {
  if (!g_world) {
    state.SkipWithError("no loopback backend");
    return;
  }
  Transcript t;
  for (auto _ : state) {
    state.PauseTiming();
    t.set({row("user", QStringLiteral("What is in this picture?")), row("assistant", QString())});
    t.frame();
    if (!g_world->warmConnection()) {
      state.SkipWithError("the backend did not answer");
      return;
    }
    state.ResumeTiming();
    AiChatStream stream(QStringLiteral("What is in this picture?"), {});
    bool painted = false;
    QObject context;
    stream.listen(&context, {[&](const AiPlatformStreamChunk& chunk) {
                               if (painted || chunk.delta.isEmpty()) return;
                               t.appendPiece(chunk.delta);
                               painted = true;
                             },
                             {},
                             {}});
    QElapsedTimer guard;
    guard.start();
    while (!painted && guard.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (!painted) state.SkipWithError("no first piece");
    stream.cancel();
  }
}
BENCHMARK(BM_FirstTokenRendered)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_StreamDeltaAt8000(benchmark::State& state) {
  Transcript t;
  t.set({row("user", QStringLiteral("Explain the evening scene")), row("assistant", longAnswer(8000))});
  t.frame();
  for (auto _ : state) t.appendPiece(QStringLiteral("word "));
}
BENCHMARK(BM_StreamDeltaAt8000)->Unit(benchmark::kMillisecond);

void BM_OpenRoom500(benchmark::State& state) {
  QList<ChatMessage> room;
  for (int i = 0; i < 250; ++i) {
    room.append(row("user", QStringLiteral("Question %1: is the lamp in room %1 on?").arg(i)));
    room.append(row("assistant", QStringLiteral("The **lamp** in room %1 is on. It has been on for %1 minutes.").arg(i)));
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<Transcript>();
    state.ResumeTiming();
    t->set(room);
    t->view->scrollToBottom();
    t->frame();
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenRoom500)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  FeaturePorts::provide();
  benchmark::Initialize(&argc, argv);
  {
    StreamWorld world;
    g_world = &world;
    benchmark::RunSpecifiedBenchmarks();
    g_world = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
