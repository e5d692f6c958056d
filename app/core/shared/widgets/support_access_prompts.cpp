/*
 * Binds a danger confirmation and a snack bar to one widget, so callers can ask and tell without
 * holding that widget themselves.
 */
#include "core/shared/widgets/support_access_prompts.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/keys/common.h"

#include <QLabel>

SupportAccessPrompts SupportAccessPrompts::over(QWidget* context) {
  // Both callbacks copy this guarded pointer; once the widget is destroyed, a confirmation answers
  // false and a snack does nothing.
  QPointer<QWidget> where(context);
  SupportAccessPrompts prompts;
  prompts.confirmDanger = [where](QString title, QString body, QString confirmLabel) -> QCoro::Task<bool> {
    if (!where) co_return false;
    auto* text = new QLabel(body);
    // Markup in the body is shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    options.cancelLabel = AppLocalizations::of(where).text(tx::commonCancel);
    const std::optional<bool> answer = co_await HalvixDialog::show<bool>(where, title, text, confirmLabel, options);
    // A dialog closed without an answer counts as a refusal.
    co_return answer.value_or(false);
  };
  prompts.snack = [where](const QString& text, HalvixTone tone) {
    if (where) HalvixSnackbar::show(where, text, tone);
  };
  return prompts;
}
