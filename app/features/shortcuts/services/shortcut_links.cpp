/*
 * Takes a shortcut link apart and decides between running a shortcut and opening the shortcuts
 * page. A run passes its gates in a fixed order: id, readiness, sign-in, preview, the user's yes.
 * Only then does the runner start.
 */
#include "features/shortcuts/services/shortcut_links.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/link_ids.h"
#include "features/shortcuts/services/shortcut_runner.h"
#include "l10n/keys/link.h"

#include <QStringList>

#include <optional>
#include <utility>

QCoro::Task<> ShortcutLinks::handle(QUrl link, AppLinkActions& links) {
  const QString action = LinkIds::firstSegment(link);
  const QString id = LinkIds::query(link, QStringLiteral("id"));
  co_await run(action, id, links);
}

QCoro::Task<> ShortcutLinks::run(QString action, QString id, AppLinkActions& links) {
  if (action == u"run" && !id.isEmpty()) {
    // A refused id, like an app that is not ready, ends the link without a message.
    if (!LinkIds::acceptable(id)) co_return;
    // Outside content can send this link: only a signed-in, ready app runs
    // anything, and only after the user said yes.
    if (!links.isReady()) co_return;
    const QString userId = co_await links.signedInUserId();
    if (userId.isEmpty()) {
      // The callback keeps this pointer, so the links object must outlive the wait for sign-in.
      // Afterwards run() starts from the top and goes through each check again.
      AppLinkActions* actions = &links;
      links.waitForSignIn(
          [actions, action, id] { fireAndForget(run(action, id, *actions), QStringLiteral("app_link.shortcut")); });
      co_return;
    }
    const std::optional<ShortcutPreview> preview = co_await ShortcutRunner::instance().preview(id);
    if (!preview) {
      links.showMessage(QStringLiteral("That shortcut no longer exists."));
      co_return;
    }
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    // Name and summaries are text from the shortcut, so they go through LinkIds before they are
    // placed in the question.
    const QString name = LinkIds::shown(preview->name);
    QStringList summaries;
    for (const QString& summary : preview->summaries) summaries.append(LinkIds::isolated(summary));
    LinkConfirmation request;
    request.kind = LinkConfirmation::Kind::shortcut;
    request.title = t.text(tx::linkShortcutTitle, name);
    request.body = summaries.isEmpty()
                       ? t.text(tx::linkShortcutBody, name)
                       : t.text(tx::linkShortcutBodyWithSteps, name, summaries.join(t.text(tx::linkShortcutStepSeparator)));
    request.confirmLabel = t.text(tx::linkShortcutConfirm);
    const bool yes = co_await links.confirm(std::move(request));
    if (!yes) co_return;
    // The run shows its own outcome.
    co_await ShortcutRunner::instance().runById(id);
    co_return;
  }
  // A "run" link with an empty id lands here too, like any other action.
  if (auto* nav = AppNavigator::key()) nav->pushNamed(QStringLiteral("/dashboard/shortcuts"));
}
