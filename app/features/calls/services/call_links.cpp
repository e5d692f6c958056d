#include "features/calls/services/call_links.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/services/link_ids.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "l10n/keys/link.h"

#include <utility>

QCoro::Task<> CallLinks::handle(QUrl link, AppLinkActions& links) {
  QString peer = LinkIds::firstSegment(link);
  if (peer.isEmpty()) peer = LinkIds::query(link, QStringLiteral("user"));
  if (peer.isEmpty()) peer = LinkIds::query(link, QStringLiteral("userId"));
  const bool video = LinkIds::query(link, QStringLiteral("video")) == u"true";
  co_await call(peer, video, links);
}

QCoro::Task<> CallLinks::call(QString peerId, bool video, AppLinkActions& links) {
  if (peerId.isEmpty() || !LinkIds::acceptable(peerId)) co_return;
  // A call needs an account: signed out, the link waits for the sign-in.
  const QString userId = co_await links.signedInUserId();
  if (userId.isEmpty()) {
    AppLinkActions* actions = &links;
    links.waitForSignIn(
        [actions, peerId, video] { fireAndForget(call(peerId, video, *actions), QStringLiteral("app_link.call")); });
    co_return;
  }
  LinkConfirmation request;
  request.kind = video ? LinkConfirmation::Kind::videoCall : LinkConfirmation::Kind::call;
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  request.title = video ? t.text(tx::linkVideoCallTitle) : t.text(tx::linkCallTitle);
  request.body = t.text(tx::linkCallBody, LinkIds::shown(peerId));
  request.confirmLabel = t.text(tx::linkCallConfirm);
  const bool yes = co_await links.confirm(std::move(request));
  if (!yes) co_return;
  try {
    co_await CallManager::instance().startCall(peerId, video);
    // Once the call rings out the call's page shows it, wherever the app
    // was; a call that did not start leaves the page as it is.
    co_await CallPushBridge::ensureCallConsoleVisible();
  } catch (...) {
    // The user is told the call could not start.
    links.showMessage(QStringLiteral("Could not start the call."));
  }
}
