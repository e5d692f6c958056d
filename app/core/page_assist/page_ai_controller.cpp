#include "core/page_assist/page_ai_controller.h"

#include "core/page_assist/page_assist_process_state.h"
#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "core/services/ai_platform/ai_platform_api.h"

#include <QPointer>

#include <algorithm>
#include <optional>

namespace {
quint64& requestCounter() { return PageAssistProcessState::instance().requestCounter; }
}  // namespace

PageAiThreads& PageAiThreads::instance() { return AccountSession::current().get<PageAiThreads>(); }

std::shared_ptr<PageAiController> PageAiThreads::forRoute(const QString& route) {
  std::shared_ptr<PageAiController> controller;
  const auto it = std::find_if(m_threads.begin(), m_threads.end(), [&](const auto& e) { return e.first == route; });
  if (it != m_threads.end()) {
    controller = it->second;
    m_threads.erase(it);
  } else {
    // The least recently used go; a panel that still holds one keeps using it.
    while (m_threads.size() >= static_cast<size_t>(PageAiController::keptRoutes)) m_threads.erase(m_threads.begin());
    controller = std::make_shared<PageAiController>();
  }
  m_threads.emplace_back(route, controller);
  return controller;
}

QStringList PageAiThreads::routes() const {
  QStringList out;
  for (const auto& e : m_threads) out << e.first;
  return out;
}

std::shared_ptr<PageAiController> PageAiController::forRoute(const QString& route) {
  return PageAiThreads::instance().forRoute(route);
}

QString PageAiController::nextRequestId() {
  const qint64 micros = Clock::instance().nowMsSinceEpoch() * 1000;
  return QStringLiteral("page-ai-%1-%2").arg(micros).arg(requestCounter()++);
}

void PageAiController::notify() {
  if (!m_disposed) notifyListeners();
}

void PageAiController::dispose() { m_disposed = true; }

void PageAiController::clear() {
  m_turns.clear();
  m_failure = PageAiFailure::none;
  notify();
}

QCoro::Task<> PageAiController::ask(PromptBuilder buildPrompt, QString question) {
  const QString text = question.trimmed();
  if (text.isEmpty() || m_busy) co_return;
  if (AiCreditGate::instance().exhausted()) {
    m_failure = PageAiFailure::creditExhausted;
    notify();
    co_return;
  }
  const QList<PageAiTurn> earlier = m_turns;
  m_turns.append({true, text});
  m_busy = true;
  m_failure = PageAiFailure::none;
  notify();

  const QPointer<PageAiController> self(this);
  const SessionGuard session;
  std::optional<AiPlatformChatResult> result;
  try {
    const QString prompt = buildPrompt ? buildPrompt(earlier) : text;
    const QList<ComposerAttachment> none;
    const std::optional<QString> requestId = nextRequestId();
    result = co_await AiPlatformApi::chat(prompt, none, requestId);
  } catch (...) {
    // A transport or server failure, or a prompt that could not be built: no answer.
    result.reset();
  }
  if (!self) co_return;
  m_busy = false;
  if (session) AiCreditGate::instance().noteStatus(result && !result->ok() ? result->error : std::nullopt);
  const QString answer = result ? result->text.trimmed() : QString();
  if (result && result->ok() && !answer.isEmpty()) {
    m_turns.append({false, answer});
    m_failure = PageAiFailure::none;
  } else if (!result) {
    m_failure = PageAiFailure::unavailable;
  } else {
    m_failure = AiCreditGate::isCreditCode(result->error) ? PageAiFailure::creditExhausted : PageAiFailure::unavailable;
  }
  notify();
}
