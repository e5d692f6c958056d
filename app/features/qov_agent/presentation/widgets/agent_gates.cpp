/*
 * Takes an agent action through the questions the runtime may put before it finishes: approve or
 * refuse, or fill in missing details. runAgentActionGates is the loop that reads each outcome,
 * asks through QovAgentPrompts, sends the answer back and starts again with the new outcome. The
 * default prompts open the dialogs defined here, as well as the date, time and file pickers. In
 * the clarification dialog the widgets write into a shared ClarifyPicks, which decides when the
 * person may continue and is turned into the answer at the end.
 */
#include "features/qov_agent/presentation/widgets/agent_gates.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/runtime/service_owner.h"
#include "features/qov_agent/domain/rule_document_importer.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace qov_agent {

namespace {

// Matches the action name exactly. An unknown action still gets a general icon, so its row keeps
// the same layout as the others.
const char* confirmActionGlyph(const QString& action) {
  if (action == u"place-call") return "call";
  if (action == u"send-message") return "send";
  if (action == u"spend-credits") return "wallet";
  if (action == u"delete") return "trash";
  return "sparkle";
}

// Names a role and not a colour, so that a label can look its colour up again when the theme
// changes.
enum class GateTone { text, muted };

// A label of the dialogs that follows the theme while it is open.
QLabel* gateLabel(const QString& text, GateTone tone, int weight = 400, qreal size = 13) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  // Messages can come from the runtime. As plain text, something like "<b>" in them appears as
  // typed and is not taken for markup.
  label->setTextFormat(Qt::PlainText);
  HalvixContext::onThemeChanged(label, [label, tone, weight, size] {
    const HalvixColors c = hv(label);
    HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, size),
                            tone == GateTone::text ? c.text : c.textMuted);
  });
  return label;
}

// A column that scrolls once it is taller than the dialog allows.
QScrollArea* gateScroller(QWidget* body) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
  body->setAutoFillBackground(false);
  // The body must have its layout by now, since Qt asks for that before setWidget; callers fill
  // the body first. The scroll area owns it from here on.
  scroll->setWidget(body);
  // Less than the 560 pixels the panels may reach, which leaves room for the title, the heading
  // and the buttons around the scrolling part.
  scroll->setMaximumHeight(340);
  return scroll;
}

QWidget* gateHeading(const QPixmap& icon, const QString& message) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(QovUi::icon(icon, 22), 0, Qt::AlignTop);
  line->addWidget(gateLabel(message, GateTone::text), 1);
  return row;
}

// Gives a button of the shared dialog panel a name of its own. It finds the button by the name the
// panel gave it, and does nothing if there is none, so later lookups by the new name must allow
// for null.
void renameButton(QWidget* panel, const char* from, const QString& to) {
  if (auto* b = panel->findChild<HalvixButton*>(QLatin1String(from))) b->setObjectName(to);
}

}  // namespace

// Looked up in the current AppRoot on each call and not cached here, so the object passed to
// setInstance is the one used from the next prompt on.
QovAgentPrompts& QovAgentPrompts::instance() { return AppRoot::current().port<QovAgentPrompts, QovAgentPrompts>(); }

void QovAgentPrompts::setInstance(std::unique_ptr<QovAgentPrompts> prompts) {
  AppRoot::current().setPort(std::move(prompts));
}

// Hands on the picker's own task without being a coroutine itself. The translated label is looked
// up right here, before anything is awaited.
QCoro::Task<std::optional<QDate>> QovAgentPrompts::pickDate(QWidget* context, QString help, QDate first, QDate last,
                                                            QDate initial) {
  const AppLocalizations& t = AppLocalizations::of(context);
  return HalvixPickers::pickDay(context, {help, t.text(tx::commonSave), initial, first, last, QStringLiteral("qov-task-date")});
}

QCoro::Task<std::optional<QTime>> QovAgentPrompts::pickTime(QWidget* context, QString help, QTime initial) {
  const AppLocalizations& t = AppLocalizations::of(context);
  return HalvixPickers::pickTime(context, {help, t.text(tx::commonSave), initial, QStringLiteral("qov-task-time")});
}

QCoro::Task<std::optional<bool>> QovAgentPrompts::confirm(QWidget* context, ConfirmationRequired confirmation) {
  return showAgentConfirmDialog(context, std::move(confirmation));
}

QCoro::Task<std::optional<AgentResolveAnswer>> QovAgentPrompts::clarify(QWidget* context,
                                                                        NeedsClarification clarification) {
  return showAgentClarifyDialog(context, std::move(clarification));
}

// Returns nothing when the person cancels and throws when the file cannot be opened. A file over
// the size limit comes back with its name and size but no bytes, so the caller has to look at size
// before using the content.
QCoro::Task<std::optional<PickedRuleFile>> QovAgentPrompts::pickFile(QWidget* context, QStringList extensions) {
  QString filter;
  // The extensions come without a dot: "pdf" and "txt" become the filter "*.pdf *.txt". An empty
  // list leaves the filter empty, and the dialog then offers every file.
  if (!extensions.isEmpty()) {
    QStringList globs;
    for (const QString& e : extensions) globs.append(QStringLiteral("*.") + e);
    filter = globs.join(u' ');
  }
  const QString path = QFileDialog::getOpenFileName(context, {}, {}, filter);
  if (path.isEmpty()) co_return std::nullopt;
  PickedRuleFile picked;
  picked.name = QFileInfo(path).fileName();
  picked.size = QFileInfo(path).size();
  // A file too large to import is never read in.
  if (picked.size > RuleDocumentImporter::maxFileBytes) co_return picked;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("The picked file could not be opened");
  // Reads at most one byte beyond the limit. A file that grew after its size was taken thus cannot
  // fill memory, and its extra byte still shows that it is too large.
  picked.bytes = file.read(RuleDocumentImporter::maxFileBytes + 1);
  co_return picked;
}

// Asks for approval and has three results: true for approve, false for refuse, and nothing when
// the dialog closed without a decision. The caller must keep the last two apart, because a refusal
// is reported to the runtime and a missing decision is not.
QCoro::Task<std::optional<bool>> showAgentConfirmDialog(QWidget* context, ConfirmationRequired confirmation) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixColors c = hv(context);
  // The texts are copied out before the dialog is requested, so the build function below carries
  // its own strings and does not need the context again.
  const QString message = confirmation.message.isEmpty() ? t.text(tx::aiQovConfirmBefore) : confirmation.message;
  const QList<ConfirmAction> actions = confirmation.actions;
  const QString title = t.text(tx::aiQovConfirmAction);
  const QString deny = t.text(tx::aiQovDontDoIt);
  const QString approveLabel = t.text(tx::commAuthApprove);
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("agent-confirm");
  // Only a decision closes it.
  request.dismissible = false;
  request.build = [=](const HalvixOverlayPresenter::Close& close) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(gateHeading(QovUi::glyph("lock", 22, c.warning), message));
    if (!actions.isEmpty()) {
      auto* rows = new QWidget;
      auto* list = new QVBoxLayout(rows);
      list->setContentsMargins(0, 0, 0, 0);
      list->setSpacing(8);
      int index = 0;
      for (const ConfirmAction& a : actions) {
        auto* inner = new QWidget;
        auto* line = new QHBoxLayout(inner);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(QovUi::icon(QovUi::glyph(confirmActionGlyph(a.action), 20, c.warning), 20), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // An action without a summary shows its raw name, for example "place-call", so that no row
        // is left without a text.
        texts->addWidget(gateLabel(a.summary.isEmpty() ? a.action : a.summary, GateTone::text, 600));
        if (!a.target.name.isEmpty()) texts->addWidget(gateLabel(a.target.name, GateTone::muted, 400, 12));
        line->addLayout(texts, 1);
        auto* row = new HvSurface(inner);
        row->setObjectName(QStringLiteral("agent-confirm-action-%1").arg(index++));
        QColor tint = c.warning;
        tint.setAlphaF(0.10f);
        row->setBackground(tint);
        row->setPadding(QMargins(12, 10, 12, 10));
        list->addWidget(row);
      }
      list->addStretch(1);
      column->addWidget(gateScroller(rows));
    }
    HalvixDialogOptions options;
    options.cancelLabel = deny;
    options.cancelVariant = HalvixButtonVariant::secondary;
    // Both buttons close with a valid QVariant, holding true or false. Only a close from elsewhere
    // can leave it invalid.
    QWidget* panel =
        HalvixDialog::buildPanel(title, content, approveLabel, options,
                                 [close](bool approve) { close(QVariant(approve)); });
    panel->setMinimumWidth(400);
    panel->setMaximumSize(460, 560);
    renameButton(panel, "halvix-dialog-confirm", QStringLiteral("agent-confirm-approve"));
    renameButton(panel, "halvix-dialog-cancel", QStringLiteral("agent-confirm-deny"));
    // Searched by the new name, so this has to come after the renaming above.
    if (auto* b = panel->findChild<HalvixButton*>(QStringLiteral("agent-confirm-approve")))
      b->setIcon(QIcon(QovUi::glyph("check", 18, c.onPrimary)));
    if (auto* b = panel->findChild<HalvixButton*>(QStringLiteral("agent-confirm-deny")))
      b->setIcon(QIcon(QovUi::glyph("close", 18, c.text)));
    panel->setObjectName(QStringLiteral("agent-confirm-dialog"));
    return panel;
  };
  const QVariant answer = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // An invalid value would turn into false in toBool and look like a refusal, so it is sorted out
  // first.
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toBool();
}

// Tells whether each question has an answer; the clarification dialog enables its button by this.
// A person must have been picked, a choice must have a value that is not empty, and a text must
// hold more than blanks, so "  " does not count. Picks are stored by question id, so the ids have
// to differ within each kind of question.
bool ClarifyPicks::complete(const NeedsClarification& n, const ClarifyPicks& picks) {
  // Without questions there is nothing to send, so the dialog can then only be cancelled.
  if (n.questions.isEmpty()) return false;
  for (const ClarifyQuestion& q : n.questions) {
    switch (q.kind) {
      case ClarifyQuestionKind::pickUser:
        if (!picks.users.contains(q.id)) return false;
        break;
      case ClarifyQuestionKind::choice:
        if (picks.choices.value(q.id).isEmpty()) return false;
        break;
      case ClarifyQuestionKind::text:
        if (picks.texts.value(q.id).trimmed().isEmpty()) return false;
        break;
    }
  }
  return true;
}

// Turns the picks into the answer for the runtime. The first person picked becomes the recipient,
// with id and name; any further one goes into answers under the question's id, with the user id
// alone. With people picked for questions "a" and "b", the one for "a" fills the recipient fields
// and answers["b"] holds the other's id. Questions without a picked person are skipped.
AgentResolveAnswer ClarifyPicks::build(const NeedsClarification& n, const ClarifyPicks& picks) {
  AgentResolveAnswer answer;
  bool recipientTaken = false;
  for (const ClarifyQuestion& q : n.questions) {
    switch (q.kind) {
      case ClarifyQuestionKind::pickUser:
        if (!picks.users.contains(q.id)) break;
        if (!recipientTaken) {
          recipientTaken = true;
          answer.recipientUserId = picks.users.value(q.id).userId;
          answer.recipientName = picks.users.value(q.id).name;
        } else {
          answer.answers[q.id] = picks.users.value(q.id).userId;
        }
        break;
      case ClarifyQuestionKind::choice: answer.answers[q.id] = picks.choices.value(q.id); break;
      case ClarifyQuestionKind::text: answer.answers[q.id] = picks.texts.value(q.id).trimmed(); break;
    }
  }
  return answer;
}

// Returns the collected answers, or nothing when the person cancels or dismisses the dialog. The
// button to continue stays disabled until ClarifyPicks::complete agrees, so build finds an answer
// for each question.
QCoro::Task<std::optional<AgentResolveAnswer>> showAgentClarifyDialog(QWidget* context,
                                                                      NeedsClarification clarification) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixColors c = hv(context);
  // Shared between the dialog's handlers and this coroutine, so the picks can still be read after
  // the dialog has closed.
  auto picks = std::make_shared<ClarifyPicks>();
  const NeedsClarification n = clarification;
  const QString typeAnswer = t.text(tx::aiQovTypeAnswer);
  const QString unknown = t.text(tx::msgUnknownPerson);
  const QString optionLabel = t.text(tx::aiQovOption);
  const QString cancelLabel = t.text(tx::commonCancel);
  const QString title = t.text(tx::aiQovQuickQuestion);
  const QString goLabel = t.text(tx::aiQovContinue);
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("agent-clarify");
  request.dismissible = true;
  request.build = [=](const HalvixOverlayPresenter::Close& close) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(gateHeading(QovUi::glyph("info", 22, c.primary), n.message));
    auto* body = new QWidget;
    auto* questions = new QVBoxLayout(body);
    questions->setContentsMargins(0, 0, 0, 0);
    questions->setSpacing(12);
    // Filled once the panel exists; every pick re-reads the completion.
    auto refresh = std::make_shared<std::function<void()>>();
    int qi = 0;
    for (const ClarifyQuestion& q : n.questions) {
      // Counts questions of every kind. If a text question is followed by a choice, the field is
      // agent-clarify-text-0 and the tiles are agent-clarify-1-0, agent-clarify-1-1 and so on.
      const int questionIndex = qi++;
      if (!q.prompt.isEmpty()) questions->addWidget(gateLabel(q.prompt, GateTone::text, 600));
      if (q.kind == ClarifyQuestionKind::text) {
        HalvixTextFieldOptions fo;
        fo.hint = typeAnswer;
        auto* field = new HalvixTextField(fo);
        field->setObjectName(QStringLiteral("agent-clarify-text-%1").arg(questionIndex));
        const QString id = q.id;
        // Stores the text as typed and leaves trimming to complete and build, so the field is not
        // changed under the person's hands.
        field->setOnChanged([picks, id, refresh](const QString& text) {
          picks->texts[id] = text;
          if (*refresh) (*refresh)();
        });
        questions->addWidget(field);
        continue;
      }
      // Each question needs its own group. The tiles of all questions share one parent, and Qt
      // treats radio buttons with the same parent as exclusive, so without groups a pick in the
      // second question would clear the one in the first.
      auto* group = new QButtonGroup(body);
      int ti = 0;
      const bool users = q.kind == ClarifyQuestionKind::pickUser;
      // The count comes from the list that fits the kind of question, so candidates and options
      // are indexed only where they belong.
      const qsizetype count = users ? q.candidates.size() : q.options.size();
      for (qsizetype i = 0; i < count; ++i) {
        QString label;
        QString detail;
        if (users) {
          label = q.candidates[i].name.isEmpty() ? unknown : q.candidates[i].name;
          detail = q.candidates[i].detail;
        } else {
          label = q.options[i].label.isEmpty() ? optionLabel : q.options[i].label;
          detail = q.options[i].detail;
        }
        auto* tile = new QRadioButton(detail.isEmpty() ? label : label + u'\n' + detail);
        tile->setObjectName(QStringLiteral("agent-clarify-%1-%2").arg(questionIndex).arg(ti++));
        // A tile with a radio mark; the picked one is filled and framed in the accent colour.
        HalvixContext::onThemeChanged(tile, [tile] {
          const HalvixColors k = hv(tile);
          QColor fill = k.primary;
          fill.setAlphaF(0.10f);
          tile->setStyleSheet(
              QStringLiteral("QRadioButton { color: %1; padding: 8px 10px; border: 1px solid %2; border-radius: 10px; }"
                             "QRadioButton:checked { border: 1px solid %3; background: %4; }"
                             "QRadioButton::indicator { width: 12px; height: 12px; border: 2px solid %3;"
                             " border-radius: 8px; background: transparent; }"
                             "QRadioButton::indicator:checked { background: %3; }")
                  .arg(QovUi::css(k.text), QovUi::css(k.border), QovUi::css(k.primary), QovUi::css(fill)));
        });
        group->addButton(tile);
        const QString id = q.id;
        const ClarifyCandidate candidate = users ? q.candidates[i] : ClarifyCandidate();
        const QString value = users ? QString() : q.options[i].value;
        QObject::connect(tile, &QRadioButton::toggled, tile, [picks, id, users, candidate, value, refresh](bool on) {
          // The tile that loses its mark signals too. Only the one that gains it may write, or the
          // earlier pick could overwrite the new one.
          if (!on) return;
          if (users)
            picks->users[id] = candidate;
          else
            picks->choices[id] = value;
          if (*refresh) (*refresh)();
        });
        questions->addWidget(tile);
      }
    }
    questions->addStretch(1);
    column->addWidget(gateScroller(body));
    HalvixDialogOptions options;
    options.cancelLabel = cancelLabel;
    // Cancel closes with an invalid value, just as dismissing does, so both end as no answer. This
    // differs from the confirmation dialog, where refusing is an answer.
    QWidget* panel = HalvixDialog::buildPanel(title, content, goLabel, options,
                                              [close](bool go) { close(go ? QVariant(true) : QVariant()); });
    panel->setMinimumWidth(400);
    panel->setMaximumSize(460, 560);
    panel->setObjectName(QStringLiteral("agent-clarify-dialog"));
    renameButton(panel, "halvix-dialog-confirm", QStringLiteral("agent-clarify-continue"));
    renameButton(panel, "halvix-dialog-cancel", QStringLiteral("agent-clarify-cancel"));
    // Found by its new name, so the renaming comes first. The QPointer lets a late call of refresh
    // pass without effect once the button is gone.
    QPointer<HalvixButton> go = panel->findChild<HalvixButton*>(QStringLiteral("agent-clarify-continue"));
    *refresh = [go, picks, n] {
      if (go) go->setEnabled(ClarifyPicks::complete(n, *picks));
    };
    (*refresh)();
    return panel;
  };
  const QVariant answer = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  if (!answer.isValid() || !answer.toBool()) co_return std::nullopt;
  co_return ClarifyPicks::build(n, *picks);
}

// Runs until the outcome is ok or error, the person refuses or cancels, or too many questions were
// asked. For each gate it shows one dialog, sends the answer through confirm or resolve, and takes
// what comes back as the next outcome. An action may thus ask for a recipient first and for
// approval afterwards.
QCoro::Task<AgentGateResolution> runAgentActionGates(QWidget* context, AgentActionOutcome outcome,
                                                     AgentConfirmCall confirm, AgentResolveCall resolve) {
  // Dialogs and calls are awaited, and the widget may be destroyed meanwhile. The QPointer turns
  // null then, so it is tested after a dialog and at the start of each round.
  const QPointer<QWidget> screen(context);
  const auto canceled = [] { return AgentGateResolution{AgentGateResult::canceled, QString(), std::nullopt}; };
  AgentActionOutcome current = std::move(outcome);
  int answered = 0;
  for (;;) {
    if (!screen) co_return canceled();
    // Finished outcomes are handled before the limit below. If the runtime reports ok after the
    // eighth answer, the result is still completed; only a ninth question turns into an error, and
    // no dialog is shown for it.
    switch (current.status) {
      case AgentActionStatus::ok: co_return AgentGateResolution{AgentGateResult::completed, QString(), current};
      case AgentActionStatus::error: co_return AgentGateResolution{AgentGateResult::error, current.message, current};
      case AgentActionStatus::confirmationRequired:
      case AgentActionStatus::needsClarification: break;
    }
    // Eight dialogs were answered and the runtime asks again.
    if (answered >= 8)
      co_return AgentGateResolution{AgentGateResult::error, AppLocalizations::of(screen.data()).text(tx::aiQovTooManySteps),
                                    std::nullopt};
    if (current.status == AgentActionStatus::confirmationRequired) {
      // If the outcome carries no details, an empty confirmation is used, for which the dialog
      // shows its general message and no action rows.
      const ConfirmationRequired asked = current.confirmationRequired.value_or(ConfirmationRequired());
      const std::optional<bool> decision = co_await QovAgentPrompts::instance().confirm(screen.data(), asked);
      // Without a decision nothing is sent to the runtime, so closing the dialog never counts as
      // approval or refusal.
      if (!decision || !screen) co_return canceled();
      // A refusal is sent as well, so the runtime learns of it. The loop ends with that, whatever
      // the reply is; the reply is passed on in the result.
      if (!*decision) {
        const bool deny = false;
        AgentActionOutcome answer = co_await confirm(deny);
        co_return AgentGateResolution{AgentGateResult::denied, QString(), answer};
      }
      const bool approve = true;
      current = co_await confirm(approve);
    } else {
      const NeedsClarification asked = current.needsClarification.value_or(NeedsClarification());
      const std::optional<AgentResolveAnswer> answer = co_await QovAgentPrompts::instance().clarify(screen.data(), asked);
      if (!answer || !screen) co_return canceled();
      const AgentResolveAnswer sent = *answer;
      current = co_await resolve(sent);
    }
    // Counts both kinds of dialog together, for example five confirmations and three
    // clarifications, and is reached only after an answer was sent.
    ++answered;
  }
}

}  // namespace qov_agent
