// The request matcher runs before every chat send, so it must stay far below
// a keypress's echo (0.2 ms per request); classifying a server's 200 tools
// must fit in an eighth of a frame (2 ms).

#include "core/voice_assist/sensitive_actions.h"
#include "core/voice_assist/voice_command_matcher.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <vector>

namespace {

// A mix of what users type: commands, chat that matches nothing, Persian.
const QStringList& requests() {
  static const QStringList list = {
      QStringLiteral("turn off chat notifications"),
      QStringLiteral("open messages"),
      QStringLiteral("Could you tell me what the weather will be like in the mountains this weekend?"),
      QString::fromUtf8("دستگاه\u200cها رو نشون بده"),
      QString::fromUtf8("لطفا یه خلاصه از جلسه دیروز برام بنویس"),
      QStringLiteral("switch to dark mode please"),
      QStringLiteral("Turn off the kitchen light"),
      QStringLiteral("Write me a short poem about autumn leaves and coffee, in the style of a haiku."),
  };
  return list;
}

void BM_MatchVoiceCommand(benchmark::State& state) {
  const QStringList& list = requests();
  qsizetype i = 0;
  for (auto _ : state) {
    const QString& text = list.at(i++ % list.size());
    benchmark::DoNotOptimize(matchVoiceCommand(text, true, true));
    benchmark::DoNotOptimize(matchDeviceCommand(text));
  }
}
BENCHMARK(BM_MatchVoiceCommand)->Unit(benchmark::kMicrosecond);

void BM_ClassifyMcpTools200(benchmark::State& state) {
  static const char* const stems[] = {"get_weather", "sendMessage", "list_calls", "unlock_front_door", "open_garage",
                                      "deleteScene", "read_sensor", "start_video_call", "set_alarm", "topUpWallet"};
  std::vector<McpToolDef> tools;
  for (int i = 0; i < 200; ++i) {
    McpToolDef tool;
    tool.name = QString::fromLatin1(stems[i % 10]) + QStringLiteral("_%1").arg(i);
    if (i % 3 == 0) tool.readOnlyHint = true;
    tools.push_back(tool);
  }
  for (auto _ : state) {
    int confirmed = 0;
    for (const McpToolDef& tool : tools) confirmed += mcpToolNeedsConfirmation(tool, false) ? 1 : 0;
    benchmark::DoNotOptimize(confirmed);
  }
}
BENCHMARK(BM_ClassifyMcpTools200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
