// One frame of typing on the Hugging Face search (16 ms): an answer of 25
// models read, and their cards built, laid out and painted.

#include "signed_in_world.h"

#include "core/runtime/service_owner.h"
#include "features/local_ai/data/hf_model_search.h"
#include "features/settings/presentation/screens/hf_model_search_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QByteArray twentyFiveModels() {
  QJsonArray list;
  for (int i = 0; i < 25; ++i)
    list.append(QJsonObject{{"id", QStringLiteral("publisher-%1/model-name-%1-it-litert-preview").arg(i)},
                            {"downloads", 2'500'000 / (i + 1)},
                            {"likes", 999 - i},
                            {"pipeline_tag", i % 3 ? "text-generation" : ""},
                            {"tags", QJsonArray{"litert", "gemma", "conversational"}}});
  return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

void BM_HfResults25(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  const QByteArray body = twentyFiveModels();
  // As on the page: the cards in a scrolling column under the search field.
  QScrollArea page;
  page.setWidgetResizable(true);
  page.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setSpacing(8);
  page.setWidget(content);
  page.resize(480, 720);
  page.show();
  QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
  int cards = 0;
  QElapsedTimer t;
  for (auto _ : state) {
    // The page lets the previous cards go after the frame.
    state.PauseTiming();
    while (QLayoutItem* item = column->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    state.ResumeTiming();
    t.start();
    const QList<localai::HfSearchResult> results = localai::HfSearchResult::listFrom(body);
    const qint64 parsed = t.nsecsElapsed();
    for (const localai::HfSearchResult& r : results) column->addWidget(new HfResultCard(r, false, [] {}));
    const qint64 built = t.nsecsElapsed();
    // Cards added to a shown column show themselves on a queued call, and the
    // scroll area sizes its column on the layout request, both before the frame paints.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    column->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const qint64 laid = t.nsecsElapsed();
    QPainter p(&image);
    page.render(&p);
    if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
      fprintf(stderr, "parse %lld build %lld layout %lld paint %lld us\n", parsed / 1000, (built - parsed) / 1000,
              (laid - built) / 1000, (t.nsecsElapsed() - laid) / 1000);
    cards = column->count();
  }
  state.counters["cards"] = cards;
}
BENCHMARK(BM_HfResults25)->Unit(benchmark::kMillisecond);

}  // namespace
