// The messaging rules at the sizes a thread meets: a first screen parses
// about 20 bodies in one 16 ms frame, and a reconnect's sync merges and
// de-duplicates thousands of cached rows.

#include "core/runtime/service_owner.h"
#include "features/messages/data/chat_search.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/message_text_markup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace {

QString plain500() {
  QString text;
  while (text.size() < 500) text += QStringLiteral("an ordinary sentence of a message with some words in it. ");
  // Nine copies of the 57-character sentence make 513 characters, cut here to 500.
  return text.left(500);
}

QString marked500() {
  QString text;
  while (text.size() < 500)
    text += QStringLiteral("*bold* and _italic_ with `code`, ||hidden|| ~gone~ see www.example.org or mail a@b.io @ann ");
  // Six copies of 91 characters make 546, so the cut falls 45 characters into the last one, right
  // after the opening ~ of ~gone~: the text ends on a marker with no partner.
  return text.left(500);
}

// Openers that never close, each searching its full window: the parser's worst case.
QString adversarial20k() {
  QString text;
  while (text.size() < 20000) text += QStringLiteral("*a _b ~c ||d `e ");
  // The pattern is 16 characters long, so 1,250 copies fill 20,000 exactly and the cut removes
  // nothing.
  return text.left(20000);
}

// The same n gives an equal row, which is how the benchmarks below make repeats; each step of n is
// one second newer.
QVariantMap row(int n) {
  return {{"messageId", QStringLiteral("s-%1").arg(n)},
          {"localId", QStringLiteral("local-%1").arg(n)},
          {"from", n % 2 ? "me" : "peer"},
          {"to", n % 2 ? "peer" : "me"},
          {"body", QStringLiteral("message number %1 with a few words").arg(n)},
          {"timestamp", qint64(1767000000000) + n * 1000},
          {"sendStatus", "sent"}};
}

// Runs from the first number up to, but not including, from + count, oldest first: rows(4750, 500)
// ends at 5249.
QVariantList rows(int from, int count) {
  QVariantList out;
  for (int i = from; i < from + count; ++i) out << row(i);
  return out;
}

void BM_ParsePlain500(benchmark::State& state) {
  const QString body = plain500();
  for (auto _ : state) benchmark::DoNotOptimize(parseMessageText(body));
}

void BM_ParseMarked500(benchmark::State& state) {
  const QString body = marked500();
  for (auto _ : state) benchmark::DoNotOptimize(parseMessageText(body));
}

void BM_ParseAdversarial20k(benchmark::State& state) {
  const QString body = adversarial20k();
  for (auto _ : state) benchmark::DoNotOptimize(parseMessageText(body));
}

void BM_MergeRows(benchmark::State& state) {
  // These are numbers 0 to 4999 and the fresh rows 4750 to 5249, so 250 ids stand in both lists
  // and 5,250 are distinct.
  const QVariantList cached = rows(0, 5000);
  // 500 fresh rows, half of them updates of cached ones.
  const QVariantList fresh = rows(4750, 500);
  for (auto _ : state) benchmark::DoNotOptimize(dmMergeNewestFirst(cached, fresh));
}

void BM_DedupRows(benchmark::State& state) {
  // The list grows to 6,215 entries: 5,000 rows, 500 copies tied to their row by localId alone,
  // and 715 full repeats. Numbers divisible by 70 occur three times.
  QVariantList cached = rows(0, 5000);
  // Optimistic copies and repeats, as a cache read after a crash holds them.
  for (int i = 0; i < 5000; i += 10) cached << QVariantMap{{"localId", QStringLiteral("local-%1").arg(i)}, {"body", "x"}};
  for (int i = 0; i < 5000; i += 7) cached << row(i);
  for (auto _ : state) benchmark::DoNotOptimize(dmDedupCachedMessages(cached));
}

void BM_Search20k(benchmark::State& state) {
  QVariantList candidates;
  for (int i = 0; i < 20000; ++i) {
    QVariantMap r = row(i);
    // Puts the word into 400 of the 20,000 rows, with a capital where the query has none, so a hit
    // depends on ignoring case.
    if (i % 50 == 0) r["body"] = QStringLiteral("the Needle sits in message %1, see www.example.org").arg(i);
    candidates << r;
  }
  const auto name = [](const QString& id) { return "Name " + id; };
  for (auto _ : state)
    benchmark::DoNotOptimize(chatSearchBuildHits(ChatSearchFilter::all, candidates, "me", name, "needle",
                                                 ChatSearchSender::anyone));
}

BENCHMARK(BM_ParsePlain500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseMarked500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAdversarial20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DedupRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search20k)->Unit(benchmark::kMillisecond);

}  // namespace
