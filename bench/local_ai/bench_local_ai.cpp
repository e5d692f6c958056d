// A local model's reply of 1 MB cleaned of tool-call JSON and internal
// addresses, and its tool calls found (each within 50 ms); the answer
// "nothing local" with the three engine ports closed (50 ms); and the
// first tool request of a 1.5b model over a server of 60 tools, whose body
// must stay within 32 KiB.

#include "core/config/app_paths.h"
#include "core/local_ai/mcp/tool_json_sanitizer.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_host/services/local_tool_loop.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace {

// Times the text and request work around a local model, with no model running. benchReply makes a
// long reply that is cleaned in one benchmark and searched for tool calls in another. The engine
// search runs against closed ports through a real event loop, and the last benchmark builds a
// request body and reports its size. main sets up the application object, ports and storage that
// the benchmarks run on.
QString benchReply(qsizetype size) {
  // Each chunk holds both forms of a tool call, a bare object with "arguments" and a fenced one
  // with "args", next to plain text such as "v2.1".
  const QString chunk = QStringLiteral(
      "Sure, I switched it. {\"name\":\"toggle_socket\",\"arguments\":{\"socketId\":\"s1\",\"on\":true}} "
      "The hub at http://127.0.0.1:8081/mcp said ok (GET /api/v1/devices). ```json\n{\"name\":\"list_my_devices\","
      "\"args\":{}}\n``` Needs API v2.1 and later.\n\n\n");
  QString out;
  // The loop can overshoot by almost one chunk, and the extra room spares a reallocation. The cut
  // to size may then fall inside a tool call, so the reply can end in broken JSON.
  out.reserve(size + chunk.size());
  while (out.size() < size) out += chunk;
  return out.left(size);
}

void BM_SanitizeReply1MB(benchmark::State& state) {
  const QString reply = benchReply(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(ToolJsonSanitizer::sanitize(reply));
}
BENCHMARK(BM_SanitizeReply1MB)->Unit(benchmark::kMillisecond);

void BM_ExtractToolCalls1MB(benchmark::State& state) {
  const QString reply = benchReply(1 << 20);
  // Both names used in benchReply are listed, so its complete calls name known tools.
  const QSet<QString> known{"toggle_socket", "list_my_devices"};
  for (auto _ : state) benchmark::DoNotOptimize(LocalToolLoop::extractTextToolCalls(reply, known));
}
BENCHMARK(BM_ExtractToolCalls1MB)->Unit(benchmark::kMillisecond);

quint16 benchClosedPort() {
  QTcpServer probe;
  // Port 0 lets the system pick a free port. The probe closes when the function returns, which
  // leaves a number with no listener of its own behind it.
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

void BM_NoEngineFallback(benchmark::State& state) {
  LocalToolLoopOptions o;
  // Drops any engines the options start with; one that really runs on this machine would answer
  // and spoil the "nothing local" case.
  o.engines.clear();
  for (const char* id : {"ollama", "lmstudio", "vllm"}) {
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(benchClosedPort());
    o.engines.append(LocalChatEngine{QString::fromLatin1(id), QUrl(base + "/v1/models"), QUrl(base + "/v1/chat/completions")});
  }
  o.inventoryKeys = []() -> QCoro::Task<QStringList> { co_return QStringList{}; };
  LocalToolLoop loop(o);
  for (auto _ : state) {
    bool done = false;
    QEventLoop events;
    // The coroutine reaches its variables through this lambda's captures, so the lambda must live
    // until the task is done; both stay in scope past exec().
    auto run = [&]() -> QCoro::Task<> {
      const std::optional<QString> none;
      const QList<LocalModelCandidate> found = co_await loop.candidateLlms(none);
      benchmark::DoNotOptimize(found);
      done = true;
      events.quit();
    };
    auto task = run();
    // If the task finished without suspending, quit() came before the loop began and has no effect
    // on it, so exec() would then never return.
    if (!done) events.exec();
  }
}
BENCHMARK(BM_NoEngineFallback)->Unit(benchmark::kMillisecond);

void BM_FirstToolRequest60Tools(benchmark::State& state) {
  QList<McpToolDef> tools;
  for (int i = 0; i < 60; ++i) {
    const QJsonObject schema{{"type", "object"},
                             {"properties", QJsonObject{{"deviceId", QJsonObject{{"type", "string"}, {"description", "The device to act on."}}},
                                                        {"value", QJsonObject{{"type", "string"}, {"description", "What to set it to."}}}}},
                             {"required", QJsonArray{"deviceId"}}};
    // The description is repeated three times to make each tool heavy, so the body's size depends
    // on how many tools are let through.
    tools.append(McpToolDef{QStringLiteral("home_tool_%1").arg(i),
                            QStringLiteral("Does home task number %1 on one of the user's devices, such as a plug, "
                                           "a heater, a camera or a hub, and reports what happened.").arg(i).repeated(3),
                            schema, std::nullopt});
  }
  // The one tool that fits the prompt comes last, as number 61, so a choice that just took the
  // first few would miss it.
  tools.append(McpToolDef{"toggle_socket", "Switches a socket on or off.", {}, std::nullopt});
  const QString prompt = QStringLiteral("turn off the kitchen plug");
  const QString model = QStringLiteral("qwen2.5:1.5b");
  qint64 bytes = 0;
  for (auto _ : state) {
    OrderedJson schemas = OrderedJson::array();
    // Only the tools picked under the model's cap become schemas, while the persona text below is
    // made from the full list.
    for (const McpToolDef& t : LocalToolLoop::relevantTools(tools, prompt, {}, LocalToolLoop::capFor(model)))
      schemas.push_back(LocalToolLoop::toolSchema(t));
    OrderedJson messages = OrderedJson::array();
    messages.push_back({{"role", "system"}, {"content", LocalToolLoop::toolsPersona(tools).toStdString()}});
    messages.push_back({{"role", "user"}, {"content", prompt.toStdString()}});
    OrderedJson body = OrderedJson::object();
    body["model"] = model.toStdString();
    body["messages"] = messages;
    body["tools"] = schemas;
    body["stream"] = false;
    bytes = OrderedJsonIo::toBytes(body).size();
  }
  // The size is reported, not enforced: a body over the limit still ends as a normal run, so this
  // counter has to be read.
  state.counters["body_bytes"] = double(bytes);
}
BENCHMARK(BM_FirstToolRequest60Tools)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Comes first because the event loop and the sockets in the benchmarks need an application
  // object.
  QCoreApplication app(argc, argv);
  FeaturePorts::provide();
  benchmark::Initialize(&argc, argv);
  {
    // Declared before root, so the directory is removed only after the AppRoot is gone. The block
    // ends both while app still exists.
    QTemporaryDir dir;
    auto root = std::make_unique<AppRoot>();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
