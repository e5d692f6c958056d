/*
 * Keeps a process-wide list of named start and end hooks, and the id of the user they were last
 * started for. A start or end changes that id first and then awaits the hooks one after another in
 * registration order. When one user replaces another, every end hook for the old user finishes
 * before the first start hook for the new one.
 */
#include "core/services/session/session_lifecycle.h"

#include "core/observability/app_errors.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/services_process_state.h"

#include <utility>
#include <vector>

namespace {
struct LifecycleRegistration {
  QString name;
  SessionLifecycle::Hook onStart;
  SessionLifecycle::Hook onEnd;
};

enum class LifecyclePhase { start, end };

}  // namespace

struct SessionHooksState {
  std::vector<LifecycleRegistration> hooks;  // in order of first registration
};

namespace {

SessionHooksState& lifecycleState() { return ServicesProcessState::instance().sessionHooks.get(); }
std::optional<QString>& hooksStartedFor() { return ServicesProcessState::instance().hooksStartedForUserId; }

// Works on a copy of the list, which also keeps each hook's captured data alive while its task is
// suspended, even if the hook is unregistered meanwhile. A hook removed during a firing therefore
// still runs in it.
QCoro::Task<> fireLifecycleHooks(LifecyclePhase phase, QString userId) {
  // Registrations made while hooks run only affect later firings.
  const auto snapshot = lifecycleState().hooks;
  for (const auto& reg : snapshot) {
    const auto& hook = phase == LifecyclePhase::start ? reg.onStart : reg.onEnd;
    // Either hook may be left empty by a service that needs only the other.
    if (!hook) continue;
    try {
      co_await hook(userId);
    } catch (...) {
      // One failing hook leaves a breadcrumb with its name, and the loop goes on to the next.
      AppErrors::breadcrumb(QStringLiteral("session hook failed: ") + reg.name + QStringLiteral(": ") +
                                GuardedZone::describe(std::current_exception()),
                            QStringLiteral("auth"), {}, QStringLiteral("warning"));
    }
  }
}
}  // namespace

void SessionLifecycle::registerHooks(const QString& name, Hook onStart, Hook onEnd) {
  auto& hooks = lifecycleState().hooks;
  // Replacing in place keeps the firing order: after A, B and A again, the order is still A, B.
  for (auto& reg : hooks) {
    if (reg.name == name) {
      reg.onStart = std::move(onStart);
      reg.onEnd = std::move(onEnd);
      return;
    }
  }
  hooks.push_back({name, std::move(onStart), std::move(onEnd)});
}

void SessionLifecycle::unregisterHooks(const QString& name) {
  auto& hooks = lifecycleState().hooks;
  std::erase_if(hooks, [&](const LifecycleRegistration& r) { return r.name == name; });
}

QCoro::Task<> SessionLifecycle::started(QString userId) {
  auto& startedFor = hooksStartedFor();
  if (userId.isEmpty() || startedFor == userId) co_return;
  // Changed before any hook runs: a second start for the same user during a
  // slow hook is ignored, an end during the start hooks ends this user.
  const auto previous = std::exchange(startedFor, userId);
  // Going from user 1 to user 2 fires end("1"), then start("2"). During those end hooks
  // currentUserId() already returns "2", so a hook must use the id it is given.
  if (previous) co_await fireLifecycleHooks(LifecyclePhase::end, *previous);
  co_await fireLifecycleHooks(LifecyclePhase::start, userId);
}

QCoro::Task<> SessionLifecycle::ended() {
  auto& startedFor = hooksStartedFor();
  if (!startedFor) co_return;
  // Cleared before the hooks run, so a second end during a slow hook returns at once and no hook
  // is ended twice.
  const QString previous = *std::exchange(startedFor, std::nullopt);
  co_await fireLifecycleHooks(LifecyclePhase::end, previous);
}

std::optional<QString> SessionLifecycle::currentUserId() { return hooksStartedFor(); }
