#pragma once

// What one customer tab reads under the customer's grant: their AI set-up,
// their calls, and a listen-only seat on a live call. Each tab owns one.
// Only the newest read of each kind stores its answer, and none that began
// before `clear`, so the tab shows the grant now in force. Failures stay in
// the fields; nothing is thrown for a failed read.

#include "core/runtime/latest_read.h"
#include "core/runtime/value_notifier.h"
#include "features/support_console/data/support_console_gateway.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class SupportCustomerController : public ChangeNotifier {
  Q_OBJECT
public:
  explicit SupportCustomerController(const SupportConsoleGateway& gateway = HttpSupportConsoleGateway::shared(),
                                     QObject* parent = nullptr);

  const std::optional<SupportCustomerAi>& ai() const { return m_ai; }
  bool aiLoading() const { return m_aiLoading; }
  bool aiLoaded() const { return m_aiLoaded; }
  const std::optional<SupportConsoleFailure>& aiFailure() const { return m_aiFailure; }
  const QList<support_console::SupportCall>& calls() const { return m_calls; }
  bool callsLoading() const { return m_callsLoading; }
  bool callsLoaded() const { return m_callsLoaded; }
  const std::optional<SupportConsoleFailure>& callsFailure() const { return m_callsFailure; }
  const std::optional<SupportSupervisorSession>& supervisorSession() const { return m_supervisorSession; }
  bool supervising() const { return m_supervising; }
  const std::optional<SupportConsoleFailure>& superviseFailure() const { return m_superviseFailure; }

  QCoro::Task<> loadAi(QString grantId);
  QCoro::Task<> loadCalls(QString grantId, QString userId);
  // Drops a held seat at once; the new seat, or none when the request failed.
  QCoro::Task<std::optional<SupportSupervisorSession>> supervise(QString callId, QString grantId, QString userId);
  // Nothing is sent: the seat is only forgotten.
  void dismissSupervisorSession();
  void clear();

private:
  enum class Kind { ai, calls, supervise };

  const SupportConsoleGateway& m_gateway;
  std::optional<SupportCustomerAi> m_ai;
  bool m_aiLoading = false;
  bool m_aiLoaded = false;
  std::optional<SupportConsoleFailure> m_aiFailure;
  QList<support_console::SupportCall> m_calls;
  bool m_callsLoading = false;
  bool m_callsLoaded = false;
  std::optional<SupportConsoleFailure> m_callsFailure;
  std::optional<SupportSupervisorSession> m_supervisorSession;
  bool m_supervising = false;
  std::optional<SupportConsoleFailure> m_superviseFailure;

  LatestRead m_reads;
  // The newest read of each kind, across clears: it owns the running flag.
  std::array<quint64, 3> m_newest{};
};
