// What the phone field does on every keystroke: lay the typed text out and
// judge it. One iteration types a whole number, one digit at a time.

#include "core/phone/phone_number.h"

#include <benchmark/benchmark.h>

namespace {

void typeNumber(benchmark::State& state, const char* iso, const char* number) {
  const PhoneCountry& country = HalvixPhone::defaultCountry(QString::fromLatin1(iso));
  const QString digits = QString::fromLatin1(number);
  for (auto _ : state) {
    QString shown;
    for (qsizetype i = 0; i < digits.size(); ++i) {
      shown = HalvixPhone::formatAsYouType(country, shown + digits[i]);
      benchmark::DoNotOptimize(HalvixPhone::validate(country, shown, true));
    }
    benchmark::DoNotOptimize(shown);
  }
  state.counters["keystroke"] =
      benchmark::Counter(double(state.iterations() * digits.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(typeNumber, GB, "GB", "07400123456");
BENCHMARK_CAPTURE(typeNumber, US, "US", "2015550123");
BENCHMARK_CAPTURE(typeNumber, DE, "DE", "015123456789");
BENCHMARK_CAPTURE(typeNumber, AF, "AF", "0701234567");

BENCHMARK_MAIN();
