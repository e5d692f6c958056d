/*
 * Keeps one exhausted flag, fed from two sides: noteStatus() sets it from a turn's error code,
 * refresh() from the balance and the selection. Both go through setExhausted(), which signals real
 * changes only.
 */
#include "core/services/ai_platform/ai_credit_gate.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"

#include <QPointer>

#include <exception>

AiCreditGate::AiCreditGate(AccountSession::Key) {}

AiCreditGate& AiCreditGate::instance() { return AccountSession::current().get<AiCreditGate>(); }

bool AiCreditGate::isCreditCode(const std::optional<QString>& code) {
  if (!code) return false;
  const QString c = code->trimmed().toLower();
  return c == u"credit_exhausted" || c == u"out_of_credits" || c == u"out_of_credit";
}

// A code outside the credit ones, or none, clears the flag.
void AiCreditGate::noteStatus(const std::optional<QString>& code) { setExhausted(isCreditCode(code)); }

void AiCreditGate::setExhausted(bool value) {
  if (value == m_exhausted) return;
  m_exhausted = value;
  emit exhaustedChanged(value);
}

QCoro::Task<> AiCreditGate::refresh() {
  if (m_inFlight) co_return;
  Clock& clock = Clock::instance();
  if (m_lastFetchMs && clock.monotonicMs() - *m_lastFetchMs < refreshIntervalMs) co_return;
  m_inFlight = true;
  // The gate belongs to the session and may be destroyed during the awaits, so members are touched
  // again only after this pointer is checked.
  QPointer<AiCreditGate> self(this);
  // Both requests are out before either is awaited.
  QCoro::Task<std::optional<AiPlatformCredits>> creditsTask = AiPlatformCreditsApi::getCredits();
  QCoro::Task<AiPlatformSelection> selectionTask = AiPlatformApi::getSelection();
  const std::optional<AiPlatformCredits> credits = co_await std::move(creditsTask);
  std::optional<AiPlatformSelection> selection;
  try {
    selection = co_await std::move(selectionTask);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_credit_gate.refresh"));
  }
  if (!self) co_return;
  if (!selection) {
    m_inFlight = false;
    co_return;
  }
  // Noted once the selection has arrived: a failed selection can be retried at once, a missing
  // balance waits out the interval.
  m_lastFetchMs = Clock::instance().monotonicMs();
  if (!credits) {
    m_inFlight = false;
    co_return;
  }
  // Managed with allowance 100 and 0 available is used up; a negative allowance never is.
  const bool used = selection->source != u"managed"
                        ? false
                        : credits->allowanceCredits >= 0 && credits->totalAvailable < 1;
  setExhausted(used);
  m_inFlight = false;
}
