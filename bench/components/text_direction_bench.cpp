// The direction of a 200-character input, as every keystroke of an
// auto-direction field resolves it: a Latin or Persian first letter decides
// at once; digits, punctuation and emoji before the first letter make the
// walk (and the table lookups) as long as the text.

#include "core/design_system/widgets/auto_direction_input.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

constexpr qsizetype kLength = 200;

QString repeatedTo(const QString& unit, qsizetype length) {
  QString s;
  while (s.size() < length) s += unit;
  s.truncate(length);
  return s;
}

void runDirection(benchmark::State& state, const QString& text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(resolveInputTextDirection(text, Qt::LeftToRight));
  }
}

void BM_DirectionLatin(benchmark::State& state) {
  runDirection(state, repeatedTo(QStringLiteral("Meet me at the station at ten. "), kLength));
}

void BM_DirectionPersian(benchmark::State& state) {
  runDirection(state, repeatedTo(QString::fromUtf8("سلام، فردا ساعت ده می‌بینمت. "), kLength));
}

// 199 neutral characters, then one Persian letter.
void BM_DirectionNeutralThenPersian(benchmark::State& state) {
  runDirection(state, repeatedTo(QStringLiteral("12:30, 4.5% - "), kLength - 1) + QString::fromUtf8("س"));
}

// Emoji (surrogate pairs, looked up in the tables) and no strong character at all.
void BM_DirectionNoStrongCharacter(benchmark::State& state) {
  runDirection(state, repeatedTo(QString::fromUtf8("😀 12 "), kLength));
}

}  // namespace

BENCHMARK(BM_DirectionLatin);
BENCHMARK(BM_DirectionPersian);
BENCHMARK(BM_DirectionNeutralThenPersian);
BENCHMARK(BM_DirectionNoStrongCharacter);
BENCHMARK_MAIN();
