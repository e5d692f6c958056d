/*
 * Checks a typed code against a phone number: a controller holds the state and makes the calls,
 * and a widget draws from it. A full entry or the verify button leads to verify(), the other
 * buttons to resend() and later(). Both requests set m_busy, emit changed() and suspend; changed()
 * makes the sheet render again. A verified code or a postponed check leaves through the close
 * callback, which showPhoneVerifySheet() turns into the bool its caller awaits.
 */
#include "features/settings/presentation/widgets/phone_verify_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_otp_field.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "features/auth/services/phone_verification_service.h"
#include "l10n/keys/core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

PhoneVerifySheetController::PhoneVerifySheetController(QString phone, RequestCode requestCode, ConfirmCode confirmCode,
                                                       std::function<void(bool)> close, QObject* parent)
    : QObject(parent),
      m_phone(std::move(phone)),
      m_requestCode(std::move(requestCode)),
      m_confirmCode(std::move(confirmCode)),
      m_close(std::move(close)) {}

// Keeps the digits in m_code because verify() takes no argument: after a failed check the button
// can send the same code again without retyping.
QCoro::Task<> PhoneVerifySheetController::completed(QString digits) {
  // A completion while a request runs changes nothing.
  if (m_busy) co_return;
  m_code = digits;
  co_await verify();
}

QCoro::Task<> PhoneVerifySheetController::verify() {
  // Before the first full entry m_code is empty, so 0 != 6 and a press of the button ends here
  // without a request.
  if (m_busy || m_code.size() != kCodeLength) co_return;
  // The controller can be destroyed while the request is awaited; the pointer then reads null and
  // no member may be touched after the wait.
  QPointer<PhoneVerifySheetController> self(this);
  m_busy = true;
  m_error.reset();
  Q_EMIT changed();
  bool verified = false;
  try {
    verified = co_await m_confirmCode(m_phone, m_code);
  } catch (...) {
    // A failed check reads as a wrong code; the user may enter it again.
    verified = false;
  }
  if (!self) co_return;
  if (verified) {
    // m_busy stays true here, so later(), resend() and another verify() do nothing from now on and
    // the answer is not given twice. Closing may delete the sheet and this controller with it,
    // hence the return without touching a member.
    if (m_close) m_close(true);
    co_return;
  }
  m_busy = false;
  m_error = AppLocalizations::of(parent() ? parent() : this).text(tx::coreVerifyCodeWrong);
  Q_EMIT changed();
}

// Shares the busy flag and the lifetime check with verify(). A refused request and one that throws
// end in the same message, and m_code keeps its value.
QCoro::Task<> PhoneVerifySheetController::resend() {
  if (m_busy) co_return;
  QPointer<PhoneVerifySheetController> self(this);
  m_busy = true;
  m_error.reset();
  Q_EMIT changed();
  bool sent = false;
  try {
    sent = co_await m_requestCode(m_phone);
  } catch (...) {
    // Not sent: the sheet says the code could not be resent.
    sent = false;
  }
  if (!self) co_return;
  m_busy = false;
  if (sent)
    m_error.reset();
  else
    m_error = AppLocalizations::of(parent() ? parent() : this).text(tx::coreVerifyResendFailed);
  Q_EMIT changed();
}

void PhoneVerifySheetController::later() {
  // While a request runs its result decides, so postponing is ignored. An empty m_close is
  // allowed.
  if (!m_busy && m_close) m_close(false);
}

PhoneVerifySheet::PhoneVerifySheet(QString phone, PhoneVerifySheetController::RequestCode requestCode,
                                   PhoneVerifySheetController::ConfirmCode confirmCode, std::function<void(bool)> close,
                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("phone-verify-sheet"));
  // The sheet is the parent, so the controller lasts as long as the buttons whose callbacks hold
  // the bare pointer c.
  m_controller = new PhoneVerifySheetController(std::move(phone), std::move(requestCode), std::move(confirmCode),
                                                std::move(close), this);
  const AppLocalizations& t = AppLocalizations::of(this);
  PhoneVerifySheetController* c = m_controller;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  auto* body = new QLabel(t.text(tx::coreVerifyPhoneBody, c->phone()), this);
  body->setObjectName(QStringLiteral("phone-verify-body"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  column->addWidget(body);

  m_otp = new HalvixOtpField(PhoneVerifySheetController::kCodeLength, [c](const QString& digits) {
    fireAndForget(c->completed(digits), QStringLiteral("phone_verify.completed"));
  }, this);
  m_otp->setObjectName(QStringLiteral("phone-verify-code"));
  column->addWidget(m_otp, 0, Qt::AlignHCenter);

  m_error = new QLabel(this);
  m_error->setObjectName(QStringLiteral("phone-verify-error"));
  m_error->setTextFormat(Qt::PlainText);
  m_error->setWordWrap(true);
  column->addWidget(m_error);
  HalvixContext::onThemeChanged(body, [this, body] {
    const QFont font = HalvixContext::textTheme().bodyMedium.font();
    HalvixPaint::styleLabel(body, font, hv(this).textMuted);
    HalvixPaint::styleLabel(m_error, font, hv(this).alert);
  });

  m_verify = new HalvixButton(t.text(tx::coreVerify), [c] { fireAndForget(c->verify(), QStringLiteral("phone_verify.verify")); },
                              HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  m_verify->setObjectName(QStringLiteral("phone-verify-submit"));
  m_verify->setFullWidth(true);
  column->addWidget(m_verify);

  auto* row = new QHBoxLayout;
  m_resend = new HalvixButton(t.text(tx::coreResendCode), [c] { fireAndForget(c->resend(), QStringLiteral("phone_verify.resend")); },
                              HalvixButtonVariant::ghost, HalvixButtonSize::sm, this);
  m_resend->setObjectName(QStringLiteral("phone-verify-resend"));
  m_later = new HalvixButton(t.text(tx::coreVerifyLater), [c] { c->later(); }, HalvixButtonVariant::ghost, HalvixButtonSize::sm,
                             this);
  m_later->setObjectName(QStringLiteral("phone-verify-later"));
  row->addWidget(m_resend);
  row->addStretch(1);
  row->addWidget(m_later);
  column->addLayout(row);

  // The signal covers later changes; the first state needs its own render(), which hides the still
  // empty error label.
  connect(c, &PhoneVerifySheetController::changed, this, [this] { render(); });
  render();
}

// Sets the widgets from the controller's state without comparing it with what was shown before.
// The code field is left alone, since completed() drops digits that arrive during a request.
void PhoneVerifySheet::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool busy = m_controller->isBusy();
  m_verify->setLabel(busy ? t.text(tx::coreVerifying) : t.text(tx::coreVerify));
  m_verify->setLoading(busy);
  m_verify->setEnabled(!busy);
  m_resend->setEnabled(!busy);
  m_later->setEnabled(!busy);
  const auto error = m_controller->error();
  m_error->setVisible(error.has_value());
  m_error->setText(error.value_or(QString()));
}

QCoro::Task<bool> showPhoneVerifySheet(QWidget* context, QString phone) {
  QPointer<QWidget> screen(context);
  if (!screen) co_return false;
  // The builder keeps its own phone, and the inner callback copies close, because that reference
  // need not outlive the builder's call.
  const HalvixBottomSheet::ContentBuilder build = [phone](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new PhoneVerifySheet(phone, &PhoneVerificationService::requestCode, &PhoneVerificationService::confirmCode,
                                [close](bool verified) { close(QVariant(verified)); });
  };
  const QString title = AppLocalizations::of(screen).text(tx::coreVerifyPhoneTitle);
  auto sheet = HalvixBottomSheet::show<bool>(screen, build, title, true);
  // Empty when the sheet went away without an answer, which counts as not verified.
  const std::optional<bool> closed = co_await std::move(sheet);
  co_return closed.value_or(false);
}
