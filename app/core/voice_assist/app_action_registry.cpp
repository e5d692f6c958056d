/*
 * Runs an app action by name and turns its outcome into a ClientActionResult. perform goes through
 * fixed gates: find the action, check its arguments, get approval if actionNeedsConfirmation asks
 * for it, find the executor, run it. The context is perform's own copy; the confirmation gets it
 * by reference, so the approval recorded there is what the executor later reads.
 */
#include "core/voice_assist/app_action_registry.h"

#include "core/observability/app_errors.h"
#include "core/voice_assist/ai_call_briefs.h"

#include <exception>
#include <utility>

// An empty road equals none of the roads compared here and falls to the last line, as most AI
// roads do. A "profile" action that is not sensitive thus runs unasked on userCommand, but needs
// approval on spokenCommand or with no road.
bool actionNeedsConfirmation(const HvAction& action, const std::optional<ActionRoad>& road) {
  if (action.risk == HvActionRisk::sensitive) return true;
  if (road == ActionRoad::userCommand) return false;
  const bool profile = action.confirmation == u"profile";
  if (road == ActionRoad::spokenCommand) return profile;
  // The hub's requests come unasked from a server: ending the user's call or
  // changing a setting is theirs to approve.
  if (road == ActionRoad::aiHub && (action.name == u"end_call" || hvSettingsActionNames().contains(action.name)))
    return true;
  return profile || action.name == u"answer_call";
}

void AppActionRegistry::setExecutor(const QString& name, Executor executor) {
  m_executors.insert(name, std::move(executor));
}

namespace {

// Restores the registry's surface when the executor is done, however it ends.
class SurfaceGuard {
public:
  SurfaceGuard(HvActionSurface& slot, HvActionSurface now) : m_slot(slot), m_before(slot) { m_slot = now; }
  ~SurfaceGuard() { m_slot = m_before; }
  SurfaceGuard(const SurfaceGuard&) = delete;
  SurfaceGuard& operator=(const SurfaceGuard&) = delete;

private:
  HvActionSurface& m_slot;
  HvActionSurface m_before;
};

}  // namespace

QCoro::Task<ClientActionResult> AppActionRegistry::perform(QString name, QJsonObject args, Confirm confirm,
                                                           ActionContext context) {
  const HvAction* action = hvUiActionByName(name);
  if (!action) co_return ClientActionResult::fail(QStringLiteral("unknown action: ") + name);
  try {
    validateActionArgs(name, args);
  } catch (const ActionValidationError& error) {
    co_return ClientActionResult::fail(error.message());
  }

  if (actionNeedsConfirmation(*action, context.road)) {
    // Stays false when the caller passed no confirm callback, so an action that needs approval is
    // then refused rather than run.
    bool approved = false;
    context.confirmed = true;
    if (confirm) {
      try {
        approved = co_await confirm(*action, args, context);
      } catch (...) {
        AppErrors::reportCaught(QStringLiteral("ai.confirm.failed"), QStringLiteral("error"));
        approved = false;
      }
    }
    if (!approved) {
      // A refusal with a code of its own reaches the caller as that code plus a brief; a blank
      // code falls through to the general text.
      if (context.refusal && !context.refusal->code.trimmed().isEmpty()) {
        const QString code = context.refusal->code.trimmed();
        const QJsonObject value{{"ok", false},
                                {"placed", false},
                                {"error", code},
                                {"message", aiCallRefusalBrief(code, context.refusal->detail)}};
        co_return ClientActionResult{false, QJsonValue(value), code};
      }
      co_return ClientActionResult::fail(name + QStringLiteral(" requires user confirmation"));
    }
  }

  const auto executor = m_executors.constFind(name);
  if (executor == m_executors.constEnd())
    co_return ClientActionResult::fail(QStringLiteral("no executor wired for \"") + name + u'"');
  // A copy is run, because the table may change while the executor is suspended, and the iterator
  // could then dangle.
  const Executor run = *executor;

  SurfaceGuard guard(m_surface, context.surface);
  try {
    const QJsonValue value = co_await run(args, context);
    // An executor can also report failure without throwing, through an object whose "ok" is false:
    // {"ok": false, "error": "call_failed"} fails with the text call_failed and keeps the whole
    // object as value. An object without "ok", or a plain true, counts as success.
    if (value.isObject() && value.toObject().value("ok") == QJsonValue(false)) {
      const QJsonValue error = value.toObject().value("error");
      const QString text = error.isString() ? error.toString()
                           : (error.isUndefined() || error.isNull()) ? name + QStringLiteral(" failed")
                                                                     : error.toVariant().toString();
      co_return ClientActionResult{false, value, text};
    }
    co_return ClientActionResult::success(value);
  } catch (const std::exception& error) {
    co_return ClientActionResult::fail(name + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
  } catch (...) {
    // Whatever the executor threw is the action's failure, told to the caller.
    co_return ClientActionResult::fail(name + QStringLiteral(" failed: unknown error"));
  }
}
