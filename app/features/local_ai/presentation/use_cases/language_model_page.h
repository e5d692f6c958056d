#pragma once

// A use-case page that runs an on-device language model through a
// controller of its own. Activating a model makes a fresh controller; by
// default the old one is dropped first (the page shows its model list while
// the new one loads), or kept until the new one has loaded. Every
// controller that does not become the page's is disposed.

#include "features/local_ai/presentation/use_cases/use_case_page_frame.h"
#include "features/local_ai/use_cases/local_chat_controller.h"

#include <QPointer>

namespace localai {

class LanguageModelPage : public UseCasePageFrame {
  Q_OBJECT
public:
  ~LanguageModelPage() override;

  QCoro::Task<> activate(ModelEntry entry) override;
  LocalChatController* controller() const { return m_ctrl; }

signals:
  // A controller made for an activation (tests follow their lifetimes).
  void controllerCreated(LocalChatController* controller);

protected:
  // `opener` stands in for the model manager's open (tests).
  LanguageModelPage(UseCasePageTraits traits, LocalChatController::Opener opener, bool keepsOldController, QWidget* parent);

  std::optional<ModelEntry> barModel() const override;
  bool isActive() const override { return m_ctrl != nullptr; }
  // The page's controller changed (or notified).
  virtual void controllerChanged() {}

private:
  void adopt(LocalChatController* ctrl);
  static void release(LocalChatController* ctrl);

  LocalChatController::Opener m_opener;
  bool m_keepsOld;
  QPointer<LocalChatController> m_ctrl;
};

}  // namespace localai
