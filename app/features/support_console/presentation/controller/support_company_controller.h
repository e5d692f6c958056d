#pragma once

// The store behind one company section of the console: the company's
// agents and an agent's instructions, its connectors and a connector's
// tools, its lines and a line's routing, each with a loading flag, a
// loaded flag where it is a list, and the failure of its last read.
//
// Reads are never cancelled. Only the newest read of each kind stores its
// answer, and none that began before `clear`, so one company's or agent's
// data never shows under another; each loading flag follows the newest read
// of its kind. Nothing is thrown to the caller: failures stay in the fields,
// beside the previous result.

#include "core/runtime/latest_read.h"
#include "core/runtime/value_notifier.h"
#include "features/support_console/data/support_console_gateway.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class SupportCompanyController : public ChangeNotifier {
  Q_OBJECT
public:
  explicit SupportCompanyController(const SupportConsoleGateway& gateway = HttpSupportConsoleGateway::shared(),
                                    QObject* parent = nullptr);

  const SupportConsoleGateway& gateway() const { return m_gateway; }

  const QList<SupportCompanyLine>& lines() const { return m_lines; }
  bool linesLoading() const { return m_linesLoading; }
  bool linesLoaded() const { return m_linesLoaded; }
  const std::optional<SupportConsoleFailure>& linesFailure() const { return m_linesFailure; }
  const std::optional<SupportCompanyRoutingPlan>& routing() const { return m_routing; }
  const std::optional<QString>& routingLineId() const { return m_routingLineId; }
  bool routingLoading() const { return m_routingLoading; }
  const std::optional<SupportConsoleFailure>& routingFailure() const { return m_routingFailure; }

  const std::optional<SupportCompanyConnectors>& connectors() const { return m_connectors; }
  bool connectorsLoading() const { return m_connectorsLoading; }
  bool connectorsLoaded() const { return m_connectorsLoaded; }
  const std::optional<SupportConsoleFailure>& connectorsFailure() const { return m_connectorsFailure; }
  const std::optional<SupportConnectorTools>& tools() const { return m_tools; }
  const std::optional<QString>& toolsConnectorId() const { return m_toolsConnectorId; }
  bool toolsLoading() const { return m_toolsLoading; }
  const std::optional<SupportConsoleFailure>& toolsFailure() const { return m_toolsFailure; }

  const QList<SupportCompanyAgent>& agents() const { return m_agents; }
  bool agentsLoading() const { return m_agentsLoading; }
  bool agentsLoaded() const { return m_agentsLoaded; }
  const std::optional<SupportConsoleFailure>& agentsFailure() const { return m_agentsFailure; }
  const std::optional<SupportCompanyAgentInstructions>& instructions() const { return m_instructions; }
  const std::optional<QString>& instructionsAgentId() const { return m_instructionsAgentId; }
  bool instructionsLoading() const { return m_instructionsLoading; }
  const std::optional<SupportConsoleFailure>& instructionsFailure() const { return m_instructionsFailure; }

  QCoro::Task<> loadAgents(QString grantId);
  // Closes the open agent's panel while its instructions are shown;
  // otherwise (another agent, still reading, or failed) reads them.
  QCoro::Task<> openInstructions(QString agentId, QString grantId);
  void closeInstructions();

  QCoro::Task<> loadConnectors(QString grantId);
  QCoro::Task<> openTools(QString connectorId, QString grantId);
  void closeTools();

  QCoro::Task<> loadLines(QString grantId);
  QCoro::Task<> openRouting(QString grantId, QString lineId);
  void closeRouting();

  // Drops everything read and makes running reads stale; the loading flags
  // stay with the reads still running.
  void clear();

private:
  enum class Kind { agents, instructions, connectors, tools, lines, routing };
  struct Started {
    LatestRead::Ticket ticket;
    quint64 sequence = 0;
  };
  using Flag = bool SupportCompanyController::*;
  using Failure = std::optional<SupportConsoleFailure> SupportCompanyController::*;

  Started begin(Kind kind, Flag loading, Failure failure);
  // Ends a read: true when its answer may be stored.
  bool end(Kind kind, const Started& started, Flag loading);
  template <typename T>
  QCoro::Task<> finish(Kind kind, Started started, Flag loading, Failure failure, QCoro::Task<T> read,
                       std::function<void(SupportCompanyController&, T)> store);

  const SupportConsoleGateway& m_gateway;
  QList<SupportCompanyLine> m_lines;
  bool m_linesLoading = false;
  bool m_linesLoaded = false;
  std::optional<SupportConsoleFailure> m_linesFailure;
  std::optional<SupportCompanyRoutingPlan> m_routing;
  std::optional<QString> m_routingLineId;
  bool m_routingLoading = false;
  std::optional<SupportConsoleFailure> m_routingFailure;
  std::optional<SupportCompanyConnectors> m_connectors;
  bool m_connectorsLoading = false;
  bool m_connectorsLoaded = false;
  std::optional<SupportConsoleFailure> m_connectorsFailure;
  std::optional<SupportConnectorTools> m_tools;
  std::optional<QString> m_toolsConnectorId;
  bool m_toolsLoading = false;
  std::optional<SupportConsoleFailure> m_toolsFailure;
  QList<SupportCompanyAgent> m_agents;
  bool m_agentsLoading = false;
  bool m_agentsLoaded = false;
  std::optional<SupportConsoleFailure> m_agentsFailure;
  std::optional<SupportCompanyAgentInstructions> m_instructions;
  std::optional<QString> m_instructionsAgentId;
  bool m_instructionsLoading = false;
  std::optional<SupportConsoleFailure> m_instructionsFailure;

  LatestRead m_reads;
  // The newest read of each kind, across clears: it owns the loading flag.
  std::array<quint64, 6> m_newest{};
};
