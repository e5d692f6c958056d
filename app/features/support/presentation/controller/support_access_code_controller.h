#pragma once

// The state of the member's support access code page: the first pending
// request of a support agent, its one-time code and the countdown to the
// code's expiry, with copy and deny. Lives as long as its page.

#include "core/shared/widgets/support_access_prompts.h"
#include "features/support_consent/data/my_support_access_gateway.h"

#include "core/runtime/clock.h"
#include "core/runtime/latest_read.h"
#include "core/runtime/value_notifier.h"

#include <QString>

#include <optional>

class SupportAccessCodeController : public ChangeNotifier {
  Q_OBJECT
public:
  explicit SupportAccessCodeController(SupportAccessPrompts prompts, QObject* parent = nullptr);
  ~SupportAccessCodeController() override;

  bool isLoading() const { return m_loading; }
  bool isDenying() const { return m_denying; }
  const std::optional<QString>& failure() const { return m_failure; }
  const std::optional<QString>& grantId() const { return m_grantId; }
  // None: no pending request. Empty: the code went out by text message or e-mail.
  const std::optional<QString>& code() const { return m_code; }
  const QString& requestedBy() const { return m_requestedBy; }
  const QString& reason() const { return m_reason; }
  const QString& scopeDescription() const { return m_scopeDescription; }
  const QString& codeDelivery() const { return m_codeDelivery; }
  int secondsLeft() const { return m_secondsLeft; }
  bool isCountingDown() const { return m_countdown.isActive(); }

  bool hasRequest() const { return m_code.has_value(); }
  bool canCopy() const { return m_secondsLeft > 0 && m_code && !m_code->isEmpty(); }
  bool canDeny() const { return !m_denying && m_secondsLeft > 0 && m_grantId && !m_grantId->isEmpty(); }

  // "2:05" for 125 s; the minutes are not padded.
  QString countdown() const { return minutesSeconds(m_secondsLeft); }
  // A six-character code as "123 456"; any other unchanged; none as empty.
  QString grouped() const { return groupedCode(m_code); }
  static QString minutesSeconds(int seconds);
  static QString groupedCode(const std::optional<QString>& code);

  // Reads the first pending request and restarts the countdown; also the pull to refresh.
  QCoro::Task<> load();
  // Puts the code, ungrouped, on the clipboard.
  void copyCode();
  // Asks, then revokes the pending request.
  QCoro::Task<> deny();

private:
  void tick();

  SupportAccessPrompts m_prompts;
  const MySupportAccessGateway& m_gateway = MySupportAccessGateway::instance();
  LatestRead m_reads;
  bool m_loading = true;
  bool m_denying = false;
  std::optional<QString> m_failure;
  std::optional<QString> m_grantId;
  std::optional<QString> m_code;
  QString m_requestedBy;
  QString m_reason;
  QString m_scopeDescription;
  QString m_codeDelivery = QStringLiteral("app");
  int m_secondsLeft = 0;
  // The code's end on the monotonic clock: each tick reads the time left from
  // it, so a tick that comes late never leaves the countdown behind.
  qint64 m_deadlineMs = 0;
  ClockTimer m_countdown;
};
