/*
 * Runs six kinds of gateway read through one shared path. Begin marks a kind as loading and hands
 * out a ticket and a sequence number; finish awaits the read, asks end what the answer may change,
 * and writes the result through a member pointer or a store callback. The load and open methods
 * choose the fields, notify so that the loading state shows, and return the task of finish. The
 * open methods also record the item they read for, and the close methods forget it, so a late
 * answer can be matched against what is still open.
 */
#include "features/support_console/presentation/controller/support_company_controller.h"

#include <QPointer>

SupportCompanyController::SupportCompanyController(const SupportConsoleGateway& gateway, QObject* parent)
    : ChangeNotifier(parent), m_gateway(gateway) {}

// Changes state without notifying, so a caller can set its own fields as well and publish
// everything in one notification. The previous result is left alone here; a method that must not
// show it while reading resets it itself.
SupportCompanyController::Started SupportCompanyController::begin(Kind kind, Flag loading, Failure failure) {
  // The ticket decides whether the answer may be stored, the sequence who may lower the loading
  // flag. The kind is used directly as an index into m_newest, so a new Kind needs a larger array
  // there.
  Started started{m_reads.start(kind), ++m_newest[size_t(kind)]};
  this->*loading = true;
  (this->*failure).reset();
  return started;
}

bool SupportCompanyController::end(Kind kind, const Started& started, Flag loading) {
  // Compared by sequence because a ticket goes stale on clear while its read is still running. Say
  // read 1 is running when clear is called: its answer finds 1 == 1 and lowers the flag, yet is
  // not stored. If read 2 began after the clear, read 1 finds 1 != 2 and leaves the flag to read
  // 2.
  if (started.sequence == m_newest[size_t(kind)]) this->*loading = false;
  return m_reads.isLatest(started.ticket);
}

template <typename T>
QCoro::Task<> SupportCompanyController::finish(Kind kind, Started started, Flag loading, Failure failure,
                                               QCoro::Task<T> read,
                                               std::function<void(SupportCompanyController&, T)> store) {
  // The controller can be destroyed while the read is suspended, so members may be touched after
  // the co_await only once this pointer has been checked. The answer and the failure are kept in
  // locals until then.
  QPointer<SupportCompanyController> self(this);
  std::optional<T> answer;
  std::optional<SupportConsoleFailure> failed;
  try {
    // The gateway call itself was made by the caller when it built the argument; its exceptions
    // surface here and become a value, so that success and failure share the code below.
    answer = co_await std::move(read);
  } catch (const SupportConsoleFailure& f) {
    failed = f;
  } catch (const std::exception& e) {
    failed.emplace(QString::fromUtf8(e.what()));
  }
  // A late answer only reaches a controller that is gone.
  if (!self) co_return;
  // end must run for a stale answer too, since it may have to lower the loading flag. A failure
  // replaces only the failure field, so a list read earlier stays visible beside it.
  if (end(kind, started, loading)) {
    if (answer)
      store(*this, std::move(*answer));
    else
      this->*failure = failed;
  }
  // Reached for a dropped answer as well, because its loading flag may just have gone down.
  notifyListeners();
}

QCoro::Task<> SupportCompanyController::loadAgents(QString grantId) {
  const Started started = begin(Kind::agents, &SupportCompanyController::m_agentsLoading,
                                &SupportCompanyController::m_agentsFailure);
  notifyListeners();
  return finish<QList<SupportCompanyAgent>>(
      Kind::agents, started, &SupportCompanyController::m_agentsLoading, &SupportCompanyController::m_agentsFailure,
      m_gateway.companyAgents(grantId), [](SupportCompanyController& c, QList<SupportCompanyAgent> agents) {
        c.m_agents = std::move(agents);
        // Set on success alone, which lets an empty list that was read be told from one not read
        // yet. A later failed read leaves it true, along with the old list.
        c.m_agentsLoaded = true;
      });
}

QCoro::Task<> SupportCompanyController::openInstructions(QString agentId, QString grantId) {
  if (m_instructionsAgentId == agentId && m_instructions) {
    closeInstructions();
    // This method is not a coroutine itself, so it needs a task that is already finished to return
    // when there is nothing to read. The lambda captures nothing, so no captured state has to
    // outlive it.
    return []() -> QCoro::Task<> { co_return; }();
  }
  // The new id is set and the old text dropped before the notification below, otherwise listeners
  // would see one agent's instructions under another agent's id.
  m_instructionsAgentId = agentId;
  m_instructions.reset();
  const Started started = begin(Kind::instructions, &SupportCompanyController::m_instructionsLoading,
                                &SupportCompanyController::m_instructionsFailure);
  notifyListeners();
  return finish<SupportCompanyAgentInstructions>(
      Kind::instructions, started, &SupportCompanyController::m_instructionsLoading,
      &SupportCompanyController::m_instructionsFailure, m_gateway.companyAgentInstructions(agentId, grantId),
      [agentId](SupportCompanyController& c, SupportCompanyAgentInstructions instructions) {
        // Closing does not make the ticket stale, so a read can still count as the latest after
        // its panel was closed. The id is then empty, the comparison fails and the panel stays
        // closed.
        if (c.m_instructionsAgentId == agentId) c.m_instructions = std::move(instructions);
      });
}

void SupportCompanyController::closeInstructions() {
  m_instructionsAgentId.reset();
  m_instructions.reset();
  m_instructionsFailure.reset();
  notifyListeners();
}

QCoro::Task<> SupportCompanyController::loadConnectors(QString grantId) {
  const Started started = begin(Kind::connectors, &SupportCompanyController::m_connectorsLoading,
                                &SupportCompanyController::m_connectorsFailure);
  notifyListeners();
  return finish<SupportCompanyConnectors>(
      Kind::connectors, started, &SupportCompanyController::m_connectorsLoading,
      &SupportCompanyController::m_connectorsFailure, m_gateway.companyConnectors(grantId),
      [](SupportCompanyController& c, SupportCompanyConnectors connectors) {
        c.m_connectors = std::move(connectors);
        c.m_connectorsLoaded = true;
      });
}

QCoro::Task<> SupportCompanyController::openTools(QString connectorId, QString grantId) {
  if (m_toolsConnectorId == connectorId && m_tools) {
    closeTools();
    return []() -> QCoro::Task<> { co_return; }();
  }
  // With connector A shown, a call for B skips the closing branch, stores B and empties the tools.
  // If A's read is still running, B's newer ticket keeps its answer out.
  m_toolsConnectorId = connectorId;
  m_tools.reset();
  const Started started =
      begin(Kind::tools, &SupportCompanyController::m_toolsLoading, &SupportCompanyController::m_toolsFailure);
  notifyListeners();
  return finish<SupportConnectorTools>(
      Kind::tools, started, &SupportCompanyController::m_toolsLoading, &SupportCompanyController::m_toolsFailure,
      m_gateway.connectorTools(connectorId, grantId), [connectorId](SupportCompanyController& c, SupportConnectorTools tools) {
        if (c.m_toolsConnectorId == connectorId) c.m_tools = std::move(tools);
      });
}

void SupportCompanyController::closeTools() {
  m_toolsConnectorId.reset();
  m_tools.reset();
  m_toolsFailure.reset();
  notifyListeners();
}

QCoro::Task<> SupportCompanyController::loadLines(QString grantId) {
  const Started started =
      begin(Kind::lines, &SupportCompanyController::m_linesLoading, &SupportCompanyController::m_linesFailure);
  notifyListeners();
  return finish<QList<SupportCompanyLine>>(
      Kind::lines, started, &SupportCompanyController::m_linesLoading, &SupportCompanyController::m_linesFailure,
      m_gateway.companyLines(grantId), [](SupportCompanyController& c, QList<SupportCompanyLine> lines) {
        c.m_lines = std::move(lines);
        c.m_linesLoaded = true;
      });
}

// The grant comes first here but last in openTools and openInstructions. Both parameters are
// QString, so swapped arguments would still compile.
QCoro::Task<> SupportCompanyController::openRouting(QString grantId, QString lineId) {
  if (m_routingLineId == lineId && m_routing) {
    closeRouting();
    return []() -> QCoro::Task<> { co_return; }();
  }
  m_routingLineId = lineId;
  m_routing.reset();
  const Started started =
      begin(Kind::routing, &SupportCompanyController::m_routingLoading, &SupportCompanyController::m_routingFailure);
  notifyListeners();
  return finish<SupportCompanyRoutingPlan>(
      Kind::routing, started, &SupportCompanyController::m_routingLoading, &SupportCompanyController::m_routingFailure,
      m_gateway.companyLineRouting(grantId, lineId), [lineId](SupportCompanyController& c, SupportCompanyRoutingPlan plan) {
        if (c.m_routingLineId == lineId) c.m_routing = std::move(plan);
      });
}

void SupportCompanyController::closeRouting() {
  m_routingLineId.reset();
  m_routing.reset();
  m_routingFailure.reset();
  notifyListeners();
}

void SupportCompanyController::clear() {
  // Running reads become stale here, while m_newest keeps counting. If it went back to 0, a read
  // numbered 1 from before the clear would match the first read after it, also numbered 1, and
  // lower that read's loading flag too early.
  m_reads.clear();
  m_lines.clear();
  m_agents.clear();
  m_linesLoaded = m_connectorsLoaded = m_agentsLoaded = false;
  m_routing.reset();
  m_routingLineId.reset();
  m_connectors.reset();
  m_tools.reset();
  m_toolsConnectorId.reset();
  m_instructions.reset();
  m_instructionsAgentId.reset();
  m_linesFailure.reset();
  m_routingFailure.reset();
  m_connectorsFailure.reset();
  m_toolsFailure.reset();
  m_agentsFailure.reset();
  m_instructionsFailure.reset();
  notifyListeners();
}
