// The console's company sections with a full answer: 100 agents, 100
// connectors and 100 lines stored, the AI and phone lines tabs rebuilt and
// laid out. Limit: 50 ms, so a full answer is on screen within three frames.

#include "signed_in_world.h"

#include "features/support_console/data/support_console_gateway.h"
#include "features/support_console/presentation/controller/support_company_controller.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "features/support_console/presentation/screens/support_customer_tabs.h"
#include "features/support_console/presentation/widgets/support_company_sections.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>
#include <QScrollArea>

namespace {

// One company grant and a full company, answered at once from memory.
class MemoryCompany final : public SupportConsoleGateway {
public:
  // Fills the whole company up front. The read methods copy from these members and ignore the ids
  // they are given, so what they return depends on count alone.
  explicit MemoryCompany(int count) {
    m_grant.id = QStringLiteral("company-grant");
    m_grant.tenantRootId = QStringLiteral("bench-company");
    m_grant.grantedByUserId = QStringLiteral("admin");
    // One permission for each kind of section: agents, connectors and phone lines.
    m_grant.delegatedPermissions = {QStringLiteral("read.restricted"), QStringLiteral("connector.view"),
                                    QStringLiteral("telephony.view")};
    for (int i = 0; i < count; ++i) {
      SupportCompanyAgent a;
      a.agentId = QStringLiteral("agent-%1").arg(i);
      a.name = QStringLiteral("Agent %1").arg(i);
      a.description = QStringLiteral("Answers the main number and sends callers on.");
      // Agents 0, 3, 6 and so on are disabled, which is 34 of 100, so the cards show both states.
      a.isEnabled = i % 3 != 0;
      a.currentVersionNumber = 4;
      // Even agents have version 3 published behind a current version 4. Odd ones leave the
      // published version unset, which covers the case of an agent that was never published.
      if (i % 2 == 0) a.publishedVersionNumber = 3;
      m_agents.append(a);
      SupportCompanyConnector c;
      c.connectorId = QStringLiteral("connector-%1").arg(i);
      c.name = QStringLiteral("System %1").arg(i);
      c.kind = QStringLiteral("rest");
      c.scope = QStringLiteral("company");
      // Every fourth connector fails, 25 of 100. The status, isUsable, the error fields and the
      // third tool count all follow the same i % 4 test, so change them together or a card will
      // contradict itself.
      c.status = i % 4 == 0 ? QStringLiteral("failing") : QStringLiteral("connected");
      c.isUsable = i % 4 != 0;
      c.hasEndpoint = true;
      if (i % 4 == 0) {
        c.lastErrorClass = QStringLiteral("Timeout");
        c.lastErrorChars = 120;
      }
      c.toolCounts = SupportConnectorToolCounts{5, 1, i % 4 == 0 ? 1 : 0, 1, 3};
      m_connectors.connectors.append(c);
      SupportCompanyLine l;
      l.lineId = QStringLiteral("line-%1").arg(i);
      l.name = QStringLiteral("Line %1").arg(i);
      l.number = QStringLiteral("+44 20 7946 %1").arg(1000 + i);
      l.kind = QStringLiteral("sip");
      l.provider = QStringLiteral("Halvix");
      l.status = QStringLiteral("active");
      l.capacityKnown = true;
      l.channelCapacity = 10;
      // Half of the lines have a published plan, so both forms of the line card are built.
      l.hasPublishedPlan = i % 2 == 0;
      m_lines.append(l);
    }
    // Added once, outside the loop, so there is one redaction whatever the count, even for zero
    // connectors.
    m_connectors.redactions.append(SupportRedaction{QStringLiteral("endpointUrl"), QStringLiteral("Inside their network.")});
  }

  QCoro::Task<SupportMe> me() const override { co_return SupportMe{QStringLiteral("Agent"), std::nullopt, std::nullopt}; }
  // Returns a single grant, whose id is the one the benchmark later passes to the loads.
  QCoro::Task<QList<SupportGrant>> activeGrants() const override {
    QList<SupportGrant> grants{m_grant};
    co_return grants;
  }
  // The actions from here to stepUpVerify return fixed or default values and change no member, so
  // the company stays the same through the run.
  QCoro::Task<> revokeAccess(QString) const override { co_return; }
  QCoro::Task<SupportAccessRequestResult> requestAccess(std::optional<QString>, QString, QString) const override {
    co_return SupportAccessRequestResult{};
  }
  QCoro::Task<SupportGrant> verifyAccess(QString, QString) const override { co_return SupportGrant{}; }
  QCoro::Task<int> stepUpChallenge() const override { co_return 300; }
  QCoro::Task<> stepUpVerify(QString) const override { co_return; }
  // The member is copied and the copy is handed over, so a caller that alters or moves its list
  // cannot affect the next load. companyConnectors and companyLines do the same.
  QCoro::Task<QList<SupportCompanyAgent>> companyAgents(QString) const override {
    QList<SupportCompanyAgent> copy = m_agents;
    co_return copy;
  }
  QCoro::Task<SupportCompanyAgentInstructions> companyAgentInstructions(QString, QString) const override {
    co_return SupportCompanyAgentInstructions{};
  }
  QCoro::Task<SupportCompanyConnectors> companyConnectors(QString) const override {
    SupportCompanyConnectors copy = m_connectors;
    co_return copy;
  }
  QCoro::Task<SupportConnectorTools> connectorTools(QString, QString) const override { co_return SupportConnectorTools{}; }
  QCoro::Task<QList<SupportCompanyLine>> companyLines(QString) const override {
    QList<SupportCompanyLine> copy = m_lines;
    co_return copy;
  }
  QCoro::Task<SupportCompanyRoutingPlan> companyLineRouting(QString, QString) const override {
    co_return SupportCompanyRoutingPlan{};
  }
  QCoro::Task<SupportCustomerAi> customerAi(QString) const override { co_return SupportCustomerAi{}; }
  QCoro::Task<QList<support_console::SupportCall>> customerCalls(QString, QString) const override { co_return {}; }
  QCoro::Task<SupportSupervisorSession> superviseCall(QString, QString, QString) const override {
    co_return SupportSupervisorSession{};
  }

private:
  // Written in the constructor and read afterwards through const methods.
  SupportGrant m_grant;
  QList<SupportCompanyAgent> m_agents;
  SupportCompanyConnectors m_connectors;
  QList<SupportCompanyLine> m_lines;
};

void BM_CompanySectionsApply(benchmark::State& state) {
  useTidalTheme(HalvixThemeMode::light);
  const MemoryCompany gateway(int(state.range(0)));
  // Declared after the gateway and before the window: the screens receive a pointer to this
  // session, and the window destroys them before the session goes.
  SupportConsoleSession session(gateway);
  auto grants = session.refreshGrants();  // answers without waiting; the one company grant is selected
  QWidget window;
  window.resize(1280, 900);
  auto* ai = new SupportAiScreen(&session, &window);
  auto* lines = new SupportLinesScreen(&session, &window);
  // The tabs sit side by side, 640 + 640 across the 1280 window, so both are visible and laid out
  // at the same time.
  ai->setGeometry(0, 0, 640, 900);
  lines->setGeometry(640, 0, 640, 900);
  window.show();
  QApplication::processEvents();
  // Collected once and used in every iteration, so this relies on the rebuilds replacing the
  // contents of a section and not the section itself.
  const QList<SupportCompanySection*> sections = window.findChildren<SupportCompanySection*>();
  const QString grant = QStringLiteral("company-grant");
  int cards = 0;
  for (auto _ : state) {
    for (SupportCompanySection* s : sections) {
      SupportCompanyController* c = s->controller();
      // Clearing first means the load fills an empty controller again, instead of meeting the
      // answer of the previous iteration.
      c->clear();
      // The cast is null for other kinds of section, so a section runs just the load that belongs
      // to it. The returned tasks are dropped, not awaited, which relies on the gateway answering
      // without suspending.
      if (qobject_cast<SupportCompanyAgentsSection*>(s)) (void)c->loadAgents(grant);
      if (qobject_cast<SupportCompanyConnectorsSection*>(s)) (void)c->loadConnectors(grant);
      if (qobject_cast<SupportCompanyLinesSection*>(s)) (void)c->loadLines(grant);
    }
    // The queued rebuilds, then the layouts.
    QApplication::sendPostedEvents();
    // activate() performs the layout at once, outer tabs first, so the scrolled pages below are
    // laid out within widths already settled.
    for (QWidget* tab : {static_cast<QWidget*>(ai), static_cast<QWidget*>(lines)}) tab->layout()->activate();
    // The scrolled pages lay out their cards.
    for (QScrollArea* scroll : window.findChildren<QScrollArea*>())
      if (QLayout* l = scroll->widget()->layout()) l->activate();
    state.PauseTiming();
    // Replaced pages are deleted outside the measured frame.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  for (SupportCompanySection* s : sections) {
    const SupportCompanyController* c = s->controller();
    // Counts what the last iteration left loaded. connectors() can be null, which counts as zero,
    // so a load that did not arrive shows up as a lower figure.
    cards += int(c->agents().size() + c->lines().size() + (c->connectors() ? c->connectors()->connectors.size() : 0));
  }
  state.counters["cards"] = double(cards);
}
// The argument is the number of agents, of connectors and of lines, so 100 means 300 entries in
// the gateway.
BENCHMARK(BM_CompanySectionsApply)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
