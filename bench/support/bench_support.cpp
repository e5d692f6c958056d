// The member's support access page with many companies (100 ms): the three
// reads answered from memory, the rows joined and sorted, and the page
// rebuilt, laid out and painted at 1280 × 720.

#include "signed_in_world.h"

#include "support/run_task.h"

#include "core/runtime/service_owner.h"
#include "features/support_consent/presentation/controller/member_support_access_controller.h"
#include "features/support_consent/presentation/screens/member_support_access_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QTest>

namespace {

// Measures a reload of the support access page from data held in memory. MemoryConsents builds its
// grants, objections and spaces once in the constructor, and its coroutines hand out copies
// without waiting for anything. The benchmark passes it to the controller together with a callback
// for the spaces, shows the page and waits for a first load outside the clock. The loop then loads
// again, settles the layout and paints into an image. The gateway is declared before the page and
// so outlives it.
class MemoryConsents final : public TenantConsentGateway {
public:
  explicit MemoryConsents(int companies) {
    for (int c = 0; c < companies; ++c) {
      const QString company = QStringLiteral("company-%1").arg(c);
      // Three grants of four areas for a company: the registered 50 companies make 150 grants and
      // 600 authorities.
      for (int g = 0; g < 3; ++g) {
        QJsonArray keys;
        QJsonArray authorities;
        for (int d = 0; d < 4; ++d) {
          const QString key = QStringLiteral("area%1.read").arg(d);
          keys.append(key);
          // The same key goes into both arrays, so a delegated permission has a matching
          // description. Areas 0 and 2 are open to the limited band, 1 and 3 are not.
          authorities.append(QJsonObject{{"permission", key},
                                         {"title", QStringLiteral("Area %1").arg(d)},
                                         {"whatSupportMaySee", "Names, dates and the state of each entry in this area."},
                                         {"whatStaysHidden", "Contents, attachments and anything said in calls."},
                                         {"limitedBandMayUseIt", d % 2 == 0},
                                         {"limitedBandTier", "t2"},
                                         {"limitedBandTask", "To find where a setting went wrong."}});
        }
        // The three grants differ on purpose-relevant fields: the first has a null session expiry,
        // the second has a date and no exclusion, the third is marked as excluded by the
        // objection. Going through fromJson means the field names here must match what that parser
        // reads.
        m_page.tenantGrants.append(TenantSupportGrant::fromJson(QJsonObject{
            {"grantId", QStringLiteral("%1-grant-%2").arg(company).arg(g)},
            {"tenantRootId", company},
            {"supportEmail", QStringLiteral("agent%1@support.halvix.test").arg(g)},
            {"grantedByUserId", "admin"},
            {"reason", "A routing problem the company reported"},
            {"approvedUtc", "2026-11-02T09:30:00Z"},
            {"sessionExpiresUtc", g == 0 ? QJsonValue() : QJsonValue("2027-01-02T09:30:00Z")},
            {"delegatedPermissions", keys},
            {"delegatedAuthorities", authorities},
            {"excludedByYourObjection", g == 2}}));
      }
      // Companies 0, 5, 10 and so on get an objection, which is 10 of 50.
      if (c % 5 == 0) m_objections.append(TenantSupportObjection{company, QDateTime::currentDateTimeUtc()});
      m_spaces.ok = true;
      // Names count down while ids count up: with 50 companies, company-0 is "Company 50" and
      // company-49 is "Company 1". A sort by name therefore does not receive its input already in
      // order.
      m_spaces.spaces.append(UserSpace{company, QStringLiteral("org"), company, QStringLiteral("Company %1").arg(companies - c), true});
    }
  }
  // The copy leaves m_page untouched, so repeated loads start from the same data.
  QCoro::Task<TenantSupportConsentPage> myConsents() const override { co_return TenantSupportConsentPage(m_page); }
  QCoro::Task<QList<TenantSupportObjection>> myObjections() const override { co_return QList<TenantSupportObjection>(m_objections); }
  // Accepts the change and stores nothing, which keeps the objections constant between iterations.
  QCoro::Task<> setObjection(bool, QString) const override { co_return; }
  SpacesResult spaces() const { return m_spaces; }

private:
  TenantSupportConsentPage m_page;
  QList<TenantSupportObjection> m_objections;
  SpacesResult m_spaces;
};

void BM_MemberSupportRows(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  const QJsonObject empty{{"success", true}, {"data", QJsonObject{{"codes", QJsonArray()}, {"sessions", QJsonArray()}}}};
  // Both routes are registered before the page is made, so a request to either one gets a
  // successful, empty answer.
  world.backend.on("GET", "/support/access/my-pending-code", FakeReply::json(empty));
  world.backend.on("GET", "/support/access/my-active", FakeReply::json(empty));
  const MemoryConsents consents(static_cast<int>(state.range(0)));
  const SpacesResult spaces = consents.spaces();
  auto* controller = new MemberSupportAccessController(consents, [spaces]() -> QCoro::Task<SpacesResult> { co_return spaces; });
  MemberSupportAccessScreen page(controller);
  page.resize(1280, 720);
  page.show();
  (void)QTest::qWaitFor([&] { return controller->isLoaded(); }, 10000);
  for (auto _ : state) {
    (void)runTask(controller->load());
    // Applies a pending layout now instead of leaving it to the event loop, so its cost lands in
    // this iteration.
    if (QLayout* l = page.layout()) l->activate();
    // A new image is made in each pass, so its allocation is part of the time. The painter is
    // declared after it and so ends first.
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    page.render(&p);
  }
  state.counters["rows"] = double(controller->rows().size());
}
BENCHMARK(BM_MemberSupportRows)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
