// The AI chat's reply blocks, offscreen: colouring 100,000 characters of
// code in one pass (well inside a 16 ms frame: 10 ms); a 20 KB reply with
// five code blocks and a table cut, formatted and laid out at 720 px (two
// frames at the streaming pace: 30 ms); and one streamed piece added to
// that reply and laid out again (one frame: 16 ms).

#include "core/design_system/halvix_context.h"
#include "core/runtime/service_owner.h"
#include "core/widgets/ai/ai_chat_markdown.h"
#include "core/widgets/ai/ai_chat_syntax_highlighter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

namespace {

QString codeOf(int size) {
  const QString unit = QStringLiteral(
      "function lampScene(room, level = 0x1F) {\n"
      "  // dim the lamps one by one\n"
      "  for (let i = 0; i < room.lamps.length; i++) {\n"
      "    const lamp = room.lamps[i]; /* by index */\n"
      "    if (lamp.on && level > 3.5) lamp.set(\"level\", level * 0.8, 'fade');\n"
      "  }\n"
      "  return `done ${room.name}`;\n"
      "}\n");
  QString out;
  while (out.size() < size) out += unit;
  return out.left(size);
}

// About 20 KB of Markdown: headings, paragraphs, a list, a table and five code blocks.
QString replyOf(int size) {
  QString out = QStringLiteral("# Evening scene\n\nThe scene runs in three steps.\n\n"
                               "| Device | Room | At |\n|---|---|---|\n| Lamp | Living | 21:00 |\n| Heater | Bath | 21:30 |\n"
                               "| Blinds | Bedroom | 22:00 |\n\n");
  int blocks = 0;
  int n = 0;
  while (out.size() < size) {
    if (n % 4 == 3 && blocks < 5) {
      out += QStringLiteral("```js\n") + codeOf(1200) + QStringLiteral("```\n\n");
      ++blocks;
    } else if (n % 4 == 1) {
      out += QStringLiteral("## Step %1\n\n- the **lamp** in room %1\n- the heater at `21 °C`\n\n").arg(n);
    } else {
      out += QStringLiteral("Paragraph %1 explains how the *evening scene* switches the devices one by one, "
                            "and what [the guide](https://example.test/guide) says about it. ")
                 .arg(n)
                 .repeated(3) +
             QStringLiteral("\n\n");
    }
    ++n;
  }
  return out;
}

void BM_Spans100K(benchmark::State& state) {
  const QString code = codeOf(100000);
  const HalvixColors colors = hv();
  for (auto _ : state) benchmark::DoNotOptimize(AiChatSyntaxHighlighter::spans(code, colors));
}
BENCHMARK(BM_Spans100K)->Unit(benchmark::kMillisecond);

void BM_RenderReply(benchmark::State& state) {
  const QString reply = replyOf(20000);
  for (auto _ : state) {
    AiChatMarkdown view(reply);
    benchmark::DoNotOptimize(view.heightForWidth(720));
  }
}
BENCHMARK(BM_RenderReply)->Unit(benchmark::kMillisecond);

void BM_StreamDelta(benchmark::State& state) {
  QString reply = replyOf(20000);
  AiChatMarkdown view(reply);
  (void)view.heightForWidth(720);
  for (auto _ : state) {
    reply += QStringLiteral("word ");
    view.setText(reply);
    benchmark::DoNotOptimize(view.heightForWidth(720));
  }
}
BENCHMARK(BM_StreamDelta)->Unit(benchmark::kMillisecond);

}  // namespace
