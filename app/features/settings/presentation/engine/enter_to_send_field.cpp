/*
 * Turns Enter into a call of the send callback and keeps the field as high as its text needs.
 * fitHeight() runs once at construction and again on each textChanged, so typing, pasting and
 * clearing the field all resize it by the same path.
 */
#include "features/settings/presentation/engine/enter_to_send_field.h"

#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>

EnterToSendField::EnterToSendField(std::function<void()> onSend, const QString& label, QWidget* parent)
    : QPlainTextEdit(parent), m_onSend(std::move(onSend)) {
  setPlaceholderText(label);
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
  fitHeight();
}

void EnterToSendField::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && isEnabled() && !(event->modifiers() & Qt::ShiftModifier)) {
    event->accept();
    if (m_onSend) m_onSend();
    return;
  }
  if (enter && (event->modifiers() & Qt::ShiftModifier)) {
    // The line break itself, whatever the key carried.
    insertPlainText(QStringLiteral("\n"));
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void EnterToSendField::fitHeight() {
  int lines = 0;
  // A paragraph can wrap into several visual lines; one not laid out yet reports 0 and counts as
  // 1. A two-line and a three-line paragraph make 5, held to 3 below.
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
  lines = std::clamp(lines, 1, 3);
  const QMargins m = contentsMargins();
  const int frame = 2 * frameWidth() + m.top() + m.bottom() + int(2 * document()->documentMargin());
  setFixedHeight(lines * fontMetrics().lineSpacing() + frame);
}
