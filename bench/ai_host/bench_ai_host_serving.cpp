// What stands next to an agent's or a speech program's own start: a chat of
// 200 turns with the knowledge text built into the agent's command line and
// checked against the platform's argument limits (limit 5 ms), and a text
// of 20 words spoken by the real espeak-ng into the base64 WAV answer
// (limit 300 ms, well within a spoken reply's pause).

#include "features/ai_host/serving/agent_command.h"
#include "features/ai_host/serving/host_program.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Times two steps of serving an answer, each on input made before the clock starts. The chat goes
// through AgentCommand as a prompt and then a fitted command, with no program started. The speech
// benchmark writes its text to a file, waits for a real espeak-ng process, and reads the audio
// file back into a JSON answer, so its figure includes process start and disk work.
QJsonObject longChat(int turns) {
  QString knowledge;
  for (int i = 0; i < 60; ++i) knowledge += QStringLiteral("A line of what this system knows about the home's devices, number %1.\n").arg(i);
  QJsonArray messages{QJsonObject{{"role", "system"}, {"content", knowledge}}};
  for (int i = 0; i < turns; ++i)
    messages.append(QJsonObject{{"role", i % 2 ? "assistant" : "user"},
                                {"content", QStringLiteral("Turn %1: a sentence or two of an ordinary chat about the plugs.").arg(i)}});
  // With 200 turns the last one (i = 199) is the assistant's, so this question keeps the roles
  // alternating and the array holds 202 messages. An odd count would put two user messages side by
  // side.
  messages.append(QJsonObject{{"role", "user"}, {"content", "And the living room?"}});
  return QJsonObject{{"messages", messages}};
}

}  // namespace

static void BM_AgentPromptBuild(benchmark::State& state) {
  const QJsonObject chat = longChat(int(state.range(0)));
  const ArgumentLimits limits = ArgumentLimits::platform();
  for (auto _ : state) {
    // The prompt is made anew in each round, so its cost counts together with the fitting; only
    // the chat and the limits are reused.
    const auto fitted = AgentCommand::fitted(QStringLiteral("claude-cli"), AgentCommand::promptOf(chat),
                                             QStringLiteral("/tmp/x/answer.txt"), limits);
    benchmark::DoNotOptimize(fitted);
  }
}
BENCHMARK(BM_AgentPromptBuild)->Arg(200)->Unit(benchmark::kMillisecond);

static void BM_EspeakAnswer(benchmark::State& state) {
  const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
  if (espeak.isEmpty()) {
    state.SkipWithError("espeak-ng is not installed");
    return;
  }
  QStringList words;
  for (int i = 0; i < state.range(0); ++i) words << QStringLiteral("word");
  const QByteArray text = words.join(u' ').toUtf8();
  for (auto _ : state) {
    // Each round gets its own folder, so a WAV left by an earlier round can't pass for this one's.
    // It is declared before both files and so removed after they close.
    QTemporaryDir work;
    QFile input(work.filePath(QStringLiteral("text.txt")));
    input.open(QIODevice::WriteOnly);
    input.write(text);
    // Closing flushes the buffered text to disk before espeak-ng opens the file by name.
    input.close();
    const QString wav = work.filePath(QStringLiteral("out.wav"));
    HostProgramCall call{espeak, {QStringLiteral("-s"), QStringLiteral("150"), QStringLiteral("-w"), wav,
                                  QStringLiteral("-f"), input.fileName()}, work.path(), Millis(60000)};
    const auto run = runTask(HostProgram::run(call), Millis(60000));
    QFile audio(wav);
    if (!run || !run->succeeded() || !audio.open(QIODevice::ReadOnly)) {
      state.SkipWithError("espeak-ng did not speak");
      return;
    }
    const QByteArray answer = QJsonDocument(QJsonObject{{"audioB64", QString::fromLatin1(audio.readAll().toBase64())},
                                                        {"format", "wav"}, {"engine", "espeak-ng"}})
                                  .toJson(QJsonDocument::Compact);
    benchmark::DoNotOptimize(answer);
  }
}
// The child's work doesn't count as this thread's CPU time, which the library would otherwise use
// to choose the number of rounds, so the count is fixed.
BENCHMARK(BM_EspeakAnswer)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(10);
