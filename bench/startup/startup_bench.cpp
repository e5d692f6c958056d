// Process start to shown frame, with an empty profile each time: the program
// to its first frame and to its sign-in screen (also in a profile it has run
// in once before, signed out, as a returning user starts it), and beside it
// two yardsticks,
// a bare Qt 6 window and the text floor (a window of the same size with the
// sign-in form's title, fields and button in the program's fonts). Every
// round starts each of them once, so a change in the machine's load falls on
// all alike. The run ends with the medians of wall time, resident memory and
// threads at that frame, and the program's ratios to the text floor; pin it to
// one core (taskset -c 2) for a figure that does not depend on the machine's
// other work.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Start {
  const char* name;
  QString program;
  const char* exitVariable;  // what makes it leave after the frame measured
  const char* exitValue;
  bool startedBefore = false;  // in a profile the program has run in once, not a fresh one
};

// The profile of the later starts: the program has run in it once, signed
// out (its first run has nothing to wipe and its logos are kept).
const QTemporaryDir& usedProfile() {
  static const QTemporaryDir home;
  return home;
}

struct Figures {
  std::vector<double> ms, rssMib, threads;
};

std::map<QString, Figures>& figures() {
  static std::map<QString, Figures> all;
  return all;
}

const std::vector<Start>& starts() {
  static const std::vector<Start> all = {
      {"bare window", QStringLiteral(HALVIX_BARE_WINDOW), "HALVIX_EXIT_AFTER_FIRST_FRAME", "1"},
      {"text floor", QStringLiteral(HALVIX_TEXT_FLOOR), "HALVIX_EXIT_AFTER_FIRST_FRAME", "1"},
      {"halvix first frame", QDir(QStringLiteral(HALVIX_BIN_DIR)).filePath("halvix"), "HALVIX_EXIT_AFTER_FIRST_FRAME",
       "1"},
      {"halvix sign-in screen", QDir(QStringLiteral(HALVIX_BIN_DIR)).filePath("halvix"),
       "HALVIX_EXIT_AFTER_ROUTE_FRAME", "/login"},
      {"halvix sign-in, 2nd run", QDir(QStringLiteral(HALVIX_BIN_DIR)).filePath("halvix"),
       "HALVIX_EXIT_AFTER_ROUTE_FRAME", "/login", true},
  };
  return all;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// One start to its frame; false when it did not get there.
bool startOnce(const Start& s, bool record = true) {
  QTemporaryDir fresh;
  const QTemporaryDir& home = s.startedBefore ? usedProfile() : fresh;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("XDG_CACHE_HOME", home.filePath("cache"));
  if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("HALVIX_EXIT_AFTER_FIRST_FRAME");
  env.remove("HALVIX_EXIT_AFTER_ROUTE_FRAME");
  env.insert(s.exitVariable, s.exitValue);
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer took;
  took.start();
  p.start(s.program, {});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return false;
  const double ms = took.nsecsElapsed() / 1e6;
  static const QRegularExpression line(QStringLiteral("start-figures rss_kib=(\\d+) threads=(\\d+)"));
  const auto m = line.match(QString::fromUtf8(p.readAllStandardOutput()));
  if (!m.hasMatch()) return false;
  if (!record) return true;
  auto& f = figures()[QString::fromLatin1(s.name)];
  f.ms.push_back(ms);
  f.rssMib.push_back(m.captured(1).toDouble() / 1024);
  f.threads.push_back(m.captured(2).toDouble());
  return true;
}

// One round: every program once, in turn.
void BM_StartupRound(benchmark::State& state) {
  // The used profile's first run, which no figure counts.
  for (const Start& s : starts()) {
    if (s.startedBefore && !startOnce(s, false)) {
      state.SkipWithError("no first run in the used profile");
      return;
    }
  }
  for (auto _ : state) {
    for (const Start& s : starts()) {
      if (!startOnce(s)) {
        state.SkipWithError((QStringLiteral("no frame from ") + QString::fromLatin1(s.name)).toUtf8().constData());
        return;
      }
    }
  }
}

void printSummary() {
  std::printf("\n%-22s %10s %12s %8s\n", "medians", "frame ms", "resident MiB", "threads");
  for (const Start& s : starts()) {
    const auto& f = figures()[QString::fromLatin1(s.name)];
    if (f.ms.empty()) return;
    std::printf("%-22s %10.1f %12.1f %8.0f\n", s.name, median(f.ms), median(f.rssMib), median(f.threads));
  }
  const auto& floor = figures()[QStringLiteral("text floor")];
  const auto& bare = figures()[QStringLiteral("bare window")];
  std::printf("text floor against the bare window: time %.2fx, memory %.2fx\n", median(floor.ms) / median(bare.ms),
              median(floor.rssMib) / median(bare.rssMib));
  for (const char* name : {"halvix first frame", "halvix sign-in screen", "halvix sign-in, 2nd run"}) {
    const auto& f = figures()[QString::fromLatin1(name)];
    std::printf("%s against the text floor: time %.2fx, memory %.2fx, threads %.0f against %.0f\n", name,
                median(f.ms) / median(floor.ms), median(f.rssMib) / median(floor.rssMib), median(f.threads),
                median(floor.threads));
  }
}

}  // namespace

BENCHMARK(BM_StartupRound)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printSummary();
  return 0;
}
