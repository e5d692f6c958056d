/*
 * Draws a controller's messages as a column of bubbles and scrolls to the newest. setController
 * and rebuild share one path that throws away all rows and makes them again from the current
 * messages. The scroll is queued behind the rebuild, because the new height is not settled while
 * rows are still being added.
 */
#include "features/local_ai/presentation/use_cases/chat/chat_messages_view.h"

#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "features/local_ai/use_cases/local_chat_controller.h"
#include "l10n/keys/local.h"

#include <QEasingCurve>
#include <QMetaObject>
#include <QPalette>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace localai {

ChatMessagesView::ChatMessagesView(LocalChatController* controller, QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("chat-messages"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  m_rows = new QVBoxLayout(inner);
  m_rows->setContentsMargins(16, 12, 16, 12);
  m_rows->setSpacing(8);
  setWidget(inner);
  setController(controller);
}

// Rebuilds even for the same pointer, which is how new messages appear; null shows the invitation.
// The controller is not owned and must be alive whenever rebuild() runs.
void ChatMessagesView::setController(LocalChatController* controller) {
  m_ctrl = controller;
  rebuild();
}

void ChatMessagesView::rebuild() {
  // Stretches are items too, with a null widget; deleting null does nothing, so one loop clears
  // both kinds.
  while (QLayoutItem* item = m_rows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QList<LocalChatMessage> messages = m_ctrl ? m_ctrl->messages() : QList<LocalChatMessage>();
  if (messages.isEmpty()) {
    auto* empty = new HalvixTextLabel(AppLocalizations::of(this).text(tx::localAiChatEmpty));
    empty->setObjectName(QStringLiteral("chat-empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    QPalette pal = empty->palette();
    pal.setColor(QPalette::WindowText, QColor(0x45, 0x5A, 0x64));
    empty->setPalette(pal);
    // Equal stretches above and below keep the invitation in the vertical middle.
    m_rows->addStretch(1);
    m_rows->addWidget(empty);
    m_rows->addStretch(1);
    return;
  }
  for (const LocalChatMessage& message : messages) {
    auto* text = new HalvixTextLabel(message.text);
    // Message text is shown literally, so tags in an answer are not rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* bubble = new HvSurface(text);
    // Every role other than the user's takes the assistant's look on the left.
    const bool mine = message.role == ChatRole::user;
    bubble->setObjectName(mine ? QStringLiteral("chat-bubble-user") : QStringLiteral("chat-bubble-assistant"));
    bubble->setPadding(QMargins(12, 8, 12, 8));
    if (mine)
      bubble->setBackground(QColor(0x0E, 0x4A, 0xC0, 0x30));
    else
      bubble->setBorderColor(QColor(0xB0, 0xBE, 0xC5));
    bubble->setMaximumWidth(560);
    m_rows->addWidget(bubble, 0, mine ? Qt::AlignRight : Qt::AlignLeft);
  }
  // Takes up the spare height, so a short conversation sits at the top instead of spreading out.
  m_rows->addStretch(1);
  // After the frame, when the list knows its new height.
  QMetaObject::invokeMethod(this, [this] { scrollToEnd(); }, Qt::QueuedConnection);
}

void ChatMessagesView::scrollToEnd() {
  if (!widget()) return;
  // Brings the content to its new size first, since the bar's maximum read below depends on it.
  widget()->adjustSize();
  QScrollBar* bar = verticalScrollBar();
  auto* animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(scrollMs);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  // No start value is set, so the animation begins at the bar's present position.
  animation->setEndValue(bar->maximum());
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace localai
