/*
 * Builds a dialog around one text field and suspends the calling coroutine until the overlay
 * presenter delivers an answer. The builder lambda makes the panel, and its confirm callback
 * passes the result to the presenter's close function: a string for a confirmed reason, an invalid
 * variant for a cancel. The coroutine then turns that variant into the optional its caller awaits.
 */
#include "features/support_console/presentation/widgets/support_reason_dialog.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/support.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace SupportReasonDialog {

QCoro::Task<std::optional<QString>> ask(QWidget* context, QString fieldLabel, QString title,
                                        std::optional<QString> warning) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const QString confirmLabel = t.text(tx::supportConsoleConfirm);
  const QString cancelLabel = t.text(tx::supportConsoleRequestCancel);
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("SupportReasonDialog");
  // Captures by copy, so the panel's texts do not hang on the caller's strings. The translations
  // are read before this point and their reference is not captured.
  request.build = [=](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (warning) {
      auto* banner = new HalvixBanner(*warning, HalvixTone::alert, std::nullopt, content);
      banner->setObjectName(QStringLiteral("support-reason-warning"));
      banner->setIcon(NavGlyphs::icon(QStringLiteral("sync_problem"), 20, hv(content).alert));
      column->addWidget(banner);
    }
    HalvixTextFieldOptions options;
    options.label = fieldLabel;
    auto* field = new HalvixTextField(options, content);
    field->setObjectName(QStringLiteral("support-reason-field"));
    column->addWidget(field);
    QPointer<HalvixTextField> reason(field);
    HalvixDialogOptions dialog;
    dialog.cancelLabel = cancelLabel;
    QWidget* panel = HalvixDialog::buildPanel(title, content, confirmLabel, dialog, [close, reason](bool confirmed) {
      if (!confirmed) {
        close(QVariant());
        return;
      }
      // The QPointer makes a field that is already destroyed read as empty text. Blank text never
      // reaches close, which backs up the disabled confirm button.
      const QString text = reason ? reason->text().trimmed() : QString();
      if (!text.isEmpty()) close(text);
    });
    // Found under the panel's own object name and then renamed, so later lookups need the new
    // name. It is disabled here because textChanged reports only later edits.
    auto* confirm = panel->findChild<QWidget*>(QStringLiteral("halvix-dialog-confirm"));
    if (confirm) {
      confirm->setObjectName(QStringLiteral("support-reason-confirm"));
      confirm->setEnabled(false);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(field->editor())) {
      QPointer<QWidget> button(confirm);
      QObject::connect(edit, &QLineEdit::textChanged, edit, [button](const QString& text) {
        if (button) button->setEnabled(!text.trimmed().isEmpty());
      });
    }
    return panel;
  };
  const QVariant answer = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // The cancel path's invalid variant fails this type test, as does any other answer that is not a
  // string.
  if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return answer.toString();
}

}  // namespace SupportReasonDialog
