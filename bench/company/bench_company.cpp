// The company page (100 ms): a loaded controller handed to the page, the
// page put into a window of 1280 × 720 and its overview painted there; and
// the load's reading work (20 ms): six answers of a company with 500
// members and 500 call requests parsed and read through the records.

#include "signed_in_world.h"

#include "support/company_runtime_fake.h"
#include "support/run_task.h"

#include "../common/window_paint.h"

#include "core/runtime/service_owner.h"
#include "features/company/data/company_api.h"
#include "features/company/presentation/controller/company_controller.h"
#include "features/company/presentation/screens/company_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QTest>

namespace {

void BM_CompanyScreenFirstPaint(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  CompanyRuntimeFake fake(world.backend);
  fake.addCompany("c1", "Acme Smart Homes", "access-1", "enterprise");
  for (int i = 0; i < 12; ++i) fake.addMember("c1", QStringLiteral("person%1@example.com").arg(i), {"operator"});
  auto* controller = new CompanyController;
  (void)runTask(controller->load(), Millis(20000));
  // The page opens in a window that is already up, as the navigator puts
  // a route's page into its host, and the window paints it.
  QWidget window;
  window.resize(1280, 720);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  QImage fallback(window.size(), QImage::Format_ARGB32_Premultiplied);
  // Opens whose overview the window had not painted within a few turns, so the bench rendered it.
  int rendered = 0;
  // The clock stops at the painted page: taking it down is leaving it, not opening it.
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto page = std::make_unique<CompanyScreen>(controller, nullptr, false);
    WindowPaints paints(page.get());
    page->setParent(&window);
    page->setGeometry(window.rect());
    page->show();
    if (!paints.finish(fallback, [&] { return page->findChild<QWidget*>(QStringLiteral("company-tab-0")); })) ++rendered;
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    controller->setParent(nullptr);  // kept for the next round
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["members"] = double(controller->members().size());
  state.counters["rendered"] = rendered;
  delete controller;
}
BENCHMARK(BM_CompanyScreenFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

QByteArray companyAnswer(const QJsonValue& data) {
  return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

void BM_CompanyLoadParse(benchmark::State& state) {
  const int n = int(state.range(0));
  QJsonArray members, outbound, servers, lines;
  for (int i = 0; i < n; ++i) {
    members.append(QJsonObject{{"userId", QStringLiteral("member%1@example.com").arg(i)},
                               {"roles", QJsonArray{i % 4 == 0 ? "admin" : "viewer"}},
                               {"status", i % 7 == 0 ? "invited" : "active"},
                               {"invitedBy", "owner@example.com"}});
    outbound.append(QJsonObject{
        {"id", QStringLiteral("call-%1").arg(i)},
        {"title", "Renewal check-in"},
        {"intent", "Ask if the customer wants to renew their plan"},
        {"message", "Hi {name}, can we talk about your renewal?"},
        {"mode", "conversational"},
        {"fromConnectorId", "ln-1"},
        {"status", "completed"},
        {"createdAt", "2026-06-25T08:30:00Z"},
        {"targets", QJsonArray{QJsonObject{{"number", "+44 7700 900200"}, {"name", "Isla"}, {"data", "vip"}},
                               QJsonObject{{"number", "+44 7700 900201"}}}},
        {"results", QJsonArray{QJsonObject{{"number", "+44 7700 900200"}, {"state", "delivered"}}}}});
  }
  for (int i = 0; i < 10; ++i) {
    servers.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)}, {"label", "London"}, {"endpoint", "10.0.0.4:8093"},
                               {"capacity", "20"}, {"state", "Active"}});
    lines.append(QJsonObject{{"id", QStringLiteral("ln-%1").arg(i)}, {"label", "Desk"}, {"kind", "pstn-trunk"}});
  }
  const QByteArray me = companyAnswer(QJsonObject{
      {"tenant", QJsonObject{{"tenantId", "c1"}, {"displayName", "Acme"}, {"type", "company"}}},
      {"tier", "enterprise"},
      {"roles", QJsonArray{"owner"}}});
  const QByteArray plan = companyAnswer(QJsonObject{
      {"tier", "enterprise"},
      {"package", QJsonObject{{"priceMonthlyGBP", 99}, {"features", QJsonArray{"AI agents"}}, {"maxMembers", 25}}},
      {"usage", QJsonObject{{"used", 4200}, {"cap", 10000}}}});
  const QByteArray membersBody = companyAnswer(QJsonObject{{"members", members}});
  const QByteArray serversBody = companyAnswer(QJsonObject{{"servers", servers}});
  const QByteArray linesBody = companyAnswer(QJsonObject{{"landlines", lines}});
  const QByteArray outboundBody = companyAnswer(QJsonObject{{"outbound", outbound}});
  for (auto _ : state) {
    const CompanyMe m = CompanyMe::fromJson(ApiResponse::fromHttp(200, me).data.value_or(QJsonObject()));
    const CompanyPlan p = CompanyPlan::fromJson(ApiResponse::fromHttp(200, plan).data.value_or(QJsonObject()));
    QList<Member> readMembers;
    for (const QJsonObject& o : CompanyApi::list(ApiResponse::fromHttp(200, membersBody).data, {"members"})) {
      Member member = Member::fromJson(o);
      if (!member.userId.isEmpty() && member.status != MemberStatus::removed) readMembers.append(member);
    }
    QList<CompanyServer> readServers;
    for (const QJsonObject& o : CompanyApi::list(ApiResponse::fromHttp(200, serversBody).data, {"servers"}))
      readServers.append(CompanyServer::fromJson(o));
    QList<Landline> readLines;
    for (const QJsonObject& o : CompanyApi::list(ApiResponse::fromHttp(200, linesBody).data, {"landlines", "lines"}))
      readLines.append(Landline::fromJson(o));
    QList<OutboundRequest> readOutbound;
    for (const QJsonObject& o :
         CompanyApi::list(ApiResponse::fromHttp(200, outboundBody).data, {"outbound", "calls", "requests"}))
      readOutbound.append(OutboundRequest::fromJson(o));
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(readMembers);
    benchmark::DoNotOptimize(readServers);
    benchmark::DoNotOptimize(readLines);
    benchmark::DoNotOptimize(readOutbound);
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_CompanyLoadParse)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

// Servers and team
// The team tab (100 ms): 500 members applied and laid out at 1280 × 720;
// and one role change on that tab (16 ms): the optimistic change applied,
// laid out and the visible part painted, so a choice shows in the next frame.

#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/company/presentation/widgets/company_team_tab.h"

#include <QCoreApplication>

namespace {

struct TeamBenchWorld {
  // The signed-in user ("me") owns the company, so every other card is
  // editable.
  explicit TeamBenchWorld(int members)
      : fake(world.backend, [](const RecordedRequest&) { return QStringLiteral("me"); }) {
    useTidalTheme(HalvixThemeMode::light);
    fake.addCompany("c1", "Acme Smart Homes", "me", "enterprise");
    for (int i = 0; i < members - 1; ++i)
      fake.addMember("c1", QStringLiteral("person%1@example.com").arg(i), {i % 3 == 0 ? "viewer" : "operator"},
                     i % 7 == 0 ? "invited" : "active");
    (void)runTask(controller.load(), Millis(20000));
  }
  SignedInWorld world;
  CompanyRuntimeFake fake;
  CompanyController controller;
};

void teamBenchLayOut(QWidget* tab) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (QLayout* l : tab->findChildren<QLayout*>()) l->activate();
}

void BM_TeamTabApply(benchmark::State& state) {
  TeamBenchWorld bench(int(state.range(0)));
  for (auto _ : state) {
    auto tab = std::make_unique<CompanyTeamTab>(&bench.controller);
    tab->resize(1280, 720);
    tab->show();
    teamBenchLayOut(tab.get());
    state.PauseTiming();
    tab.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["members"] = double(bench.controller.members().size());
}
BENCHMARK(BM_TeamTabApply)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_RoleChangeShown(benchmark::State& state) {
  TeamBenchWorld bench(int(state.range(0)));
  auto tab = std::make_unique<CompanyTeamTab>(&bench.controller);
  tab->resize(1280, 720);
  tab->show();
  teamBenchLayOut(tab.get());
  QImage frame(tab->size(), QImage::Format_ARGB32_Premultiplied);
  // A member near the top, so the changed card is in sight.
  const QString who = QStringLiteral("person1@example.com");
  bool toViewer = true;
  std::optional<QCoro::Task<std::optional<QString>>> last;
  for (auto _ : state) {
    state.PauseTiming();
    // The previous change's answer is in before the next choice.
    if (last) (void)runTask(std::move(*last), Millis(5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
    last.emplace(bench.controller.setMemberRole(who, toViewer ? CompanyRole::viewer : CompanyRole::operator_));
    toViewer = !toViewer;
    teamBenchLayOut(tab.get());
    QPainter p(&frame);
    tab->render(&p);
    p.end();
  }
  if (last) (void)runTask(std::move(*last), Millis(5000));
  // Cards built, and role boxes among them: the owner sees editable cards.
  state.counters["cards"] = double(tab->findChild<QWidget*>("company-members")->findChildren<HvSurface*>(Qt::FindDirectChildrenOnly).size());
  state.counters["roleBoxes"] = double(tab->findChildren<HalvixDropdown*>().size());
  state.counters["members"] = double(bench.controller.members().size());
}
BENCHMARK(BM_RoleChangeShown)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
