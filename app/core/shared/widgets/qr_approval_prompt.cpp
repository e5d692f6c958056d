/*
 * Asks for a yes or no before a QR sign-in, through the function held in the process state when
 * one is set and through the standard dialog otherwise.
 */
#include "core/shared/widgets/qr_approval_prompt.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/widgets/shared_widgets_process_state.h"
#include "l10n/keys/comm.h"

#include <QLabel>
#include <QPointer>

namespace {
QrApprovalPrompt::Ask& qrApprovalAsk() { return SharedWidgetsProcessState::instance().qrApprovalAsk.get(); }
}  // namespace

QCoro::Task<bool> QrApprovalPrompt::ask(QWidget* context, std::optional<QString> displayName) {
  // This comes before the check on context, so an installed function also answers a caller without
  // a widget.
  if (auto& scripted = qrApprovalAsk()) co_return co_await scripted(context, std::move(displayName));
  if (!context) co_return false;
  const AppLocalizations& t = AppLocalizations::of(context);
  const QString name = displayName && !displayName->isEmpty() ? *displayName : t.text(tx::commAuthQrThisAccount);
  auto* body = new QLabel(t.text(tx::commAuthQrApproveBody, name));
  body->setObjectName(QStringLiteral("qr-approve-confirm-body"));
  // The account name is part of this text, so tags in it must stay plain characters.
  body->setTextFormat(Qt::PlainText);
  const auto answer = co_await HalvixDialog::show<bool>(context, t.text(tx::commAuthQrApproveTitle), body, t.text(tx::commAuthApprove));
  co_return answer.value_or(false);
}

void QrApprovalPrompt::setAsk(Ask ask) { qrApprovalAsk() = std::move(ask); }
