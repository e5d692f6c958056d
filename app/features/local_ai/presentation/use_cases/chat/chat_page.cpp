/*
 * Connects the shared model page to a message list, a composer and a title-bar button that starts
 * over. The base page reports each controller change: controllerChanged switches the button, and
 * refreshActiveView passes the current controller to the list.
 */
#include "features/local_ai/presentation/use_cases/chat/chat_page.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "features/local_ai/presentation/use_cases/chat/chat_input.h"
#include "features/local_ai/presentation/use_cases/chat/chat_messages_view.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "l10n/keys/local.h"

#include <QIcon>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace localai {

ChatPage::ChatPage(QWidget* parent, LocalChatController::Opener opener)
    : LanguageModelPage({AppLocalizations::of(parent).text(tx::localAiChatTitle), ModelTask::chat, QColor(0x0E, 0x4A, 0xC0)}, std::move(opener),
                        false, parent) {
  // Disabled until a controller exists, since newChat() has nothing to empty without one.
  m_newChat = new QToolButton;
  m_newChat->setObjectName(QStringLiteral("chat-new-chat"));
  m_newChat->setToolTip(AppLocalizations::of(this).text(tx::localAiNewChat));
  m_newChat->setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/refresh.svg"), 22, Qt::white, devicePixelRatioF())));
  m_newChat->setAutoRaise(true);
  m_newChat->setEnabled(false);
  const QPointer<ChatPage> self(this);
  connect(m_newChat, &QToolButton::clicked, this, [self] {
    if (self) fireAndForget(self->newChat(), QStringLiteral("localAi.chat.newChat"));
  });
  setAppBarActions({m_newChat});
  // The composer gets no callbacks and starts disabled, so its send() returns at the first check.
  bottomSlot()->layout()->addWidget(new ChatInput({}, {}, false, false));
}

QCoro::Task<> ChatPage::newChat() {
  if (!controller()) co_return;
  const QPointer<ChatPage> self(this);
  const LocalAiPrefs prefs = scope().prefs();
  const QString prompt = co_await prefs.getDefaultPrompt(ModelTask::chat);
  // The page may be destroyed, or its controller dropped by an activation, while the prompt is
  // read; both are checked again before use.
  if (!self || !controller()) co_return;
  controller()->setSystemInstruction(prompt);
  controller()->reset();
}

QWidget* ChatPage::createActiveView() {
  m_messages = new ChatMessagesView(controller());
  return m_messages;
}

void ChatPage::refreshActiveView() {
  // The list is null until createActiveView has run. Passing the controller again also covers one
  // replaced since the list was made.
  if (m_messages) m_messages->setController(controller());
}

void ChatPage::controllerChanged() { m_newChat->setEnabled(controller() != nullptr); }

}  // namespace localai
