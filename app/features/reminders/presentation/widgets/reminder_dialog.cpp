/*
 * Shows the reminder dialog over the controller's draft and waits until it is closed. Typing goes
 * from the fields to the controller, and the controller's changed signal runs one function that
 * writes moment, errors, sign-in hint and busy state back to the widgets. Saving submits the draft
 * and closes the dialog on success, while Cancel closes it at once. Both ways out end in the
 * controller's closeDialog().
 */
#include "features/reminders/presentation/widgets/reminder_dialog.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "features/reminders/presentation/widgets/reminder_card.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace ReminderDialog {

namespace {

QString reminderWhenText(const AppLocalizations& t, const QDateTime& moment) {
  return t.text(tx::coreWhenLabel, ReminderCard::shownMoment(ReminderTime::format(moment)));
}

}  // namespace

QCoro::Task<> show(QWidget* context, RemindersController* controller, RemindersController::DayPrompt day,
                   RemindersController::TimePrompt time) {
  // Both objects can go away while the dialog is open, so the callbacks and the code after the
  // wait use guarded pointers.
  QPointer<RemindersController> owner(controller);
  QPointer<QWidget> where(context);
  const AppLocalizations& texts = AppLocalizations::of(context);
  // Read once at opening: the heading and the main button's label stay as they are for the life of
  // this dialog.
  const bool editing = controller->editing().has_value();
  const QString title = editing ? texts.text(tx::coreEditReminder) : texts.text(tx::coreNewReminder);
  const QString mainLabel = editing ? texts.text(tx::commonSave) : texts.text(tx::coreCreate);

  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("ReminderDialog");
  // Captures by value, since the builder is moved into the presenter with the request. The
  // callbacks made inside copy close as well, because the reference is good just for this call.
  request.build = [=](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    const AppLocalizations& t = AppLocalizations::of(where);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reminder-dialog"));
    // At least this wide; the design's dialog may give it more.
    content->setMinimumWidth(contentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    HalvixTextFieldOptions titleOptions;
    titleOptions.label = t.text(tx::coreTitleLabel);
    titleOptions.caption = t.text(tx::coreTitleLimitCaption, RemindersController::maxTitleLength);
    auto* titleField = new HalvixTextField(titleOptions);
    titleField->setObjectName(QStringLiteral("reminder-title"));
    // The fields are filled before their change callbacks are installed further down, so the
    // starting texts are not reported back to the controller as edits.
    titleField->setText(owner ? owner->titleText() : QString());
    column->addWidget(titleField);

    HalvixTextFieldOptions noteOptions;
    noteOptions.label = t.text(tx::coreNoteLabel);
    auto* noteField = new HalvixTextField(noteOptions);
    noteField->setObjectName(QStringLiteral("reminder-note"));
    noteField->setText(owner ? owner->noteText() : QString());
    column->addWidget(noteField);

    auto* whenRow = new QHBoxLayout;
    whenRow->setSpacing(8);
    // Left empty here; the first follow() writes the moment into it.
    auto* when = new QLabel;
    when->setObjectName(QStringLiteral("reminder-when"));
    when->setTextFormat(Qt::PlainText);
    when->setWordWrap(true);
    HalvixContext::onThemeChanged(when, [when] {
      HalvixPaint::styleLabel(when, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), hv(when).text);
    });
    whenRow->addWidget(when, 1);
    auto* pick = new HalvixButton(t.text(tx::corePickDateTime), [owner, day, time] {
      // The chosen moment is not returned here: it goes into the controller, and follow() reads it
      // from there. The prompts are copied into the callback, so the button can be pressed again.
      if (owner) fireAndForget(owner->pickDateTime(day, time), QStringLiteral("reminders.pick"));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    pick->setObjectName(QStringLiteral("reminder-pick"));
    whenRow->addWidget(pick);
    column->addLayout(whenRow);

    auto* signIn = new QLabel(t.text(tx::commConnPleaseSignInFirst));
    signIn->setObjectName(QStringLiteral("reminder-sign-in"));
    signIn->setTextFormat(Qt::PlainText);
    signIn->setWordWrap(true);
    HalvixContext::onThemeChanged(signIn, [signIn] {
      HalvixPaint::styleLabel(signIn, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), hv(signIn).alert);
    });
    // Added in each case, and follow() shows or hides it by signInNeeded().
    column->addWidget(signIn);

    HalvixDialogOptions options;
    options.cancelLabel = t.text(tx::commonCancel);
    // The dialog has no result to give: it closes with an empty QVariant, and show() discards what
    // present() returns.
    QWidget* panel = HalvixDialog::buildPanel(title, content, mainLabel, options, [close](bool) { close(QVariant()); });
    // The panel's buttons are found by the names HalvixDialog gives them and then renamed, so a
    // later lookup has to use the new names.
    auto* cancel = panel->findChild<HalvixButton*>(QStringLiteral("halvix-dialog-cancel"));
    if (cancel) cancel->setObjectName(QStringLiteral("reminder-cancel"));
    auto* save = panel->findChild<HalvixButton*>(QStringLiteral("halvix-dialog-confirm"));
    QPointer<HalvixTextField> titleRef(titleField);
    QPointer<HalvixTextField> noteRef(noteField);
    if (save) {
      save->setObjectName(QStringLiteral("reminder-save"));
      // The dialog closes only once the save went through; a failed request
      // leaves it open with what was typed and goes to the uncaught errors.
      save->setOnPressed([owner, close, titleRef, noteRef] {
        // Drops a press that arrives while a write is still running.
        if (!owner || owner->isBusy()) return;
        // Takes both texts from the fields once more, so that submit() works on exactly what the
        // dialog shows.
        if (titleRef) owner->setTitleText(titleRef->text());
        if (noteRef) owner->setNoteText(noteRef->text());
        // The lambda captures nothing and gets its values as parameters, because parameters are
        // copied into the coroutine's frame. Captures would live in the temporary lambda, which is
        // gone by the time submit() resumes.
        fireAndForget([](QPointer<RemindersController> c, HalvixOverlayPresenter::Close done) -> QCoro::Task<> {
          const RemindersController::SubmitResult result = co_await c->submit();
          if (c && result == RemindersController::SubmitResult::saved) done(QVariant());
        }(owner, close), QStringLiteral("reminders.save"));
      });
    }
    titleField->setOnChanged([owner](const QString& text) {
      if (owner) owner->setTitleText(text);
    });
    noteField->setOnChanged([owner](const QString& text) {
      if (owner) owner->setNoteText(text);
    });

    QPointer<QLabel> whenRef(when);
    QPointer<QLabel> signInRef(signIn);
    QPointer<HalvixButton> saveRef(save);
    // Writes the whole state each time instead of working out what changed, so it can run after
    // any signal and in any order. It stops when the controller or the dialog's content is gone.
    const auto follow = [owner, whenRef, signInRef, saveRef, titleRef] {
      if (!owner || !whenRef) return;
      const AppLocalizations& t = AppLocalizations::of(whenRef);
      whenRef->setText(reminderWhenText(t, owner->moment()));
      if (signInRef) signInRef->setVisible(owner->signInNeeded());
      if (titleRef) {
        // Passed on even when empty, so a message from before does not stay once the title is in
        // order. A missing title is reported ahead of one that is too long.
        std::optional<QString> refusal;
        if (owner->titleMissing()) refusal = t.text(tx::coreTitleRequired);
        else if (owner->titleTooLong()) refusal = t.text(tx::coreTitleTooLong, RemindersController::maxTitleLength);
        titleRef->setErrorText(refusal);
      }
      if (saveRef) {
        // Any write in progress holds the main button, so a second press
        // cannot add the same reminder twice.
        saveRef->setLoading(owner->isBusy());
        saveRef->setEnabled(!owner->isBusy());
      }
    };
    follow();
    // The panel is the context of the connection, so the updates end when the panel is destroyed.
    if (owner) QObject::connect(owner.data(), &RemindersController::changed, panel, follow);
    // The panel has not yet been returned to the presenter at this point, so the focus waits for
    // the next turn of the event loop. The timer is dropped if the field is destroyed first.
    QTimer::singleShot(0, titleField, [titleRef] {
      if (titleRef && titleRef->editor()) titleRef->editor()->setFocus(Qt::OtherFocusReason);
    });
    return panel;
  };
  (void)co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // Reached after a save and after a cancel alike. The controller may have been destroyed during
  // the wait, hence the check.
  if (owner) owner->closeDialog();
}

}  // namespace ReminderDialog
