// What asking the page AI costs before anything is sent: the walk over a
// page body of 1,000 widgets (most of them containers, fields, pictures and
// labels repeating what was already taken, so the walk goes to the end)
// within 5 ms, and the prompt with its full guide, 40 texts and six earlier
// turns within 1 ms.

#include "core/page_assist/page_ai_context.h"
#include "core/page_assist/page_help.h"
#include "core/runtime/service_owner.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// 1,000 widgets: rows of a container holding a label, a field, a picture, a
// button and a nested label; a stacked page behind the first one.
std::unique_ptr<QWidget> page1000() {
  auto page = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(page.get());
  int made = 1;
  const QStringList names = {QStringLiteral("Kitchen plug"), QStringLiteral("Living room lamp"),
                             QStringLiteral("Heater 3f2504e0-4f89-11d3-9a0c-0305e82c3301"), QStringLiteral("Porch light")};
  auto* stack = new QStackedWidget(page.get());
  column->addWidget(stack);
  ++made;
  QWidget* shown = new QWidget;
  QWidget* hidden = new QWidget;
  stack->addWidget(shown);
  stack->addWidget(hidden);
  made += 2;
  QPixmap picture(8, 8);
  picture.fill(Qt::gray);
  for (int row = 0; made < 1000; ++row) {
    QWidget* host = row % 5 == 4 ? hidden : shown;
    auto* line = new QWidget(host);
    auto* rowLayout = new QHBoxLayout(line);
    auto* name = new QLabel(names[row % names.size()], line);
    name->setToolTip(QStringLiteral("Opens the device"));
    auto* field = new QLineEdit(QStringLiteral("typed %1").arg(row), line);
    auto* image = new QLabel(line);
    image->setPixmap(picture);
    auto* button = new QPushButton(QStringLiteral("Turn off"), line);
    auto* inner = new QWidget(line);
    new QLabel(names[(row + 1) % names.size()], inner);
    rowLayout->addWidget(name);
    rowLayout->addWidget(field);
    rowLayout->addWidget(image);
    rowLayout->addWidget(button);
    rowLayout->addWidget(inner);
    made += 7;
  }
  return page;
}

void BM_HarvestPage1000(benchmark::State& state) {
  const std::unique_ptr<QWidget> page = page1000();
  page->findChild<QStackedWidget*>()->setCurrentIndex(0);
  state.counters["widgets"] = static_cast<double>(page->findChildren<QWidget*>().size() + 1);
  qsizetype taken = 0;
  for (auto _ : state) {
    const QStringList snippets = PageAiContextBuilder::harvest(page.get());
    taken = snippets.size();
    benchmark::DoNotOptimize(snippets);
  }
  state.counters["snippets"] = static_cast<double>(taken);
}
BENCHMARK(BM_HarvestPage1000)->Unit(benchmark::kMillisecond);

void BM_BuildPrompt(benchmark::State& state) {
  PageAiContext facts{QStringLiteral("/dashboard/devices"), QStringLiteral("Devices"), QStringLiteral("Halvix"),
                      QStringLiteral("Acme Ltd"), {}};
  for (int i = 0; i < 40; ++i) facts.snippets << QStringLiteral("Device number %1 in the living room, switched on").arg(i);
  QString controls;
  QString tasks;
  for (int i = 0; i < 8; ++i) controls += QStringLiteral("Control %1 — what it does on this page, in a sentence\n").arg(i);
  for (int i = 0; i < 5; ++i) tasks += QStringLiteral("Task %1 — open it, then press the button\n").arg(i);
  const PageHelp guide = PageHelp::fromStrings(QStringLiteral("Every device you own, with its state."), controls, tasks);
  QList<PageAiTurn> earlier;
  for (int i = 0; i < 8; ++i) earlier.append({i % 2 == 0, QStringLiteral("Turn %1 ").arg(i) + QString(300, u'x')});
  const QString question = QStringLiteral("How do I rename the kitchen plug and put it in a room? ").repeated(20);
  for (auto _ : state) {
    const QString prompt = PageAiContextBuilder::buildPrompt(facts, guide, earlier, QStringLiteral("English"),
                                                             QStringLiteral("en"), question);
    benchmark::DoNotOptimize(prompt);
  }
}
BENCHMARK(BM_BuildPrompt)->Unit(benchmark::kMillisecond);

}  // namespace
