/*
 * Shows the user's rules and sends adding, editing, deleting, moving and importing to the
 * controller. The constructor makes the fixed frame once, while the list in its middle is thrown
 * away and made anew from the controller's rules when it signals a change, so rows can carry plain
 * indexes. Loading starts with the first show of the widget. The longer actions are coroutines,
 * and the section may be destroyed while they wait, so they test a QPointer to it before they
 * touch members again.
 */
#include "features/qov_agent/presentation/widgets/instructions_section.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/util.h"
#include "features/qov_agent/domain/rule_document_importer.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/widgets/agent_gates.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "features/qov_agent/presentation/widgets/qov_sample_texts.h"
#include "features/qov_agent/presentation/widgets/qov_tab_page.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace qov_agent {

namespace {

// The switch has no default, so compilers that warn about unhandled enumerators can point here
// when one is added. A value without a case gets the general failure text.
QString importErrorText(RuleImportError error, const AppLocalizations& t) {
  switch (error) {
    case RuleImportError::empty: return t.text(tx::aiQovImportEmpty);
    case RuleImportError::notText: return t.text(tx::aiQovImportNotText);
    case RuleImportError::pdfWithoutText: return t.text(tx::aiQovImportPdfNoText);
    case RuleImportError::noRules: return t.text(tx::aiQovImportNoRules);
    case RuleImportError::tooLarge: return t.text(tx::aiQovImportTooLarge);
  }
  return t.text(tx::aiQovImportRulesFailed);
}

}  // namespace

// The spinner, the field and both buttons must exist before the rebuild at the end, because
// updateButtons uses them without a null test. A null controller is accepted: the frame is shown,
// the body stays empty and the actions return early.
InstructionsSection::InstructionsSection(QovAgentController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("qov-rules-slot"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(QovUi::icon(QovUi::glyph("folder", 20, c.primary), 20));
  header->addWidget(QovUi::text(t.text(tx::aiQovInstructionsRules), c.text, 13, true), 1);
  m_spinner = new HalvixSpinner(16);
  m_spinner->setObjectName(QStringLiteral("qov-rules-saving"));
  header->addWidget(m_spinner);
  col->addLayout(header);
  col->addWidget(QovUi::text(t.text(tx::aiQovInstructionsHint), c.textMuted, 11));
  // A fixed place for the list between the hint and the input row. Since rebuild swaps just what
  // is in here, text being typed into the field below survives a change of the rules.
  m_bodyHost = new QVBoxLayout;
  m_bodyHost->setContentsMargins(0, 0, 0, 0);
  col->addLayout(m_bodyHost);

  auto* addRow = new QHBoxLayout;
  addRow->setSpacing(10);
  HalvixTextFieldOptions options;
  options.hint = t.text(tx::aiQovAddRuleHint);
  options.maxLines = 2;
  m_addField = new HalvixTextField(options);
  m_addField->setObjectName(QStringLiteral("qov-rule-field"));
  QPointer<InstructionsSection> self(this);
  // This callback reaches m_add and m_import, which are created further down, so nothing may
  // trigger it before they exist.
  m_addField->setOnChanged([self](const QString&) {
    if (self) self->updateButtons();
  });
  addRow->addWidget(m_addField, 1);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(6);
  m_add = new HalvixButton(t.text(tx::settingsHfSearchAdd), [self] {
    if (self) fireAndForget(self->add(), QStringLiteral("qov_agent.addRule"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_add->setIcon(QIcon(QovUi::glyph("plus", 16, c.onPrimary)));
  m_add->setObjectName(QStringLiteral("qov-rule-add"));
  buttons->addWidget(m_add);
  m_import = new HalvixButton(t.text(tx::aiQovImportRulesFromFile), [self] {
    if (self) fireAndForget(self->importFromFile(), QStringLiteral("qov_agent.importRules"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  m_import->setIcon(QIcon(QovUi::glyph("download", 16, c.text)));
  m_import->setObjectName(QStringLiteral("agent-import-rules"));
  buttons->addWidget(m_import);
  buttons->addStretch(1);
  addRow->addLayout(buttons);
  col->addLayout(addRow);

  auto* card = new HvSurface(inner);
  card->setPadding(QMargins(14, 14, 14, 14));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card);
  if (m_controller) connect(m_controller, &QovAgentController::changed, this, [self] {
    if (self) self->rebuild();
  });
  rebuild();
}

// The index keeps two rules with the same text apart: "x" at 0 and "x" at 2 get different keys. A
// rule that is moved or reworded gets a new key as well.
QString InstructionsSection::rowKey(int index, const QString& text) {
  return QStringLiteral("instr-%1-%2").arg(index).arg(Util::stableHash(text));
}

// Extensions without the dot, used for the first try of the picker. The second try in
// importFromFile has no such filter, so other file types can still reach the parser.
QStringList InstructionsSection::importTypes() {
  return {QStringLiteral("txt"),  QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("text"),
          QStringLiteral("json"), QStringLiteral("yaml"), QStringLiteral("yml"),     QStringLiteral("csv"),
          QStringLiteral("log"),  QStringLiteral("pdf")};
}

// Show events can come many times, for instance when the user returns to the tab. The flag is set
// before the timer fires, so a second event in between does not queue another load.
void InstructionsSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_asked) return;
  m_asked = true;
  QPointer<InstructionsSection> self(this);
  // A zero timer runs once control is back in the event loop, which keeps the load and the
  // rebuilds it may cause out of the show event. With `this` as context the timer is dropped if
  // the section is destroyed first.
  QTimer::singleShot(0, this, [self] {
    if (self && self->m_controller)
      fireAndForget(self->m_controller->loadInstructions(), QStringLiteral("qov_agent.loadRules"));
  });
}

// Text made up of spaces counts as empty and keeps Add off. Import does not depend on the field.
// Both are off while a save is running, and the spinner shows for the same time.
void InstructionsSection::updateButtons() {
  const bool saving = m_controller && m_controller->savingInstructions();
  m_add->setEnabled(!saving && !m_addField->text().trimmed().isEmpty());
  m_import->setEnabled(!saving);
  m_spinner->setVisible(saving);
}

void InstructionsSection::rebuild() {
  if (m_body) {
    // The old list may hold the button whose press led here.
    m_body->hide();
    // Deletion waits for the event loop, so without the hide above the old and the new body could
    // be seen together. The pointer is cleared because the early return below would otherwise
    // leave it on a widget about to be deleted.
    m_body->deleteLater();
    m_body = nullptr;
  }
  updateButtons();
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QStringList rules = m_controller->instructions();
  QWidget* body = nullptr;
  // Existing rules come before the loading and failure states. With three rules on hand, a reload
  // or a failed load still shows those three; the spinner and the error text appear when there is
  // nothing to list.
  if (m_controller->instructionsLoading() && rules.isEmpty()) {
    body = new HalvixSpinner(22);
  } else if (!rules.isEmpty()) {
    auto* list = new HalvixReorderableList;
    list->setObjectName(QStringLiteral("qov-rule-list"));
    list->setSpacing(6);
    QList<HalvixReorderableList::Row> rows;
    for (int i = 0; i < rules.size(); ++i) {
      QWidget* row = ruleRow(i, rules[i]);
      // The key uses the stored rule, not the translated sample text a row may show. ruleRow
      // returns just the outer surface, so the handle is looked up inside it.
      rows.append({rowKey(i, rules[i]), row, row->findChild<HalvixDragHandle*>()});
    }
    list->setRows(rows);
    QPointer<InstructionsSection> self(this);
    connect(list, &HalvixReorderableList::reorderRequested, this, [self](int oldIndex, int slot) {
      if (self) self->reorder(oldIndex, HalvixReorderableList::finalIndex(oldIndex, slot));
    });
    body = list;
  } else if (m_controller->instructionsLoadFailed()) {
    body = QovUi::text(t.text(tx::aiQovCouldNotLoadRules), c.alert, 11.5);
    body->setObjectName(QStringLiteral("qov-rules-load-failed"));
  } else {
    body = QovUi::text(t.text(tx::aiQovNoRulesYet), c.textMuted, 11.5);
    body->setObjectName(QStringLiteral("qov-rules-empty"));
  }
  m_body = body;
  m_bodyHost->addWidget(body);
}

// The buttons keep the index the rule had when the row was made. That holds because rebuild
// replaces all rows together and does not patch single ones.
QWidget* InstructionsSection::ruleRow(int index, const QString& rule) {
  const HalvixColors c = hv(this);
  // The sample's rules read in the reader's words, and are edited from them.
  const QString text = m_controller->dataSource() == QovAgentDataSource::preview
                           ? qovSampleText(AppLocalizations::of(this), rule)
                           : rule;
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* handle = new HalvixDragHandle;
  handle->setObjectName(QStringLiteral("qov-rule-handle-%1").arg(index));
  handle->setRowLabel(text);
  // Moving sends the whole list: only one that came from the runtime.
  handle->setEnabled(m_controller->canReorderInstructions());
  line->addWidget(handle);
  QLabel* label = QovUi::text(text, c.text, 12);
  label->setObjectName(QStringLiteral("qov-rule-text-%1").arg(index));
  line->addWidget(label, 1);
  QPointer<InstructionsSection> self(this);
  // The text captured is the one on display, so the editor opens with the same words as the row.
  auto* edit = new HalvixButton(QString(), [self, index, text] {
    if (self) fireAndForget(self->edit(index, text), QStringLiteral("qov_agent.editRule"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  edit->setIcon(QIcon(QovUi::glyph("settings", 16, c.textMuted)));
  edit->setObjectName(QStringLiteral("qov-rule-edit-%1").arg(index));
  const AppLocalizations& t = AppLocalizations::of(this);
  // Each rule's buttons say what they do to which rule.
  edit->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::aiQovEditRule), text));
  line->addWidget(edit);
  auto* remove = new HalvixButton(QString(), [self, index] {
    if (self) self->remove(index);
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  remove->setIcon(QIcon(QovUi::glyph("trash", 16, c.alert)));
  remove->setObjectName(QStringLiteral("qov-rule-remove-%1").arg(index));
  remove->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commonDelete), text));
  line->addWidget(remove);
  auto* row = new HvSurface(inner);
  row->setObjectName(QStringLiteral("qov-rule-%1").arg(index));
  row->setPadding(QMargins(6, 4, 6, 4));
  return row;
}

// addInstruction answers with nothing on success and with a sentence for the user otherwise. An
// exception is reported and turned into such a sentence, so both kinds of failure end in the same
// message. The field is cleared on success alone, which leaves a refused rule there to be
// corrected.
QCoro::Task<> InstructionsSection::add() {
  QPointer<InstructionsSection> self(this);
  if (!m_controller) co_return;
  std::optional<QString> sentence;
  try {
    const QString text = m_addField->text();
    sentence = co_await m_controller->addInstruction(text);
  } catch (const std::exception& e) {
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("qov_agent.addRule"));
    // The section may have gone by the time the exception arrives. The fallback is not shown then,
    // as the next test returns.
    sentence = self ? AppLocalizations::of(self.data()).text(tx::aiQovSaveFailed) : QString();
  }
  if (!self) co_return;
  if (sentence) {
    MessageService::show(*sentence);
  } else {
    m_addField->setText(QString());
    // Called directly, so that Add goes off without relying on the field to report a text set from
    // code.
    updateButtons();
  }
}

// The text is taken by value because the coroutine suspends: a reference could point to a string
// that is gone when it resumes.
QCoro::Task<> InstructionsSection::edit(int index, QString text) {
  QPointer<InstructionsSection> self(this);
  const std::optional<QString> changed = co_await editInstructionSheet(this, text);
  // The order matters: m_controller is a member, so it may be read only after `self` has shown
  // that the section still exists. No text means that there is nothing to save.
  if (!changed || !self || !m_controller) co_return;
  co_await QovTabPage::runAction(this, m_controller->editInstruction(index, *changed),
                                 QStringLiteral("qov_agent.editRule"));
}

// Deletes without asking first. The row is not removed here; it goes when the controller signals
// the change and rebuild runs.
void InstructionsSection::remove(int index) {
  if (!m_controller) return;
  fireAndForget(QovTabPage::runAction(this, m_controller->removeInstruction(index), QStringLiteral("qov_agent.removeRule")),
                QStringLiteral("qov_agent.removeRule"));
}

// Expects `to` as the final index, already converted from the drop slot by the caller.
void InstructionsSection::reorder(int from, int to) {
  if (!m_controller) return;
  fireAndForget(QovTabPage::runAction(this, m_controller->reorderInstructions(from, to),
                                      QStringLiteral("qov_agent.reorderRules")),
                QStringLiteral("qov_agent.reorderRules"));
}

// Runs in stages: pick a file, check its size, parse it in the background, then add the rules one
// after another. Cancelling the picker ends it silently, while failures give a message as long as
// the section exists. There is no rollback: rules added before a failure stay.
QCoro::Task<> InstructionsSection::importFromFile() {
  QPointer<InstructionsSection> self(this);
  // Fetched before the first wait, while the section is sure to exist, and used by several failure
  // paths further down.
  const QString failedText = AppLocalizations::of(this).text(tx::aiQovImportRulesFailed);
  std::optional<PickedRuleFile> picked;
  // C++ does not allow co_await inside a catch block, so the handler just sets this flag and the
  // second try follows after it.
  bool pickerFailed = false;
  try {
    const QStringList types = importTypes();
    picked = co_await QovAgentPrompts::instance().pickFile(this, types);
  } catch (const std::exception& e) {
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("qov_agent.importRules.pick"));
    pickerFailed = true;
  }
  if (pickerFailed && self) {
    // Some pickers refuse a list of types: any file, then.
    try {
      const QStringList anyType;
      picked = co_await QovAgentPrompts::instance().pickFile(self.data(), anyType);
    } catch (const std::exception& e) {
      AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("qov_agent.importRules.pickAny"));
      if (self) MessageService::show(failedText);
      co_return;
    }
  }
  // Also catches the case where the first picker failed and the section vanished: the second try
  // was skipped and `picked` is still empty.
  if (!picked || !self || !m_controller) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  // This has to come before the test for missing bytes. A file too large to read arrives with its
  // size but no bytes, and would otherwise get the general failure text. The bytes are measured
  // too, in case the reported size is too low. A file of exactly maxFileBytes passes.
  if (picked->size > RuleDocumentImporter::maxFileBytes ||
      (picked->bytes && picked->bytes->size() > RuleDocumentImporter::maxFileBytes)) {
    MessageService::show(t.text(tx::aiQovImportTooLarge));
    co_return;
  }
  if (!picked->bytes) {
    MessageService::show(failedText);
    co_return;
  }
  // Parsing runs off the GUI thread, so the window stays responsive, and the section can be closed
  // meanwhile. That is why `self` is tested again right after the wait.
  QFuture<ImportedRules> parsing = RuleDocumentImporter::parseInBackground(*picked->bytes, picked->name);
  const ImportedRules imported = co_await parsing;
  if (!self || !m_controller) co_return;
  // A result can be not ok without naming an error, and the general text covers that.
  if (!imported.ok()) {
    MessageService::show(imported.error ? importErrorText(*imported.error, AppLocalizations::of(self.data()))
                                        : failedText);
    co_return;
  }
  int added = 0;
  std::optional<QString> stopped;
  // The next rule is sent after the previous one has been answered, which keeps the file's order.
  // If the third of five is refused, the loop ends with `added` at 2 and the reason in `stopped`,
  // and the last two are not tried.
  for (const QString& rule : imported.rules) {
    try {
      stopped = co_await m_controller->addInstruction(rule);
    } catch (const std::exception& e) {
      AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("qov_agent.importRules.add"));
      stopped = self ? AppLocalizations::of(self.data()).text(tx::aiQovSaveFailed) : QString();
    }
    // Tested before `stopped`, because the message after the loop needs the living section. The
    // count goes up last, so a refused rule is not included.
    if (!self || !m_controller) co_return;
    if (stopped) break;
    ++added;
  }
  // Looked up again instead of reusing `t`, which was taken before the waits.
  const AppLocalizations& after = AppLocalizations::of(self.data());
  MessageService::show(stopped ? after.text(tx::aiQovImportRulesPartial, added, *stopped) : after.text(tx::aiQovImportRulesAdded, added));
  // Brings the list and buttons in line with the controller, whether or not its signal came during
  // the loop.
  rebuild();
}

// The result is the trimmed text that Save passes to `close`, wrapped in a QVariant and read back
// as a QString. Saving unchanged text still returns it, so the caller does not learn whether
// anything was altered.
QCoro::Task<std::optional<QString>> editInstructionSheet(QWidget* context, QString current) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const QString title = t.text(tx::aiQovEditRule);
  // The builder owns a copy of the current text, so it does not depend on this function's
  // parameters when it is called.
  HalvixBottomSheet::ContentBuilder build = [current](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("qov-rule-editor"));
    const AppLocalizations& texts = AppLocalizations::of(box);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    HalvixTextFieldOptions options;
    options.label = texts.text(tx::aiQovRuleLabel);
    options.maxLines = 3;
    auto* field = new HalvixTextField(options);
    field->setObjectName(QStringLiteral("qov-rule-editor-field"));
    field->setText(current);
    col->addWidget(field);
    // The button and the field are separate widgets, so the callback does not assume that the
    // field is still there when it runs.
    QPointer<HalvixTextField> shown(field);
    auto* save = new HalvixButton(texts.text(tx::commonSave), [shown, close] {
      if (!shown) return;
      // Trimming happens before the test: "  be brief " is saved as "be brief", and three spaces
      // become empty.
      const QString text = shown->text().trimmed();
      // Only spaces: the sheet stays.
      if (!text.isEmpty()) close(QVariant(text));
    });
    save->setObjectName(QStringLiteral("qov-rule-editor-save"));
    save->setFullWidth(true);
    col->addWidget(save);
    return box;
  };
  std::optional<QString> text = co_await HalvixBottomSheet::show<QString>(context, build, title);
  co_return text;
}

}  // namespace qov_agent
