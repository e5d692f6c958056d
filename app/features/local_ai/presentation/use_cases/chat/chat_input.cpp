/*
 * Turns typing and clicks into one send path. The event filter on the field and the button's click
 * both end in send(), which checks the state, trims the text, empties the field and starts the
 * caller's task without waiting for it. Whether input is enabled or a turn is generating is fixed
 * at construction.
 */
#include "features/local_ai/presentation/use_cases/chat/chat_input.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/local.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QToolButton>

namespace localai {

ChatInput::ChatInput(Send sendText, std::function<void()> stop, bool generating, bool enabled, QWidget* parent)
    : QWidget(parent), m_sendText(std::move(sendText)), m_stop(std::move(stop)), m_generating(generating), m_enabled(enabled) {
  setObjectName(QStringLiteral("chat-input"));
  // A message floats above the input, not over what is being written.
  HalvixSnackbar::keepClearOf(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 12);
  m_field = new QPlainTextEdit;
  m_field->setObjectName(QStringLiteral("chat-input-field"));
  m_field->setPlaceholderText(AppLocalizations::of(this).text(tx::localAiChatInputHint));
  m_field->setTabChangesFocus(true);
  // One to six lines plus 16 pixels: a line spacing of 20 gives a height from 36 to 136.
  const int line = m_field->fontMetrics().lineSpacing();
  m_field->setMinimumHeight(line + 16);
  m_field->setMaximumHeight(line * 6 + 16);
  m_field->setEnabled(enabled);
  // The filter sees key presses before the field does, which is what lets Enter be taken away from
  // it.
  m_field->installEventFilter(this);
  row->addWidget(m_field, 1, Qt::AlignBottom);
  auto* sendButton = new QToolButton;
  sendButton->setObjectName(QStringLiteral("chat-input-send"));
  // The arrow points the way the text runs, in the theme's colour.
  sendButton->setIcon(NavGlyphs::icon(QStringLiteral("send"), 22, hv(this).primary, layoutDirection()));
  sendButton->setAutoRaise(true);
  // Clicking the button leaves the keyboard focus in the field, so typing can go on.
  sendButton->setFocusPolicy(Qt::NoFocus);
  sendButton->setEnabled(enabled);
  connect(sendButton, &QToolButton::clicked, this, [this] { send(); });
  row->addWidget(sendButton, 0, Qt::AlignBottom);
}

// Auto-repeat is excluded so that a held Enter sends once. Only Shift and the keypad are ruled
// out: Ctrl+Enter also sends.
bool ChatInput::isSendKey(const QKeyEvent& event) {
  return event.type() == QEvent::KeyPress && !event.isAutoRepeat() && event.key() == Qt::Key_Return &&
         !(event.modifiers() & Qt::ShiftModifier) && !(event.modifiers() & Qt::KeypadModifier);
}

bool ChatInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_field && event->type() == QEvent::KeyPress && isSendKey(*static_cast<QKeyEvent*>(event))) {
    send();
    // The key is consumed even when send() declines, so Enter on a blank field adds no line break.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Turns need an engine, which this build lacks: sending does nothing until
// the page enables the input.
void ChatInput::send() {
  if (!m_enabled || m_generating || !m_sendText) return;
  const QString text = m_field->toPlainText().trimmed();
  // Text of only spaces or line breaks is not sent and stays in the field; "  hi " is sent as
  // "hi".
  if (text.isEmpty()) return;
  // The text was copied above, so the field can be emptied before the task starts; a failing task
  // does not put it back.
  m_field->clear();
  fireAndForget(m_sendText(text), QStringLiteral("localAi.chat.send"));
}

}  // namespace localai
