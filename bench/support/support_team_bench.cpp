// The console's staff and companies tabs over a gateway that answers from
// memory, so only the tabs' own work counts. A frame of a 1,000-member
// roster scrolled to the middle at 1280 × 720 (limit 8 ms), and 100 tenants
// applied, laid out and painted in the frame after their answer (limit 50 ms).

#include "core/design_system/halvix_context.h"
#include "features/support_console/data/support_console_gateway.h"
#include "features/support_console/presentation/controller/support_companies_controller.h"
#include "features/support_console/presentation/controller/support_staff_controller.h"
#include "features/support_console/presentation/screens/support_companies_screen.h"
#include "features/support_console/presentation/screens/support_staff_screen.h"
#include "features/support_console/presentation/widgets/support_staff_roster.h"
#include "features/support_console/presentation/widgets/support_tenant_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Both lists are built once in the constructor and handed out by coroutines that never suspend, so
// an answer is ready without a turn of the event loop. Each benchmark passes 0 for the list it
// does not use, and the loop for that list then adds nothing.
class MemoryTeam final : public SupportConsoleGateway {
public:
  MemoryTeam(int members, int tenants) {
    const QStringList roles{"SuperAdmin", "Admin", "Technician", "Support"};
    for (int i = 0; i < members; ++i) {
      SupportStaffMember m;
      m.id = QStringLiteral("staff-%1").arg(i);
      m.firstName = QStringLiteral("Member");
      m.lastName = QString::number(i);
      m.role = roles.at(i % roles.size());
      m.title = QStringLiteral("Support agent");
      m.department = QStringLiteral("Team %1").arg(i % 12);
      // Indexes 0, 17, 34 and so on are suspended, and only those get a reason in the next line;
      // the two conditions must stay the same for the rows to be consistent.
      m.staffStatus = i % 17 == 0 ? QStringLiteral("Suspended") : QStringLiteral("Active");
      if (i % 17 == 0) m.suspendedReason = QStringLiteral("Under review");
      m.twoFactorEnrolled = i % 5 != 0;
      m.onCall = i % 7 == 0;
      m.activeSessions = i % 3;
      // The roles repeat every four members as well, so this follows the role: remainders 0 and 1
      // (SuperAdmin, Admin) cannot be modified, 2 and 3 (Technician, Support) can.
      m.canModify = i % 4 >= 2;
      m_members.append(m);
    }
    for (int i = 0; i < tenants; ++i) {
      SupportTenantSummary t;
      t.tenantRootId = QStringLiteral("root-%1").arg(i);
      t.kind = i % 6 == 0 ? QStringLiteral("personal") : QStringLiteral("org");
      t.name = QStringLiteral("Company number %1").arg(i);
      t.isActive = i % 9 != 0;
      // Odd indexes have an owner and even ones have none, so the list is measured with both kinds
      // of row.
      t.ownerName = i % 2 ? std::optional<QString>(QStringLiteral("Owner %1").arg(i)) : std::nullopt;
      t.spaceCount = i % 4 + 1;
      t.memberCount = i % 40;
      // The operators run from left to right, as (i % 40) / 2, and the division drops the
      // remainder: tenant 47 has 7 members, of which 3 are effective.
      t.effectiveMemberCount = i % 40 / 2;
      m_tenants.append(t);
    }
  }
  QCoro::Task<SupportMe> me() const override { co_return SupportMe{}; }
  QCoro::Task<QList<SupportGrant>> activeGrants() const override { co_return QList<SupportGrant>(); }
  QCoro::Task<> revokeAccess(QString) const override { co_return; }
  QCoro::Task<SupportAccessRequestResult> requestAccess(std::optional<QString>, QString, QString) const override {
    co_return SupportAccessRequestResult{};
  }
  QCoro::Task<SupportGrant> verifyAccess(QString, QString) const override { co_return SupportGrant{}; }
  QCoro::Task<int> stepUpChallenge() const override { co_return 300; }
  QCoro::Task<> stepUpVerify(QString) const override { co_return; }
  QCoro::Task<QList<SupportCompanyAgent>> companyAgents(QString) const override {
    co_return QList<SupportCompanyAgent>();
  }
  QCoro::Task<SupportCompanyAgentInstructions> companyAgentInstructions(QString, QString) const override {
    co_return SupportCompanyAgentInstructions{};
  }
  QCoro::Task<SupportCompanyConnectors> companyConnectors(QString) const override { co_return SupportCompanyConnectors{}; }
  QCoro::Task<SupportConnectorTools> connectorTools(QString, QString) const override { co_return SupportConnectorTools{}; }
  QCoro::Task<QList<SupportCompanyLine>> companyLines(QString) const override { co_return QList<SupportCompanyLine>(); }
  QCoro::Task<SupportCompanyRoutingPlan> companyLineRouting(QString, QString) const override {
    co_return SupportCompanyRoutingPlan{};
  }
  QCoro::Task<SupportCustomerAi> customerAi(QString) const override { co_return SupportCustomerAi{}; }
  QCoro::Task<QList<support_console::SupportCall>> customerCalls(QString, QString) const override {
    co_return QList<support_console::SupportCall>();
  }
  QCoro::Task<SupportSupervisorSession> superviseCall(QString, QString, QString) const override {
    co_return SupportSupervisorSession{};
  }
  QCoro::Task<QList<SupportStaffMember>> staff(std::optional<QString>, QString, bool) const override {
    // The filters are ignored, and the list returned shares its storage with m_members. That is
    // enough here, because the roster benchmark reads the staff once and then only paints.
    co_return QList<SupportStaffMember>(m_members);
  }
  // These figures are fixed and do not follow the constructor's count. 59, 200 and 143 are what
  // its rules give for 1,000 members: suspended (i % 17), without two-factor (i % 5) and on call
  // (i % 7).
  QCoro::Task<SupportStaffStats> staffStats() const override { co_return SupportStaffStats{1000, 120, 59, 200, 143}; }
  QCoro::Task<QList<SupportTenantSummary>> tenants(QString, QString) const override {
    // A fresh list each time, as an answer off the wire would be.
    QList<SupportTenantSummary> copy;
    // Appending one by one gives the answer a buffer of its own, where a plain copy would share
    // that of m_tenants. BM_TenantListApply compares buffer addresses to see whether an answer has
    // reached the list, so a shared buffer could look applied before it was.
    copy.reserve(m_tenants.size());
    for (const SupportTenantSummary& t : m_tenants) copy.append(t);
    co_return copy;
  }

private:
  QList<SupportStaffMember> m_members;
  QList<SupportTenantSummary> m_tenants;
};

// Paints the page into an image of its own size, so no window system takes part in the time. The
// image is allocated here, so its allocation counts as part of each frame.
void teamFrame(QWidget& page) {
  QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  page.render(&p);
}

void BM_StaffRosterFrame(benchmark::State& state) {
  const MemoryTeam gateway(int(state.range(0)), 0);
  SupportStaffScreen screen(gateway, nullptr);
  screen.resize(1280, 720);
  screen.show();
  (void)QTest::qWaitFor([&] { return screen.shownState() == "roster"; }, 10000);
  QApplication::processEvents();
  SupportStaffRosterView* roster = screen.roster();
  QApplication::processEvents();
  // The maximum depends on the laid-out height of the roster, which is why events are run before
  // it is read. Read too early it could still be 0, and the frame would then show the top of the
  // list.
  QScrollBar* bar = screen.scroller()->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  for (auto _ : state) teamFrame(screen);
  state.counters["members"] = double(roster->members().size());
  // Maps a point just inside the visible area to the roster's own coordinates, to report which row
  // is painted there. A value near 0 would mean that the scroll did not happen, and -1 that no row
  // lies at the point. mapFrom needs the scroller's viewport to be an ancestor of the roster's.
  const QPoint top = roster->viewport()->mapFrom(screen.scroller()->viewport(), QPoint(40, 40));
  state.counters["firstRow"] = double(roster->indexAt(top).row());
}
BENCHMARK(BM_StaffRosterFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TenantListApply(benchmark::State& state) {
  const MemoryTeam gateway(0, int(state.range(0)));
  SupportCompaniesScreen screen(nullptr, gateway, nullptr);
  screen.resize(1280, 720);
  screen.show();
  (void)QTest::qWaitFor([&] { return screen.shownListState() == "tenants"; }, 10000);
  // Makes each search text differ from the one before (q1, q2 …). The gateway ignores the text, so
  // the amount of work stays the same.
  int turn = 0;
  int frames = 0;
  for (auto _ : state) {
    // A new search is answered at once; the answer is applied on the next
    // turn of the event loop and painted in the frame after it.
    auto read = screen.controller()->search(QStringLiteral("q%1").arg(++turn));
    frames = 0;
    // The list has taken the answer once it shares the controller's buffer, so comparing addresses
    // is enough and no rows are compared. After three turns the loop gives up and the page is
    // painted as it stands.
    while (screen.list()->tenants().constData() != screen.controller()->tenants().constData() && frames < 3) {
      QApplication::processEvents();
      ++frames;
    }
    // Does the pending layout now, within the measured time, instead of leaving it to a later
    // layout event. The scrolled widget may have no layout, hence the check.
    if (QLayout* l = screen.listScroller()->widget()->layout()) l->activate();
    teamFrame(screen);
  }
  state.counters["tenants"] = double(screen.list()->tenants().size());
  // The turns of the last iteration only. A value of 3 means that the answer came on the third
  // turn or not at all.
  state.counters["eventTurns"] = frames;
}
BENCHMARK(BM_TenantListApply)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
