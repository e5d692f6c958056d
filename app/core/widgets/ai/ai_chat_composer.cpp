#include "core/widgets/ai/ai_chat_composer.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QPushButton* roundButton(const QString& key, const QString& glyph) {
  auto* b = new QPushButton(glyph);
  b->setObjectName(key);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

AiChatComposer::AiChatComposer(AiChatComposerActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  setObjectName(QStringLiteral("ai-chat-composer"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 4, 12, 12);
  column->setSpacing(6);

  m_pending = new QWidget;
  m_pending->setObjectName(QStringLiteral("ai-chat-pending-attachments"));
  m_pendingLayout = new QHBoxLayout(m_pending);
  m_pendingLayout->setContentsMargins(0, 0, 0, 0);
  m_pendingLayout->setSpacing(6);
  m_pending->hide();
  column->addWidget(m_pending);

  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  m_attach = roundButton(QStringLiteral("ai-chat-attach"), QStringLiteral("📎"));
  connect(m_attach, &QPushButton::clicked, this, [this] {
    if (m_actions.attach) m_actions.attach();
  });
  m_model = roundButton(QStringLiteral("ai-chat-model"), QString());
  connect(m_model, &QPushButton::clicked, this, [this] {
    if (m_actions.chooseModel) m_actions.chooseModel();
  });
  m_input = new QPlainTextEdit;
  m_input->setObjectName(QStringLiteral("ai-chat-input"));
  m_input->setTabChangesFocus(true);
  m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_input->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_input->installEventFilter(this);
  connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
    followDirection();
    fitHeight();
    if (!m_setting && m_actions.textChanged) m_actions.textChanged(m_input->toPlainText());
  });
  m_send = roundButton(QStringLiteral("ai-chat-send"), QStringLiteral("➤"));
  connect(m_send, &QPushButton::clicked, this, [this] {
    if (m_actions.send) m_actions.send();
  });
  m_live = roundButton(QStringLiteral("ai-chat-live"), QStringLiteral("🎙"));
  connect(m_live, &QPushButton::clicked, this, [this] {
    if (m_actions.liveConversation) m_actions.liveConversation();
  });
  row->addWidget(m_attach, 0, Qt::AlignBottom);
  row->addWidget(m_model, 0, Qt::AlignBottom);
  row->addWidget(m_input, 1);
  row->addWidget(m_send, 0, Qt::AlignBottom);
  row->addWidget(m_live, 0, Qt::AlignBottom);
  column->addLayout(row);

  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  restyle();
  retranslate();
  followDirection();
  fitHeight();
  apply();
}

void AiChatComposer::setText(const QString& text) {
  if (m_input->toPlainText() == text) return;
  m_setting = true;
  m_input->setPlainText(text);
  m_setting = false;
  QTextCursor cursor = m_input->textCursor();
  cursor.movePosition(QTextCursor::End);
  m_input->setTextCursor(cursor);
}

QString AiChatComposer::text() const { return m_input->toPlainText(); }

void AiChatComposer::setCanSend(bool canSend) {
  if (canSend == m_canSend) return;
  m_canSend = canSend;
  apply();
}

void AiChatComposer::setComposerEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  apply();
}

void AiChatComposer::setHints(const QString& hint, const QString& disabledHint) {
  m_hint = hint;
  m_disabledHint = disabledHint;
  apply();
}

void AiChatComposer::setModelLabel(const QString& label) { m_model->setText(label + QStringLiteral(" ▾")); }

void AiChatComposer::setLiveAvailable(bool available) {
  if (available == m_liveAvailable) return;
  m_liveAvailable = available;
  apply();
}

void AiChatComposer::setAttachments(const QList<ComposerAttachment>& attachments) {
  bool same = attachments.size() == m_attachments.size();
  for (qsizetype i = 0; same && i < attachments.size(); ++i)
    same = attachments[i].name == m_attachments[i].name && attachments[i].sizeBytes == m_attachments[i].sizeBytes;
  if (same) return;
  m_attachments = attachments;
  while (QLayoutItem* item = m_pendingLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const HalvixColors c = hv(this);
  for (int i = 0; i < attachments.size(); ++i) {
    const ComposerAttachment& a = attachments[i];
    const QString size = a.sizeLabel();
    // The name keeps its own reading direction inside the chip.
    auto* chip = roundButton(QStringLiteral("ai-chat-pending-%1").arg(i),
                             (a.isImage ? QStringLiteral("🖼  ") : QStringLiteral("📄  ")) + QChar(0x2068) +
                                 QFontMetrics(font()).elidedText(a.name, Qt::ElideMiddle, 180) + QChar(0x2069) +
                                 (size.isEmpty() ? QString() : QStringLiteral("  ") + size) + QStringLiteral("  ✕"));
    chip->setToolTip(a.name);
    chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                       " border-radius: 12px; padding: 4px 10px; }")
                            .arg(c.surfaceAlt.name(), c.text.name(), c.border.name()));
    connect(chip, &QPushButton::clicked, this, [this, i] {
      if (m_actions.removeAttachment) m_actions.removeAttachment(i);
    });
    m_pendingLayout->addWidget(chip);
  }
  m_pendingLayout->addStretch();
  m_pending->setVisible(!attachments.isEmpty());
}

void AiChatComposer::focusInput() { m_input->setFocus(); }

void AiChatComposer::apply() {
  m_input->setEnabled(m_enabled);
  m_attach->setEnabled(m_enabled);
  m_model->setEnabled(m_enabled);
  m_input->setPlaceholderText(m_enabled ? m_hint : m_disabledHint);
  const bool showSend = m_enabled && m_canSend;
  m_send->setVisible(showSend);
  m_live->setVisible(!showSend);
  m_live->setEnabled(m_enabled && m_liveAvailable);
}

void AiChatComposer::followDirection() {
  // The text runs the way its first strongly directional letter does; the page's way without one.
  Qt::LayoutDirection direction = layoutDirection();
  for (const QChar c : m_input->toPlainText()) {
    const QChar::Direction d = c.direction();
    if (d == QChar::DirL) {
      direction = Qt::LeftToRight;
      break;
    }
    if (d == QChar::DirR || d == QChar::DirAL) {
      direction = Qt::RightToLeft;
      break;
    }
  }
  QTextOption option = m_input->document()->defaultTextOption();
  if (option.textDirection() == direction) return;
  option.setTextDirection(direction);
  option.setAlignment(direction == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft | Qt::AlignAbsolute);
  m_input->document()->setDefaultTextOption(option);
}

void AiChatComposer::fitHeight() {
  const QFontMetrics fm(m_input->font());
  int lines = 0;
  for (QTextBlock b = m_input->document()->begin(); b.isValid(); b = b.next())
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  lines = std::clamp(lines, 1, maxLines);
  const QMargins m = m_input->contentsMargins();
  const int height = lines * fm.lineSpacing() + static_cast<int>(2 * m_input->document()->documentMargin()) +
                     m.top() + m.bottom() + 18;
  m_input->setFixedHeight(height);
}

void AiChatComposer::restyle() {
  const HalvixColors c = hv(this);
  const QString button =
      QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                     " padding: 6px 12px; } QPushButton:disabled { color: %4; }")
          .arg(c.surface.name(), c.text.name(), c.border.name(), c.textMuted.name());
  for (QPushButton* b : {m_attach, m_model, m_live}) b->setStyleSheet(button);
  m_send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                       " padding: 6px 12px; }")
                            .arg(c.primary.name(), c.onPrimary.name()));
  m_input->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 16px; padding: 4px 8px; }"
                                        " QPlainTextEdit:disabled { color: %4; }")
                             .arg(c.surfaceAlt.name(), c.text.name(), c.border.name(), c.textMuted.name()));
  m_attachments.clear();
}

void AiChatComposer::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_attach->setToolTip(t.msgAttachmentLabel());
  m_attach->setAccessibleName(t.msgAttachmentLabel());
  m_send->setToolTip(t.commonSend());
  m_send->setAccessibleName(t.commonSend());
  m_model->setToolTip(t.msgChooseModel());
  m_live->setToolTip(t.rtcTitle());
  m_live->setAccessibleName(t.rtcTitle());
}

void AiChatComposer::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
  if (event->type() == QEvent::LayoutDirectionChange) followDirection();
}

bool AiChatComposer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_input && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        m_input->insertPlainText(QStringLiteral("\n"));
        return true;
      }
      if (m_actions.send) m_actions.send();
      return true;
    }
  }
  if (watched == m_input && event->type() == QEvent::Resize) fitHeight();
  return QWidget::eventFilter(watched, event);
}
