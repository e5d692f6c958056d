#pragma once

// How the Messages screen asks the user: which way a conversation goes and
// what the plus menu starts. The screen answers with the design system's
// dialog and sheet; tests answer without modal loops.

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

enum class ConversationDeletionChoice { self, all, cancel };
enum class MessagesPlusEntry { newConversation, newGroup, browseGroups };

class MessagesHomePrompt {
public:
  virtual ~MessagesHomePrompt() = default;
  // Nothing when the dialog was dismissed.
  virtual QCoro::Task<std::optional<ConversationDeletionChoice>> askConversationDeletion(QVariantMap entry) = 0;
  virtual QCoro::Task<std::optional<MessagesPlusEntry>> choosePlusEntry() = 0;
};
