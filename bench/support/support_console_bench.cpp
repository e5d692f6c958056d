// The console's work on each notification: a list of grants read and
// stored (expired ones dropped), the selections repaired, and the consent
// of every tab and company section resolved. Limit: 1 ms for 200 grants,
// so a notification costs nothing a user feels.

#include "features/support_console/data/support_console_gateway.h"
#include "features/support_console/presentation/controller/support_console_session.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

namespace {

// Answers at once from memory, so only the session's own work is measured.
class ListedGateway final : public SupportConsoleGateway {
public:
  explicit ListedGateway(int count) {
    // The clock is read once, in UTC, so the expiry times are all offsets from one instant. Live
    // grants end 3600 + i seconds after it, so the mix of live and ended grants holds for the
    // first hour of a run.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
      SupportGrant g;
      g.id = QStringLiteral("grant-%1").arg(i);
      // Indexes divisible by three name a tenant and carry permissions; the others name a user and
      // carry none. With 200 grants that is 67 (0, 3 … 198) against 133.
      if (i % 3 == 0) {
        g.tenantRootId = QStringLiteral("tenant-%1").arg(i);
        g.delegatedPermissions = {QStringLiteral("read.restricted"), QStringLiteral("connector.view")};
      } else {
        g.targetUserId = QStringLiteral("user-%1").arg(i);
      }
      // A multiple of ten is also a multiple of five, so each ended grant has the "ai-models"
      // scope: of 200 grants 40 have it, and 20 of those have ended. Index 15 is a live tenant
      // grant with that scope, index 30 an ended one.
      g.scope = i % 5 == 0 ? QStringLiteral("ai-models") : QStringLiteral("full");
      // A tenth have ended already.
      g.sessionExpiresUtc = now.addSecs(i % 10 == 0 ? -60 : 3600 + i);
      m_grants.append(g);
    }
  }
  QCoro::Task<SupportMe> me() const override { co_return SupportMe{QStringLiteral("Agent"), std::nullopt, std::nullopt}; }
  QCoro::Task<QList<SupportGrant>> activeGrants() const override {
    // QList is implicitly shared, so this copy costs a reference count and not 200 grants, until
    // one side writes to it.
    QList<SupportGrant> copy = m_grants;
    co_return copy;
  }
  QCoro::Task<> revokeAccess(QString) const override { co_return; }
  QCoro::Task<SupportAccessRequestResult> requestAccess(std::optional<QString>, QString, QString) const override {
    co_return SupportAccessRequestResult{};
  }
  QCoro::Task<SupportGrant> verifyAccess(QString, QString) const override { co_return SupportGrant{}; }
  QCoro::Task<int> stepUpChallenge() const override { co_return 300; }
  QCoro::Task<> stepUpVerify(QString) const override { co_return; }

  // Not read by this benchmark.
  QCoro::Task<QList<SupportCompanyAgent>> companyAgents(QString) const override { co_return {}; }
  QCoro::Task<SupportCompanyAgentInstructions> companyAgentInstructions(QString, QString) const override {
    co_return SupportCompanyAgentInstructions{};
  }
  QCoro::Task<SupportCompanyConnectors> companyConnectors(QString) const override { co_return SupportCompanyConnectors{}; }
  QCoro::Task<SupportConnectorTools> connectorTools(QString, QString) const override { co_return SupportConnectorTools{}; }
  QCoro::Task<QList<SupportCompanyLine>> companyLines(QString) const override { co_return {}; }
  QCoro::Task<SupportCompanyRoutingPlan> companyLineRouting(QString, QString) const override {
    co_return SupportCompanyRoutingPlan{};
  }
  QCoro::Task<SupportCustomerAi> customerAi(QString) const override { co_return SupportCustomerAi{}; }
  QCoro::Task<QList<support_console::SupportCall>> customerCalls(QString, QString) const override { co_return {}; }
  QCoro::Task<SupportSupervisorSession> superviseCall(QString, QString, QString) const override {
    co_return SupportSupervisorSession{};
  }

private:
  QList<SupportGrant> m_grants;
};

void BM_ConsoleConsentResolve(benchmark::State& state) {
  // Declared before the session that is built on it, so it is destroyed after the session.
  const ListedGateway gateway(int(state.range(0)));
  SupportConsoleSession session(gateway);
  int active = 0;
  for (auto _ : state) {
    auto read = session.refreshGrants();  // answers without waiting
    // Reset in each pass, so the count is that of one notification, at most 8, and does not grow
    // with the iterations.
    active = 0;
    // The braced list is built in full before the loop body first runs, so all eight consents are
    // resolved whatever their state. "telephony.view" is a permission that no grant above
    // delegates.
    for (const SupportConsent& c :
         {session.consentFor(SupportTier::t2, QStringLiteral("account")), session.consentFor(SupportTier::t2, QStringLiteral("ai")),
          session.consentFor(SupportTier::t3), session.consentFor(SupportTier::t0), session.consentFor(SupportTier::t1),
          session.companyConsentFor(QStringLiteral("read.restricted")),
          session.companyConsentFor(QStringLiteral("connector.view")),
          session.companyConsentFor(QStringLiteral("telephony.view"))})
      active += c.state == SupportConsentState::active;
    benchmark::DoNotOptimize(active);
  }
  // Read after the loop, so it shows how many grants the session held after its last refresh.
  state.counters["grants"] = double(session.grants().size());
}
BENCHMARK(BM_ConsoleConsentResolve)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
