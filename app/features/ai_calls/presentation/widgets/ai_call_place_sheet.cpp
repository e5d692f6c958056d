/*
 * Takes a call to the user in two stages: a reason is written and sent to the controller for
 * confirmation, and the confirmed call is then approved and placed. m_confirmation decides the
 * stage, and refresh() shows the second page exactly when it holds a value. m_busy spans both
 * waits on the controller, so one request runs at a time. Errors are not kept here but read from
 * the controller's state, whenever it signals a change and on each refresh(). open() puts the
 * sheet in an overlay and returns the result of a placed call.
 */
#include "features/ai_calls/presentation/widgets/ai_call_place_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/voice_assist/ai_call_labels.h"
#include "features/ai_calls/presentation/controller/ai_calls_controller.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The text is left to the caller, since the title, message and error labels change while the sheet
// is open.
QLabel* aiPlaceLabel(QWidget* parent, qreal px, int weight, const QColor& color, const char* name) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  return label;
}

// Enter on the field submits, as the keyboard's done action; Shift+Enter breaks the line.
class AiPlaceSubmitFilter final : public QObject {
public:
  AiPlaceSubmitFilter(QObject* parent, std::function<void()> submit) : QObject(parent), m_submit(std::move(submit)) {}

protected:
  // Returning true swallows the key, so the editor does not also insert a line break. Key_Return
  // is the main key and Key_Enter the one on the number pad. With Shift held the event goes on to
  // the editor, which breaks the line.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
        m_submit();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> m_submit;
};

}  // namespace

// A null controller is allowed: the sheet is drawn, but both steps return at once and no error is
// shown.
AiCallPlaceSheet::AiCallPlaceSheet(AiCallsController* controller, Done done, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_done(std::move(done)) {
  setObjectName(QStringLiteral("ai-call-place-sheet"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(10);
  m_title = aiPlaceLabel(this, 18, 600, c.text, "ai-call-place-title");
  column->addWidget(m_title);
  auto* note = aiPlaceLabel(this, 12, 400, c.textMuted, "ai-call-place-note");
  note->setText(t.text(tx::aiCallsConfirmOnlyYou));
  column->addWidget(note);

  m_stages = new QStackedWidget(this);
  m_stages->setFrameShape(QFrame::NoFrame);
  auto* compose = new QWidget;
  compose->setObjectName(QStringLiteral("ai-call-place-compose"));
  auto* composeColumn = new QVBoxLayout(compose);
  composeColumn->setContentsMargins(0, 0, 0, 0);
  auto* fieldLabel = aiPlaceLabel(compose, 13, 500, c.textMuted, "ai-call-place-reason-label");
  fieldLabel->setText(t.text(tx::aiCallsComposeReasonLabel));
  composeColumn->addWidget(fieldLabel);
  m_reason = new QPlainTextEdit(compose);
  m_reason->setObjectName(QStringLiteral("ai-call-place-reason"));
  m_reason->setPlaceholderText(t.text(tx::aiCallsComposeReasonHint));
  // Tab moves on to the next control instead of writing a tab character, so the keyboard can leave
  // the field.
  m_reason->setTabChangesFocus(true);
  // The field is between two and four lines high, with 16 px added for its frame and margins. With
  // a line spacing of 18 px that is 52 to 88 px.
  const int lineHeight = m_reason->fontMetrics().lineSpacing();
  m_reason->setMinimumHeight(2 * lineHeight + 16);
  m_reason->setMaximumHeight(4 * lineHeight + 16);
  // Enter does not go through the Continue button, so disabling the button does not stop it; the
  // test of m_busy does. The field is the filter's parent and deletes it.
  m_reason->installEventFilter(new AiPlaceSubmitFilter(m_reason, [this] {
    if (!m_busy) fireAndForget(continueToConfirm(), QStringLiteral("ai_calls.place_continue"));
  }));
  composeColumn->addWidget(m_reason);
  m_tooShortText = aiPlaceLabel(compose, 12, 400, c.alert, "ai-call-place-too-short");
  m_tooShortText->setText(t.text(tx::aiCallsComposeReasonTooShort));
  composeColumn->addWidget(m_tooShortText);
  m_continue = new HalvixButton(t.text(tx::aiCallsComposeContinue), [this] {
    if (!m_busy) fireAndForget(continueToConfirm(), QStringLiteral("ai_calls.place_continue"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, compose);
  m_continue->setObjectName(QStringLiteral("ai-call-place-continue"));
  composeColumn->addWidget(m_continue, 0, Qt::AlignRight);
  // This page must be added first: refresh() picks the stages by index, 0 for writing and 1 for
  // confirming.
  m_stages->addWidget(compose);

  auto* confirm = new QWidget;
  confirm->setObjectName(QStringLiteral("ai-call-place-confirm"));
  auto* confirmColumn = new QVBoxLayout(confirm);
  confirmColumn->setContentsMargins(0, 0, 0, 0);
  m_message = aiPlaceLabel(confirm, 14, 400, c.text, "ai-call-place-message");
  m_message->setContentsMargins(12, 12, 12, 12);
  m_message->setStyleSheet(QStringLiteral("QLabel#ai-call-place-message{background:%1;border-radius:12px;}")
                               .arg(c.surfaceAlt.name(QColor::HexArgb)));
  confirmColumn->addWidget(m_message);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Dropping the confirmation is what leads back to the first stage. The written reason stays in
  // its field and can be edited, but it needs a new confirmation.
  m_cancel = new HalvixButton(t.text(tx::commonCancel), [this] {
    if (m_busy) return;
    m_confirmation.reset();
    refresh();
  }, HalvixButtonVariant::ghost, HalvixButtonSize::md, confirm);
  m_cancel->setObjectName(QStringLiteral("ai-call-place-cancel"));
  buttons->addWidget(m_cancel);
  m_confirm = new HalvixButton(t.text(tx::aiCallsConfirmCta), [this] {
    if (!m_busy) fireAndForget(placeApproved(), QStringLiteral("ai_calls.place_confirm"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, confirm);
  m_confirm->setObjectName(QStringLiteral("ai-call-place-confirm-call"));
  buttons->addWidget(m_confirm);
  confirmColumn->addLayout(buttons);
  m_stages->addWidget(confirm);
  column->addWidget(m_stages);

  m_error = aiPlaceLabel(this, 14, 400, c.alert, "ai-call-place-error");
  column->addWidget(m_error);
  column->addStretch(1);
  // Passing the sheet as context ends the connection when the sheet is destroyed, even if the
  // controller lives on.
  if (m_controller) connect(m_controller.data(), &ChangeNotifier::changed, this, [this] { refreshError(); });
  // Has to come after all widgets are built, because it sets nearly all of them. The stack already
  // stands at page 0, so refresh() sees no change of stage and moves no focus, which is why the
  // field gets it separately.
  refresh();
  m_reason->setFocus();
}

// The reason is trimmed here, so the length test and the controller see the same text. The other
// parts of the objective stay empty.
AiCallObjective AiCallPlaceSheet::objective() const {
  return AiCallObjective{m_reason->toPlainText().trimmed(), {}, {}, QString()};
}

void AiCallPlaceSheet::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool confirming = m_confirmation.has_value();
  m_title->setText(confirming ? t.text(tx::aiCallsConfirmTitle) : t.text(tx::aiCallsPlaceCta));
  // refresh() also runs when m_busy or m_tooShort changes. Comparing the index first keeps those
  // calls from moving the focus within a stage.
  if (m_stages->currentIndex() != (confirming ? 1 : 0)) {
    m_stages->setCurrentIndex(confirming ? 1 : 0);
    // The focus goes with the stage: the field to write in, or the confirmation to act on.
    if (confirming)
      m_confirm->setFocus();
    else
      m_reason->setFocus();
  }
  if (confirming) m_message->setText(m_confirmation->message);
  m_tooShortText->setVisible(m_tooShort);
  m_continue->setEnabled(!m_busy);
  m_reason->setReadOnly(m_busy);
  m_cancel->setEnabled(!m_busy);
  m_confirm->setEnabled(!m_busy);
  refreshError();
}

void AiCallPlaceSheet::refreshError() {
  const std::optional<QString> code = m_controller ? m_controller->state().errorCode : std::nullopt;
  // An empty code counts as no error, the same as a missing one.
  const bool shown = code && !code->isEmpty();
  if (shown) {
    const AppLocalizations& t = AppLocalizations::of(this);
    m_error->setText(t.text(tx::aiCallsNotPlaced, aiCallBlockedLabel(t, *code)));
  }
  m_error->setVisible(shown);
}

QCoro::Task<> AiCallPlaceSheet::continueToConfirm() {
  if (m_busy || !m_controller) co_return;
  const AiCallObjective plan = objective();
  // Counts the trimmed text: "  Buy milk  " has 8 characters left and is refused, "Buy milk 2" has
  // 10 and passes. Nothing is sent to the controller for a refused reason.
  if (plan.reason.size() < 10) {
    m_tooShort = true;
    refresh();
    co_return;
  }
  QPointer<AiCallPlaceSheet> self(this);
  QPointer<AiCallsController> controller = m_controller;
  m_tooShort = false;
  m_busy = true;
  refresh();
  const QString callee = AppLocalizations::of(this).text(tx::aiCallsComposeCalleeYou);
  const AiCallConfirmation confirmation = co_await controller->confirm(callee, plan);
  if (!self) co_return;
  m_busy = false;
  // Without a valid confirmation the sheet stays on the first stage with the reason still in
  // place, and refresh() shows the controller's error if it has one.
  if (confirmation.ok())
    m_confirmation = confirmation;
  else
    m_confirmation.reset();
  refresh();
}

QCoro::Task<> AiCallPlaceSheet::placeApproved() {
  if (!m_confirmation || m_busy || !m_controller) co_return;
  QPointer<AiCallPlaceSheet> self(this);
  QPointer<AiCallsController> controller = m_controller;
  m_busy = true;
  refresh();
  // The copy lives in the coroutine, so the controller is given exactly the confirmation that was
  // on screen, whatever happens to the sheet during the wait.
  const AiCallConfirmation confirmation = *m_confirmation;
  const AiCallResult result = co_await controller->placeApproved(confirmation);
  if (!self) co_return;
  m_busy = false;
  refresh();
  // Comes last because m_done may close the sheet, so no member is used after it. After a failure
  // m_confirmation is still set: the sheet stays on the second stage and the call can be tried
  // again.
  if (result.ok && m_done) m_done(result);
}

QCoro::Task<std::optional<AiCallResult>> AiCallPlaceSheet::open(QWidget* context, AiCallsController* controller) {
  // The overlay's close value just says that a call was placed. The result itself travels in this
  // shared slot, which the sheet's callback and this coroutine both hold, so it does not depend on
  // the sheet's lifetime.
  auto placed = std::make_shared<std::optional<AiCallResult>>();
  const auto build = [controller, placed](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new AiCallPlaceSheet(controller, [placed, close](const AiCallResult& result) {
      *placed = result;
      // The result is stored before closing, because closing lets open() continue and read it.
      close(QVariant(true));
    });
  };
  const QString noTitle;
  const bool fullHeight = true;
  const std::optional<QVariant> closed = co_await HalvixBottomSheet::show(context, build, noTitle, fullHeight);
  // A sheet dismissed without a placed call closes with no value, so the caller gets nullopt.
  if (!closed) co_return std::nullopt;
  const std::optional<AiCallResult> out = *placed;
  co_return out;
}
