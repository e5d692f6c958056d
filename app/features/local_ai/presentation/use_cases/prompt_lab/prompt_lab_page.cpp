/*
 * Lays out a prompt field, a run button and a read-only output that follows the controller's last
 * answer. The prompt field exists from construction and is moved into the view by
 * createActiveView, which also makes the output and the copy row. refreshActiveView writes to
 * those two, so it must come after the view is built.
 */
#include "features/local_ai/presentation/use_cases/prompt_lab/prompt_lab_page.h"

#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/local_ai/presentation/widgets/copy_button.h"
#include "l10n/keys/local.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace localai {

PromptLabPage::PromptLabPage(QWidget* parent, LocalChatController::Opener opener)
    : LanguageModelPage({AppLocalizations::of(parent).text(tx::localAiPromptLabTitle), ModelTask::promptLab, QColor(0x0E, 0x4A, 0xC0)},
                        std::move(opener), false, parent) {
  m_prompt = new QPlainTextEdit(this);
  m_prompt->setObjectName(QStringLiteral("prompt-lab-prompt"));
  m_prompt->hide();
}

// Walks all messages and keeps the latest assistant text: answers "a" and then "b" give "b". No
// controller, no answer and an empty answer all give an empty string.
QString PromptLabPage::output() const {
  QString last;
  if (controller())
    for (const LocalChatMessage& m : controller()->messages())
      if (m.role == ChatRole::assistant) last = m.text;
  return last;
}

QWidget* PromptLabPage::createActiveView() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("prompt-lab-view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addWidget(new HalvixTextLabel(t.text(tx::localAiPromptLabel)));
  // Moving the field to a new parent hides it, so show() has to follow.
  m_prompt->setParent(view);
  m_prompt->setPlaceholderText(t.text(tx::localAiPromptLabHint));
  // Four to ten lines plus 16 pixels: a line spacing of 20 gives a height from 96 to 216.
  const int line = m_prompt->fontMetrics().lineSpacing();
  m_prompt->setMinimumHeight(line * 4 + 16);
  m_prompt->setMaximumHeight(line * 10 + 16);
  m_prompt->show();
  column->addWidget(m_prompt);
  auto* buttons = new QHBoxLayout;
  // Running needs an engine, which this build lacks.
  auto* run = new HalvixButton(t.text(tx::localAiRun), {}, HalvixButtonVariant::primary);
  run->setObjectName(QStringLiteral("prompt-lab-run"));
  run->setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/play.svg"), 18, Qt::white, devicePixelRatioF())));
  buttons->addWidget(run);
  buttons->addStretch(1);
  column->addLayout(buttons);
  m_output = new QPlainTextEdit;
  m_output->setObjectName(QStringLiteral("prompt-lab-output"));
  m_output->setReadOnly(true);
  // Has to come after setReadOnly(true), which sets the interaction flags itself and would drop
  // selection by keyboard.
  m_output->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont font = m_output->font();
  font.setPointSizeF(14);
  m_output->setFont(font);
  // The selector names this one field, so the style does not spread to its scroll bars or menus.
  m_output->setStyleSheet(QStringLiteral("QPlainTextEdit#prompt-lab-output { background: white; color: #263238; "
                                         "border: 1px solid #CFD8DC; border-radius: 10px; padding: 6px; }"));
  m_output->setPlaceholderText(t.text(tx::localAiPromptLabOutput));
  // Only the output has a stretch factor, so it takes the height the other rows leave.
  column->addWidget(m_output, 1);
  m_copyRow = new QVBoxLayout;
  column->addLayout(m_copyRow);
  return view;
}

void PromptLabPage::refreshActiveView() {
  const QString text = output();
  // Setting the text resets cursor, selection and scroll position, so a refresh with the same text
  // leaves the field alone.
  if (m_output->toPlainText() != text) m_output->setPlainText(text);
  // The copy button is given its text when it is made, so each refresh replaces it to match the
  // output.
  while (QLayoutItem* item = m_copyRow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Only an empty output counts as none; whitespace is copied as it is.
  if (text.isEmpty()) return;
  auto* copy = new CopyButton(text);
  copy->setObjectName(QStringLiteral("prompt-lab-copy"));
  m_copyRow->addWidget(copy, 0, Qt::AlignRight);
}

}  // namespace localai
