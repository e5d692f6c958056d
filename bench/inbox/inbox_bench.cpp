// The inbox list with 1,000 loaded notifications: one scroll step painted
// (a frame, 16 ms) and a read mark applied to the rows and its row
// repainted (5 ms, so a tap answers at once); and all rows laid out again.

#include "core/runtime/service_owner.h"
#include "features/notifications/data/inbox_models.h"
#include "features/notifications/presentation/widgets/notification_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

namespace {

QList<InboxNotification> thousandNotifications() {
  static const char* categories[] = {"devices", "calls", "messages", "people", "tasks", "billing", "security", "system"};
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QList<InboxNotification> items;
  for (int i = 0; i < 1000; ++i) {
    InboxNotification n;
    n.id = QStringLiteral("n-%1").arg(i);
    n.title = QStringLiteral("Notification number %1 from the hall sensor").arg(i);
    n.message = i % 4 == 0 ? QString()
                           : QStringLiteral("Something happened at the front door and the camera kept a clip of it, "
                                            "which you can open from here. Entry %1.").arg(i);
    n.category = QString::fromLatin1(categories[i % 8]);
    n.at = now.addSecs(-97 * i).toLocalTime();
    n.count = i % 9 == 0 ? 4 : 1;
    n.isRead = i % 3 != 0;
    items.append(n);
  }
  return items;
}

struct InboxBenchView {
  NotificationListView view;
  QImage canvas;
  InboxBenchView() {
    view.resize(520, 860);
    view.inboxModel()->setItems(thousandNotifications());
    view.show();
    canvas = QImage(view.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    view.render(&p);  // the first paint lays the rows out
  }
};

void BM_InboxScrollStep(benchmark::State& state) {
  InboxBenchView bench;
  QScrollBar* bar = bench.view.verticalScrollBar();
  const int step = bar->singleStep() * 3;  // one wheel notch
  for (auto _ : state) {
    int next = bar->value() + step;
    if (next > bar->maximum()) next = 0;
    bar->setValue(next);
    QPainter p(&bench.canvas);
    bench.view.render(&p);
    benchmark::DoNotOptimize(bench.canvas.bits());
  }
}

void BM_InboxMarkRead(benchmark::State& state) {
  InboxBenchView bench;
  bench.view.verticalScrollBar()->setValue(bench.view.verticalScrollBar()->maximum() / 2);
  const QModelIndex shown = bench.view.indexAt(QPoint(40, 200));
  const int row = shown.isValid() ? shown.row() : 500;
  for (auto _ : state) {
    // As the controller applies it: a new list with the one row replaced.
    QList<InboxNotification> items = bench.view.inboxModel()->items();
    for (InboxNotification& n : items)
      if (n.id == items[row].id) n = n.copyWith(!n.isRead);
    bench.view.inboxModel()->setItems(items);
    const QRect area = bench.view.visualRect(bench.view.inboxModel()->index(row));
    QPainter p(&bench.canvas);
    bench.view.viewport()->render(&p, area.topLeft(), QRegion(area));
    benchmark::DoNotOptimize(bench.canvas.bits());
  }
}

}  // namespace

// The rows laid out again, as a resize or a new page does it, and painted.
void BM_InboxRelayout(benchmark::State& state) {
  InboxBenchView bench;
  int width = 520;
  for (auto _ : state) {
    width = width == 520 ? 521 : 520;
    bench.view.resize(width, 860);
    bench.view.doItemsLayout();
    QPainter p(&bench.canvas);
    bench.view.render(&p);
    benchmark::DoNotOptimize(bench.canvas.bits());
  }
}

BENCHMARK(BM_InboxScrollStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InboxMarkRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InboxRelayout)->Unit(benchmark::kMillisecond);
