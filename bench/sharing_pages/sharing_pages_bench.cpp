// One keystroke of the share page's search over 2,000 connections with the
// list painted again (limit 16 ms), the share page with 2,000 connections
// and four tiles painted after the list's answer (limit 200 ms), and the
// invitation result with the QR code of a 300-character link rendered and
// painted (limit 16 ms).

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/sharing/presentation/controller/share_to_user_controller.h"
#include "features/sharing/presentation/screens/share_to_user_screen.h"
#include "features/sharing/presentation/sheets/create_invite_sheet.h"
#include "features/sharing/presentation/widgets/share_to_user_parts.h"
#include "features/sharing/services/shared_intent_service.h"
#include "core/theme/app_theme.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "../cameras/bench_wait.h"
#include "../common/warm_connections.h"
#include "../common/window_paint.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

bool sharePagesSpin(const std::function<bool()>& done, int limitMs = 20000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer look;
  look.setInterval(1);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  look.start();
  loop.exec();
  return done();
}

// "u1" signed in with `n` connected people.
struct SharePagesBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  bool ready = false;

  explicit SharePagesBenchWorld(int n) {
    settings = std::make_unique<ScopedBackendSettings>(backend, QJsonObject{});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    static const char* firsts[] = {"Ada", "Bahram", "Chen", "Dana", "Elif", "Farid", "Gita", "Hugo", "Ines", "Jun"};
    static const char* lasts[] = {"Stone", "Rahimi", "Li", "Okafor", "Yilmaz", "Haddad", "Moradi", "Berg", "Costa", "Sato"};
    QJsonArray people;
    for (int i = 0; i < n; ++i) {
      const QString id = QStringLiteral("p%1").arg(i);
      people.append(QJsonObject{
          {"connectionId", "c" + id},
          {"user", QJsonObject{{"userId", id},
                               {"firstName", QString::fromLatin1(firsts[i % 10])},
                               {"lastName", QStringLiteral("%1 %2").arg(QString::fromLatin1(lasts[(i / 10) % 10])).arg(i)},
                               {"accountName", QStringLiteral("user%1").arg(i)},
                               {"email", QStringLiteral("person%1@example.com").arg(i)}}}});
    }
    backend.on("GET", "/connections/list", FakeReply::json(QJsonObject{{"success", true}, {"data", people}}));
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    ready = runTask(AuthStorage::save(save), Millis(10000)).value_or(false);
  }

  // Four shared files: two pictures, a document and a video.
  SharedPayload fourFiles() {
    const QString root = SharedIntentService::instance().shareRoot();
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xcc));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    const auto write = [&](const QString& name, const QByteArray& bytes) {
      const QString path = QDir(root).filePath(name);
      QFile f(path);
      if (f.open(QIODevice::WriteOnly)) f.write(bytes);
      return path;
    };
    SharedPayload payload;
    const struct {
      const char* name;
      const char* mime;
      bool picture;
    } files[] = {{"a.jpg", "image/jpeg", true}, {"b.jpg", "image/jpeg", true}, {"c.pdf", "application/pdf", false},
                 {"d.mp4", "video/mp4", false}};
    for (const auto& f : files) {
      SharedItem item;
      item.path = write(QString::fromLatin1(f.name), f.picture ? jpeg : QByteArray("data"));
      item.mimeType = QString::fromLatin1(f.mime);
      item.name = QString::fromLatin1(f.name);
      payload.items.append(item);
    }
    return payload;
  }
};

void BM_ShareSearchKeystroke(benchmark::State& state) {
  SharePagesBenchWorld world(static_cast<int>(state.range(0)));
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  SharedItem text;
  text.text = QStringLiteral("look at this");
  auto page = std::make_unique<ShareToUserScreen>(SharedPayload{{text}});
  page->resize(520, 900);
  page->show();
  if (!sharePagesSpin([&] { return !page->controller()->loading() && page->controller()->users().size() == state.range(0); })) {
    state.SkipWithError("the people did not load");
    return;
  }
  QCoreApplication::processEvents();
  // Typing "ba" then taking it back: each step is one keystroke.
  const QStringList steps{QStringLiteral("b"), QStringLiteral("ba"), QStringLiteral("b"), QString()};
  int step = 0;
  for (auto _ : state) {
    page->controller()->setQuery(steps.at(step++ % steps.size()));
    QCoreApplication::processEvents();  // the queued rebuild
    benchmark::DoNotOptimize(page->peopleList()->viewport()->grab());
  }
}
BENCHMARK(BM_ShareSearchKeystroke)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ShareToFirstPaint(benchmark::State& state) {
  SharePagesBenchWorld world(static_cast<int>(state.range(0)));
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  const SharedPayload payload = world.fourFiles();
  // A signed-in program has its connections to the backend open, and the
  // look it starts in: its style sheet is on every widget. The page opens in
  // the program's window: the route makes it, and the navigator puts it there.
  WarmConnections::open(world.backend);
  HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                        AppTheme::themeData(HalvixBrightness::dark), AppTheme::mode());
  QImage image(520, 900, QImage::Format_ARGB32_Premultiplied);
  QWidget window;
  window.resize(image.size());
  window.show();
  int rendered = 0;
  // From the page's creation: the read of the list over the loopback
  // backend, the tiles decoded, and the window's first frame of the people.
  const auto open = [&]() -> std::unique_ptr<ShareToUserScreen> {
    auto page = std::make_unique<ShareToUserScreen>(payload);
    WindowPaints paints(page.get());
    page->setParent(&window);
    page->resize(image.size());
    page->show();
    if (!BenchWait::until([&] { return !page->controller()->loading(); }, 20000)) return nullptr;
    if (!paints.finish(image, [&] { return page->peopleList()->viewport(); })) ++rendered;
    return page;
  };
  const auto close = [&](std::unique_ptr<ShareToUserScreen> page) {
    const bool ok = page->controller()->users().size() == state.range(0);
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok;
  };
  // Opened once before the clock: by the time the user shares, the program
  // has its fonts loaded and its style sheet read.
  if (std::unique_ptr<ShareToUserScreen> first = open(); !first || !close(std::move(first))) {
    state.SkipWithError("the page did not load");
    return;
  }
  rendered = 0;
  for (auto _ : state) {
    std::unique_ptr<ShareToUserScreen> page = open();
    state.PauseTiming();
    if (!page || !close(std::move(page))) {
      state.SkipWithError("the page did not load");
      return;
    }
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
  // The benchmarks after this one keep their own look.
  qApp->setStyleSheet(QString());
}
BENCHMARK(BM_ShareToFirstPaint)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_InviteResultPaint(benchmark::State& state) {
  SharePagesBenchWorld world(1);
  Invitation invitation;
  invitation.token = QStringLiteral("tok");
  invitation.link = QStringLiteral("https://halvix.test/invite/") + QString(300 - 27, QLatin1Char('x'));
  invitation.code = QStringLiteral("482913");
  invitation.channel = QStringLiteral("qr");
  invitation.proposedAccessLevel = QStringLiteral("control");
  invitation.expiresAt = QDateTime::currentDateTimeUtc().addDays(7);
  const QList<AccessDeviceRef> devices{{QStringLiteral("d1"), QStringLiteral("Front door"), QStringLiteral("control"), {}}};
  // The sheet in the program's window and look, as its route shows it.
  HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                        AppTheme::themeData(HalvixBrightness::dark), AppTheme::mode());
  QImage fallback(480, 800, QImage::Format_ARGB32_Premultiplied);
  QWidget window;
  window.resize(fallback.size());
  window.show();
  auto sheet = std::make_unique<CreateInviteSheet>(devices, std::function<void()>{});
  sheet->setParent(&window);
  sheet->resize(fallback.size());
  sheet->show();
  QCoreApplication::processEvents();
  // The result's QR code as it stands: the face it replaced is on its way out.
  const auto shownCode = [&]() -> QWidget* {
    for (QWidget* code : sheet->findChildren<QWidget*>(QStringLiteral("invite-qr")))
      if (code->isVisible()) return code;
    return nullptr;
  };
  int rendered = 0;
  for (auto _ : state) {
    // The answer shown and the window's frame of it, the QR code rendered.
    WindowPaints paints(sheet.get());
    sheet->showAnswer(invitation);
    if (!paints.finish(fallback, shownCode)) ++rendered;
    state.PauseTiming();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
  sheet.reset();
  // The benchmarks after this one keep their own look.
  qApp->setStyleSheet(QString());
}
BENCHMARK(BM_InviteResultPaint)->Unit(benchmark::kMillisecond);

}  // namespace
