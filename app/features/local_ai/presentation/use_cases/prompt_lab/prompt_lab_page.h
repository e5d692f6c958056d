#pragma once

// A one-shot playground: a free prompt, a run button and the output with a
// copy button. This build has no language-model engine, so a chosen model
// never loads; running has no action.

#include "features/local_ai/presentation/use_cases/language_model_page.h"

class QPlainTextEdit;
class QVBoxLayout;

namespace localai {

class PromptLabPage : public LanguageModelPage {
  Q_OBJECT
public:
  // `opener` stands in for the model manager's open (tests).
  explicit PromptLabPage(QWidget* parent = nullptr, LocalChatController::Opener opener = {});

  // The text of the controller's last answer, empty when there is none.
  QString output() const;

protected:
  QWidget* createActiveView() override;
  void refreshActiveView() override;

private:
  QPlainTextEdit* m_prompt = nullptr;
  QPlainTextEdit* m_output = nullptr;
  QVBoxLayout* m_copyRow = nullptr;
};

}  // namespace localai
