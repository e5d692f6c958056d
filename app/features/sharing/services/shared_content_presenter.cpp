/*
 * Opens a full-screen page for content shared into the app, one page at a time. start() registers
 * present() with the share service before initializing it, so what that brings in has a receiver.
 * A payload that cannot be shown yet goes back to the service's buffer, which is flushed when the
 * page closes or recheck() runs.
 */
#include "features/sharing/services/shared_content_presenter.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/app_link_actions.h"

#include <QPointer>
#include <QVariant>

#include <exception>
#include <utility>

SharedContentPresenter& SharedContentPresenter::instance() { return AppRoot::current().get<SharedContentPresenter>(); }

void SharedContentPresenter::start() {
  SharedIntentService::instance().setPresenter(
      [this](SharedPayload payload) { fireAndForget(present(std::move(payload)), QStringLiteral("app_link.share")); });
  SharedIntentService::instance().initialize();
}

QCoro::Task<> SharedContentPresenter::present(SharedPayload payload) {
  if (payload.isEmpty()) co_return;
  auto& shared = SharedIntentService::instance();
  const QString userId = co_await linkSignedInUserId();
  auto* nav = dynamic_cast<Navigator*>(AppNavigator::key());
  // Signed in but with no navigator yet: the payload is tried again after the next frame.
  if (!userId.isEmpty() && !AppNavigator::key()) {
    shared.buffer(std::move(payload));
    FrameCallbacks::instance().addPostFrameCallback(nullptr, [] { SharedIntentService::instance().flushBuffered(); });
    co_return;
  }
  if (userId.isEmpty() || m_pageOpen || !nav) {
    shared.buffer(std::move(payload));  // shown after the next sign-in
    co_return;
  }
  // Set with no await since the check above, so a second payload cannot slip in between.
  m_pageOpen = true;
  QPointer<Navigator> guard(nav);
  std::exception_ptr failure;
  try {
    RouteTarget target;
    target.screen = QStringLiteral("ShareToUserScreen");
    target.settings.name = QStringLiteral("/share");
    target.input = QVariant::fromValue(payload);
    target.typeName = QStringLiteral("FullscreenDialogRoute");
    co_await guard->pushRoute(AppRoutes::build(target));
  } catch (...) {
    // Held back so the steps below still run; otherwise one failed page would leave m_pageOpen set
    // and block later shares.
    failure = std::current_exception();
  }
  // Cleared before the flush, or a payload handed back to present() would be buffered again.
  m_pageOpen = false;
  shared.flushBuffered();
  if (failure) std::rethrow_exception(failure);
}

void SharedContentPresenter::recheck(const QString& site) {
  auto& shared = SharedIntentService::instance();
  shared.flushBuffered();
  fireAndForget(shared.checkInitialShare(), site);
}
