/*
 * Two bottom-sheet forms that have a code sent and then check it: one asks a customer for access,
 * the other takes the staff member through a step-up. In both, show() opens the sheet and waits,
 * the first button's request moves the sheet on to the code field, and a code that passes closes
 * it with true. Handlers change the members and then call render(), which works out from them what
 * is visible and enabled. m_busy lets one request run at a time. A request can outlast its sheet,
 * so each coroutine checks a QPointer to itself after the wait, before it touches a member.
 */
#include "features/support_console/presentation/widgets/support_access_sheets.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "l10n/keys/support.h"

#include <QHBoxLayout>
#include <QString>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

namespace {

// Plain text format shows markup in a text as written instead of interpreting it. Font and colour
// are set in the theme callback, so that the label follows a change of theme.
QLabel* sheetText(QWidget* parent, const QString& name, const QString& text, bool muted) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  HalvixContext::onThemeChanged(label, [label, muted] {
    const HalvixTextTheme& theme = HalvixContext::textTheme();
    HalvixPaint::styleLabel(label, muted ? theme.bodySmall.font() : theme.bodyMedium.font(),
                            muted ? hv(label).textMuted : hv(label).text);
  });
  return label;
}

// A slot whose one child is replaced on every render.
QWidget* sheetSlot(QWidget* parent) {
  auto* slot = new QWidget(parent);
  auto* l = new QVBoxLayout(slot);
  l->setContentsMargins(0, 0, 0, 0);
  return slot;
}

// Takes over `child`; null empties the slot and hides it, so that it takes no room or spacing in
// the column. The old child is hidden at once because deleteLater() removes it only later, and
// both would show until then.
void fillSheetSlot(QWidget* slot, QWidget* child) {
  for (QWidget* old : slot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->deleteLater();
  }
  if (child) slot->layout()->addWidget(child);
  slot->setVisible(child != nullptr);
}

// The banner has no parent yet: the slot's layout adopts it. No error gives null, which is just
// what makes fillSheetSlot() hide the slot.
HalvixBanner* sheetErrorBanner(const std::optional<QString>& error, const QString& name) {
  if (!error) return nullptr;
  auto* banner = new HalvixBanner(*error, HalvixTone::alert);
  banner->setObjectName(name);
  banner->setIcon(NavGlyphs::icon(QStringLiteral("sync_problem"), 20, hv().alert));
  return banner;
}

// A console failure carries a message meant for display; any other exception has only its what()
// text, read as UTF-8.
QString failureText(const std::exception& e) {
  if (const auto* f = dynamic_cast<const SupportConsoleFailure*>(&e)) return f->message();
  return QString::fromUtf8(e.what());
}

// `numeric` is for the code fields: it asks an on-screen keyboard for digits and turns off
// correction and suggestions, which have no place in a code.
HalvixTextField* sheetField(QWidget* parent, const QString& name, const QString& label, bool numeric) {
  HalvixTextFieldOptions options;
  options.label = label;
  if (numeric) {
    options.keyboardType = Qt::ImhDigitsOnly;
    options.autocorrect = false;
    options.enableSuggestions = false;
  }
  auto* field = new HalvixTextField(options, parent);
  field->setObjectName(name);
  return field;
}

// Both sheets end in one row: Cancel, then the button that sends the code
// until it is sent and the one that checks it after, named
// "<name>-cancel", "<name>-<send>" and "<name>-<verify>".
struct CodeButtons {
  // Plain pointers: the sheet owns the buttons as their parent.
  HalvixButton* cancel = nullptr;
  HalvixButton* send = nullptr;
  HalvixButton* verify = nullptr;
};

struct CodeButtonTexts {
  QString name;
  QString sendName;
  QString sendText;
  QString verifyName;
  QString verifyText;
};

// Fills `into` so that the sheet can keep the buttons for render(). The buttons are children of
// the sheet from the start, but the row belongs to nobody until the caller adds it to a layout.
// Names are put together from parts: "support-stepup" with verifyName "confirm" gives
// "support-stepup-confirm".
QHBoxLayout* codeButtonRow(QWidget* sheet, const CodeButtonTexts& texts, CodeButtons& into, std::function<void()> cancel,
                           std::function<void()> send, std::function<void()> verify) {
  const AppLocalizations& t = AppLocalizations::of(sheet->parentWidget() ? sheet->parentWidget() : sheet);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  into.cancel = new HalvixButton(t.text(tx::supportConsoleRequestCancel), std::move(cancel), HalvixButtonVariant::ghost,
                                 HalvixButtonSize::md, sheet);
  into.cancel->setObjectName(texts.name + QStringLiteral("-cancel"));
  into.send = new HalvixButton(texts.sendText, std::move(send), HalvixButtonVariant::primary, HalvixButtonSize::md, sheet);
  into.send->setObjectName(texts.name + QLatin1Char('-') + texts.sendName);
  into.send->setIcon(NavGlyphs::icon(QStringLiteral("send"), 16, hv(sheet).onPrimary));
  into.verify =
      new HalvixButton(texts.verifyText, std::move(verify), HalvixButtonVariant::primary, HalvixButtonSize::md, sheet);
  into.verify->setObjectName(texts.name + QLatin1Char('-') + texts.verifyName);
  into.verify->setIcon(NavGlyphs::icon(QStringLiteral("check"), 16, hv(sheet).onPrimary));
  // Equal stretch for all three, but send and verify never show together, so the visible two take
  // half the row each.
  row->addWidget(into.cancel, 1);
  row->addWidget(into.send, 1);
  row->addWidget(into.verify, 1);
  return row;
}

// Only the button of the step the sheet is at shows, spinning while it waits;
// a sheet that cannot go on shows neither.
void showCodeButtons(const CodeButtons& buttons, bool busy, bool sent, bool canGoOn = true) {
  // Cancel is off while a request is out, in line with the sheets' cancel callbacks, which ignore
  // a click when busy.
  buttons.cancel->setEnabled(!busy);
  buttons.send->setVisible(canGoOn && !sent);
  buttons.verify->setVisible(canGoOn && sent);
  // Only the current step's button is updated. The send button may keep its spinner once the code
  // is sent, which does not show: it is hidden, and neither sheet goes back to the step before.
  HalvixButton* primary = sent ? buttons.verify : buttons.send;
  primary->setLoading(busy);
  primary->setEnabled(!busy);
}

}  // namespace

// ---- access request

SupportAccessRequestSheet::SupportAccessRequestSheet(SupportConsoleSession* session, QString initialScope,
                                                     std::function<void(bool)> close, QWidget* parent)
    : QWidget(parent), m_session(session), m_close(std::move(close)), m_scope(std::move(initialScope)) {
  setObjectName(QStringLiteral("support-request-sheet"));
  const AppLocalizations& t = AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(sheetText(this, QStringLiteral("support-request-body"), t.text(tx::supportConsoleRequestBody), false));

  // Both stages are built now and stay for the sheet's life; render() shows one of them. What was
  // typed in the first is therefore still there after a failed request.
  m_firstStage = new QWidget(this);
  auto* first = new QVBoxLayout(m_firstStage);
  first->setContentsMargins(0, 0, 0, 0);
  first->setSpacing(10);
  m_target = sheetField(m_firstStage, QStringLiteral("support-request-target"), t.text(tx::supportConsoleRequestUserIdLabel), false);
  m_reason = sheetField(m_firstStage, QStringLiteral("support-request-reason"), t.text(tx::supportConsoleRequestReasonLabel), false);
  first->addWidget(m_target);
  first->addWidget(m_reason);
  first->addWidget(sheetText(m_firstStage, QStringLiteral("support-request-scope-label"), t.text(tx::supportConsoleRequestScopeLabel), false));
  // Made unselected: render() at the end of the constructor selects the chip that matches m_scope.
  // A starting scope other than these two selects neither and is sent as it is.
  m_full = new HalvixChip(t.text(tx::supportConsoleConsentScopeFull), HalvixTone::primary, false,
                          [this] { chooseScope(QStringLiteral("full")); }, m_firstStage);
  m_full->setObjectName(QStringLiteral("support-request-scope-full"));
  m_aiModels = new HalvixChip(t.text(tx::supportConsoleConsentScopeAiModels), HalvixTone::primary, false,
                              [this] { chooseScope(QStringLiteral("ai-models")); }, m_firstStage);
  m_aiModels->setObjectName(QStringLiteral("support-request-scope-ai-models"));
  first->addWidget(m_full, 0, Qt::AlignLeading);
  first->addWidget(m_aiModels, 0, Qt::AlignLeading);
  first->addWidget(sheetText(m_firstStage, QStringLiteral("support-request-scope-note"),
                             t.text(tx::supportConsoleRequestScopeIsPermanent), true));
  column->addWidget(m_firstStage);

  m_secondStage = new QWidget(this);
  auto* second = new QVBoxLayout(m_secondStage);
  second->setContentsMargins(0, 0, 0, 0);
  second->setSpacing(10);
  // Stays empty until there is a result, since the banner names where the code went and how long
  // it lasts.
  m_sentSlot = sheetSlot(m_secondStage);
  second->addWidget(m_sentSlot);
  m_code = sheetField(m_secondStage, QStringLiteral("support-request-code"), t.text(tx::supportConsoleRequestCodeLabel), true);
  second->addWidget(m_code);
  column->addWidget(m_secondStage);

  m_errorSlot = sheetSlot(this);
  column->addWidget(m_errorSlot);

  CodeButtons buttons;
  QHBoxLayout* row = codeButtonRow(
      this,
      {QStringLiteral("support-request"), QStringLiteral("send"), t.text(tx::supportConsoleRequestSend),
       QStringLiteral("verify"), t.text(tx::supportConsoleRequestVerify)},
      buttons, [this] {
        if (!m_busy && m_close) m_close(false);
      },
      [this] { fireAndForget(send(), QStringLiteral("support_console.request_send")); },
      [this] { fireAndForget(verify(), QStringLiteral("support_console.request_verify")); });
  m_cancel = buttons.cancel;
  m_send = buttons.send;
  m_verify = buttons.verify;
  column->addLayout(row);
  // Must come last: it reads the stages, chips, slots and buttons made above.
  render();
}

// Ignored while a request is out, so that the chips keep showing the scope that was sent.
void SupportAccessRequestSheet::chooseScope(const QString& scope) {
  if (m_busy) return;
  m_scope = scope;
  render();
}

// The stage follows from m_result alone: with a result the sheet asks for the code, without one it
// shows the request form.
void SupportAccessRequestSheet::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool second = m_result.has_value();
  m_firstStage->setVisible(!second);
  m_secondStage->setVisible(second);
  m_full->setSelected(m_scope == u"full");
  m_aiModels->setSelected(m_scope == u"ai-models");
  m_full->setEnabled(!m_busy);
  m_aiModels->setEnabled(!m_busy);
  // Done once, when the result first appears. render() also runs before and after every check of a
  // code, and would otherwise rebuild the banner and take the focus each time.
  if (second && m_sentSlot->findChildren<HalvixBanner*>().isEmpty()) {
    auto* sent = new HalvixBanner(t.text(tx::supportConsoleRequestSentBody, m_result->sentTo, m_result->expiresInMinutes),
                                  HalvixTone::info, t.text(tx::supportConsoleRequestSentTitle));
    sent->setObjectName(QStringLiteral("support-request-sent"));
    sent->setIcon(NavGlyphs::icon(QStringLiteral("info"), 20, hv(this).info));
    fillSheetSlot(m_sentSlot, sent);
    // The customer reads the code out next: the field is where it goes.
    m_code->editor()->setFocus(Qt::OtherFocusReason);
  }
  // Replaced on every render, so clearing m_error and rendering takes the old message away as a
  // new request starts.
  fillSheetSlot(m_errorSlot, sheetErrorBanner(m_error, QStringLiteral("support-request-error")));
  showCodeButtons({m_cancel, m_send, m_verify}, m_busy, second);
}

// Does nothing without a customer id, while another request runs or once the session is gone.
// Result and error wait in locals until the sheet is known to be alive; only then do they go into
// members.
QCoro::Task<> SupportAccessRequestSheet::send() {
  const QString target = m_target->text().trimmed();
  if (target.isEmpty() || m_busy || !m_session) co_return;
  QPointer<SupportAccessRequestSheet> self(this);
  m_busy = true;
  m_error.reset();
  render();
  // The reason may be left out: an empty field or one of blanks only is sent as no reason, not as
  // an empty text.
  const QString reasonText = m_reason->text().trimmed();
  const std::optional<QString> reason = reasonText.isEmpty() ? std::nullopt : std::optional<QString>(reasonText);
  const QString scope = m_scope;
  std::optional<SupportAccessRequestResult> result;
  std::optional<QString> error;
  try {
    result = co_await m_session->gateway().requestAccess(reason, scope, target);
  } catch (const std::exception& e) {
    error = failureText(e);
  }
  // A sheet that closed meanwhile drops the answer.
  if (!self) co_return;
  // After a failure m_result stays empty, so the sheet keeps the request form, now with the error,
  // and the same button tries again.
  if (result) m_result = result;
  m_error = error;
  m_busy = false;
  render();
}

// Works only after send() has brought a result, as the grant id comes from there. The code is
// trimmed, and an empty one sends nothing.
QCoro::Task<> SupportAccessRequestSheet::verify() {
  const QString grantId = m_result ? m_result->grantId : QString();
  const QString code = m_code->text().trimmed();
  if (grantId.isEmpty() || code.isEmpty() || m_busy || !m_session) co_return;
  QPointer<SupportAccessRequestSheet> self(this);
  QPointer<SupportConsoleSession> session = m_session;
  m_busy = true;
  m_error.reset();
  render();
  bool verified = false;
  std::optional<QString> error;
  try {
    // The session takes the grant even when the sheet is gone by then.
    co_await session->verifyAccess(code, grantId);
    verified = true;
  } catch (const std::exception& e) {
    error = failureText(e);
  }
  if (!self) co_return;
  // m_busy stays set on success, so that further clicks on either button do nothing while the
  // sheet closes.
  if (verified) {
    if (m_close) m_close(true);
    co_return;
  }
  // A refused code leaves m_result in place: the sheet stays at the code field with the same grant
  // id, ready for another try.
  m_error = error;
  m_busy = false;
  render();
}

// True only when verify() has closed the sheet after a granted access. Cancel gives false, and so
// does a missing screen or session.
QCoro::Task<bool> SupportAccessRequestSheet::show(QWidget* context, SupportConsoleSession* session,
                                                  QString initialScope) {
  QPointer<QWidget> screen(context);
  if (!screen || !session) co_return false;
  // The builder holds the session weakly. Should it be gone when the sheet is made, the sheet gets
  // null, and send() and verify() then return at once.
  QPointer<SupportConsoleSession> held(session);
  const HalvixBottomSheet::ContentBuilder build = [held, initialScope](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new SupportAccessRequestSheet(held.data(), initialScope, [close](bool done) { close(QVariant(done)); });
  };
  const QString title = AppLocalizations::of(screen).text(tx::supportConsoleRequestTitle);
  auto sheet = HalvixBottomSheet::show<bool>(screen, build, title, true);
  const std::optional<bool> closed = co_await std::move(sheet);
  // A sheet that ends without an answer counts as not granted.
  co_return closed.value_or(false);
}

// ---- step-up

SupportStepUpSheet::SupportStepUpSheet(SupportConsoleSession* session, std::function<void(bool)> close, QWidget* parent)
    : QWidget(parent), m_session(session), m_close(std::move(close)) {
  setObjectName(QStringLiteral("support-stepup-sheet"));
  const AppLocalizations& t = AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(sheetText(this, QStringLiteral("support-stepup-body"), t.text(tx::supportConsoleStepUpNeededBody), false));

  auto* notPermitted = new HalvixBanner(t.text(tx::supportConsoleStepUpNotPermitted), HalvixTone::neutral, std::nullopt, this);
  notPermitted->setObjectName(QStringLiteral("support-stepup-not-permitted"));
  notPermitted->setIcon(NavGlyphs::icon(QStringLiteral("close"), 20, hv(this).textMuted));
  // Built in advance like the code stage below; render() keeps both hidden until challenge() has
  // an outcome.
  m_notPermittedBanner = notPermitted;
  column->addWidget(m_notPermittedBanner);

  m_sentStage = new QWidget(this);
  auto* sent = new QVBoxLayout(m_sentStage);
  sent->setContentsMargins(0, 0, 0, 0);
  sent->setSpacing(10);
  auto* sentBanner = new HalvixBanner(t.text(tx::supportConsoleStepUpSentBody), HalvixTone::info, std::nullopt, m_sentStage);
  sentBanner->setObjectName(QStringLiteral("support-stepup-sent"));
  sentBanner->setIcon(NavGlyphs::icon(QStringLiteral("info"), 20, hv(this).info));
  sent->addWidget(sentBanner);
  m_code = sheetField(m_sentStage, QStringLiteral("support-stepup-code"), t.text(tx::supportConsoleStepUpCodeLabel), true);
  sent->addWidget(m_code);
  // Empty until the server's answer to the challenge gives the length of the window.
  m_window = sheetText(m_sentStage, QStringLiteral("support-stepup-window"), QString(), true);
  sent->addWidget(m_window);
  column->addWidget(m_sentStage);

  m_errorSlot = sheetSlot(this);
  column->addWidget(m_errorSlot);

  CodeButtons buttons;
  QHBoxLayout* row = codeButtonRow(
      this,
      {QStringLiteral("support-stepup"), QStringLiteral("send"), t.text(tx::supportConsoleStepUpSendCode),
       QStringLiteral("confirm"), t.text(tx::supportConsoleStepUpConfirm)},
      buttons, [this] {
        if (!m_busy && m_close) m_close(false);
      },
      [this] { fireAndForget(challenge(), QStringLiteral("support_console.stepup_challenge")); },
      [this] { fireAndForget(verify(), QStringLiteral("support_console.stepup_verify")); });
  m_cancel = buttons.cancel;
  m_send = buttons.send;
  m_confirm = buttons.verify;
  column->addLayout(row);
  render();
}

// Refusal wins over the code stage: m_notPermitted hides the stage even when a code was sent
// before.
void SupportStepUpSheet::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_notPermittedBanner->setVisible(m_notPermitted);
  m_sentStage->setVisible(!m_notPermitted && m_sent);
  // Whole minutes, rounded down: 600 seconds show as 10, 90 as 1. A window of zero or less hides
  // the line.
  const int minutes = m_windowSeconds / 60;
  m_window->setVisible(m_windowSeconds > 0);
  m_window->setText(m_windowSeconds > 0 ? t.text(tx::supportConsoleStepUpWindow, minutes) : QString());
  fillSheetSlot(m_errorSlot, sheetErrorBanner(m_error, QStringLiteral("support-stepup-error")));
  // A role that may not step up gets neither send nor confirm, which leaves Cancel as the only
  // button.
  showCodeButtons({m_cancel, m_send, m_confirm}, m_busy, m_sent, !m_notPermitted);
}

// Ends in one of three ways: a code was sent and `window` is set, the role is refused and the
// banner says so, or an error shows and the send button stays for another try.
QCoro::Task<> SupportStepUpSheet::challenge() {
  if (m_busy || !m_session) co_return;
  QPointer<SupportStepUpSheet> self(this);
  m_busy = true;
  m_error.reset();
  m_notPermitted = false;
  render();
  std::optional<int> window;
  std::optional<QString> error;
  bool notPermitted = false;
  try {
    window = co_await m_session->gateway().stepUpChallenge();
  } catch (const SupportConsoleFailure& f) {
    // A role that may not step up is told so; that is not an error. A
    // refusal that names a step-up is the server's word, shown as it came.
    notPermitted = f.isForbidden() && !f.needsStepUp();
    if (!notPermitted) error = f.message();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  // Tests whether there is an answer, not its value: a window of 0 still means that the code was
  // sent.
  if (window) {
    m_sent = true;
    m_windowSeconds = *window;
  }
  m_notPermitted = notPermitted;
  m_error = error;
  m_busy = false;
  render();
  // After render(), which has just made the field's stage visible.
  if (window) m_code->editor()->setFocus(Qt::OtherFocusReason);
}

// Asks the gateway directly, and the session is told nothing: there is no grant to take over. The
// caller of show() learns of the step-up from the true result and carries on from there.
QCoro::Task<> SupportStepUpSheet::verify() {
  const QString code = m_code->text().trimmed();
  if (code.isEmpty() || m_busy || !m_session) co_return;
  QPointer<SupportStepUpSheet> self(this);
  m_busy = true;
  m_error.reset();
  render();
  bool confirmed = false;
  std::optional<QString> error;
  try {
    co_await m_session->gateway().stepUpVerify(code);
    confirmed = true;
  } catch (const std::exception& e) {
    error = failureText(e);
  }
  if (!self) co_return;
  // As in the access sheet, m_busy is left set so that nothing more is sent while the sheet
  // closes.
  if (confirmed) {
    if (m_close) m_close(true);
    co_return;
  }
  // The code field and its text stay after a failed check, so the code can be corrected and
  // confirmed again.
  m_error = error;
  m_busy = false;
  render();
}

// True only for a confirmed code. A role that is refused can only leave by closing the sheet,
// which gives false like any other cancel.
QCoro::Task<bool> SupportStepUpSheet::show(QWidget* context, SupportConsoleSession* session) {
  QPointer<QWidget> screen(context);
  if (!screen || !session) co_return false;
  QPointer<SupportConsoleSession> held(session);
  const HalvixBottomSheet::ContentBuilder build = [held](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new SupportStepUpSheet(held.data(), [close](bool done) { close(QVariant(done)); });
  };
  const QString title = AppLocalizations::of(screen).text(tx::supportConsoleStepUpNeededTitle);
  auto sheet = HalvixBottomSheet::show<bool>(screen, build, title, true);
  const std::optional<bool> closed = co_await std::move(sheet);
  co_return closed.value_or(false);
}
