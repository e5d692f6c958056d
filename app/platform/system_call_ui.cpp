/*
 * Resolves the call screen through the AppRoot, naming MissingSystemCallUi as the fallback type.
 */
#include "platform/system_call_ui.h"

#include "core/runtime/service_owner.h"

SystemCallUi& SystemCallUi::instance() { return AppRoot::current().port<SystemCallUi, MissingSystemCallUi>(); }

void SystemCallUi::setInstance(std::unique_ptr<SystemCallUi> ui) { AppRoot::current().setPort(std::move(ui)); }

QCoro::Task<> MissingSystemCallUi::endCall(QString) {
  throw SystemCallUiUnavailable();
  // Never reached, but it makes this a coroutine, so the exception surfaces when the task is
  // awaited.
  co_return;
}
