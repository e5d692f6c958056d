/*
 * Two coroutines each open an overlay on the calling screen, wait for its answer and turn it into
 * a plain bool. The screen can be destroyed during a wait, so both hold it in a QPointer and test
 * it again before showing a snack bar. Their strings are taken by value, because the caller's own
 * may be gone when the coroutine resumes.
 */
#include "core/shared/widgets/moderation_actions.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/widgets/report_sheet.h"
#include "core/services/ai_platform/moderation_api.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QLabel>
#include <QPointer>

QCoro::Task<bool> confirmBlockUser(QWidget* context, QString displayName, QString userId) {
  QPointer<QWidget> screen(context);
  if (!screen) co_return false;
  const AppLocalizations& t = AppLocalizations::of(screen);
  const QString name = displayName.isEmpty() ? t.text(tx::coreBlockUserThisUser) : displayName;
  auto* body = new QLabel(t.text(tx::coreBlockUserBody));
  body->setObjectName(QStringLiteral("block-user-body"));
  body->setTextFormat(Qt::PlainText);
  HalvixDialogOptions options;
  options.confirmVariant = HalvixButtonVariant::danger;
  options.cancelLabel = t.text(tx::commonCancel);
  options.cancelVariant = HalvixButtonVariant::secondary;
  auto dialog = HalvixDialog::show<bool>(screen, t.text(tx::coreBlockUserTitle, name), body, t.text(tx::coreBlockAction), options);
  const std::optional<bool> answer = co_await std::move(dialog);
  // A dialog closed without an answer gives an empty optional, which counts as a no.
  if (!answer.value_or(false)) co_return false;
  bool blocked = false;
  try {
    blocked = co_await ModerationApi::block(userId);
  } catch (...) {
    // Not blocked: the snackbar below tells the user.
    blocked = false;
  }
  if (screen) {
    // Looked up again after the waits instead of reusing `t`, which was fetched before them.
    const AppLocalizations& now = AppLocalizations::of(screen);
    HalvixSnackbar::show(screen, blocked ? now.text(tx::coreUserBlocked) : now.text(tx::coreBlockUserFailed),
                         blocked ? HalvixTone::neutral : HalvixTone::alert);
  }
  // The result is returned even when the screen is gone and no snack bar was shown.
  co_return blocked;
}

QCoro::Task<bool> showReportSheet(QWidget* context, QString reportedText, QString targetType,
                                  std::optional<QString> targetId) {
  QPointer<QWidget> screen(context);
  if (!screen) co_return false;
  const ReportTarget target{reportedText, targetType, targetId};
  // `target` is captured by value, so the builder carries its own copy of the reported text and
  // ids. The sheet's outcome travels through `close` as a QVariant and comes back below as the
  // optional bool.
  const HalvixBottomSheet::ContentBuilder build = [target](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new ReportSheet(target, [close](bool outcome) { close(QVariant(outcome)); });
  };
  const QString title = AppLocalizations::of(screen).text(tx::coreReportContentTitle);
  auto sheet = HalvixBottomSheet::show<bool>(screen, build, title, true);
  const std::optional<bool> closed = co_await std::move(sheet);
  const bool accepted = closed.value_or(false);
  if (accepted && screen) HalvixSnackbar::show(screen, AppLocalizations::of(screen).text(tx::coreReportThanks));
  co_return accepted;
}
