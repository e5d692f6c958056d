#pragma once

// The on-device chat: the user picks a language model and talks with it.
// This build has no language-model engine, so a chosen model never loads:
// the page reports the failure and stays on its model list.

#include "features/local_ai/presentation/use_cases/language_model_page.h"

class QToolButton;

namespace localai {

class ChatMessagesView;

class ChatPage : public LanguageModelPage {
  Q_OBJECT
public:
  // `opener` stands in for the model manager's open (tests).
  explicit ChatPage(QWidget* parent = nullptr, LocalChatController::Opener opener = {});

  // The title bar's action: the chat's prompt read again, the conversation emptied.
  QCoro::Task<> newChat();

protected:
  QWidget* createActiveView() override;
  void refreshActiveView() override;
  void controllerChanged() override;

private:
  QToolButton* m_newChat = nullptr;
  ChatMessagesView* m_messages = nullptr;
};

}  // namespace localai
