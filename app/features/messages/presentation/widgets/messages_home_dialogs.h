#pragma once

// The Messages screen's questions as the design system shows them: the
// three-way deletion dialog and the plus menu's sheet.

#include "features/messages/presentation/controller/messages_home_prompt.h"

#include <QPointer>
#include <QWidget>

class MessagesHomeDialogs final : public MessagesHomePrompt {
public:
  explicit MessagesHomeDialogs(QWidget* context) : m_context(context) {}

  QCoro::Task<std::optional<ConversationDeletionChoice>> askConversationDeletion(QVariantMap entry) override;
  QCoro::Task<std::optional<MessagesPlusEntry>> choosePlusEntry() override;

  // The panels alone, for the presenter and for pictures.
  static QWidget* buildDeletionPanel(QWidget* context, const std::function<void(const QVariant&)>& close);
  static QWidget* buildPlusMenu(QWidget* context, const std::function<void(const QVariant&)>& close);

private:
  QPointer<QWidget> m_context;
};
