#pragma once

// One page's conversation with the assistant: the questions and answers on
// one route, whether an answer is awaited and why the last attempt failed.
// A controller per route outlives the panel that shows it; the account
// keeps the twelve routes used last. Each question is one AI platform chat
// request carrying the whole prompt, so the last turns travel inside it.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct PageAiTurn {
  bool isUser = false;
  QString text;  // trimmed

  bool operator==(const PageAiTurn&) const = default;
};

enum class PageAiFailure { none, unavailable, creditExhausted };

class PageAiController final : public ChangeNotifier {
  Q_OBJECT
public:
  using PromptBuilder = std::function<QString(const QList<PageAiTurn>& earlier)>;

  static constexpr int keptRoutes = 12;

  PageAiController() = default;

  // The route's controller in the live session, made when needed; the
  // route becomes the most recently used.
  static std::shared_ptr<PageAiController> forRoute(const QString& route);

  QList<PageAiTurn> turns() const { return m_turns; }
  bool busy() const { return m_busy; }
  PageAiFailure failure() const { return m_failure; }

  // Never fails: a blank question or one while busy changes nothing; with
  // the credit used up nothing is sent. An answer that arrives after a
  // clear is kept, as the only turn.
  QCoro::Task<> ask(PromptBuilder buildPrompt, QString question);
  void clear();
  // No more notices.
  void dispose();

  // "page-ai-" + microseconds since the epoch + "-" + a counter that only grows.
  static QString nextRequestId();

private:
  void notify();

  QList<PageAiTurn> m_turns;
  bool m_busy = false;
  bool m_disposed = false;
  PageAiFailure m_failure = PageAiFailure::none;
};

// The account's page conversations, least recently used first.
class PageAiThreads final {
public:
  explicit PageAiThreads(AccountSession::Key) {}
  static PageAiThreads& instance();

  std::shared_ptr<PageAiController> forRoute(const QString& route);
  QStringList routes() const;

private:
  std::vector<std::pair<QString, std::shared_ptr<PageAiController>>> m_threads;
};
