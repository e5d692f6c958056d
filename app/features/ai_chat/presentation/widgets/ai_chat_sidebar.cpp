#include "features/ai_chat/presentation/widgets/ai_chat_sidebar.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

AiChatSidebar::AiChatSidebar(AiChatSidebarActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  setObjectName(QStringLiteral("ai-chat-sidebar"));
  setAttribute(Qt::WA_StyledBackground, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);
  m_newChat = new QPushButton;
  m_newChat->setObjectName(QStringLiteral("ai-chat-sidebar-new-chat"));
  connect(m_newChat, &QPushButton::clicked, this, [this] {
    if (m_actions.newChat) m_actions.newChat();
  });
  m_search = new QLineEdit;
  m_search->setObjectName(QStringLiteral("ai-chat-sidebar-search"));
  m_search->setClearButtonEnabled(true);
  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_actions.queryChanged) m_actions.queryChanged(text);
  });
  m_list = new QListWidget;
  m_list->setObjectName(QStringLiteral("ai-chat-sidebar-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWordWrap(true);
  m_list->setTextElideMode(Qt::ElideRight);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int row = m_list->row(item);
    if (row >= 0 && row < m_items.size() && m_actions.open) m_actions.open(m_items[row].id);
  });
  connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const int row = m_list->row(m_list->itemAt(pos));
    if (row >= 0) openMenuFor(row, m_list->viewport()->mapToGlobal(pos));
  });
  m_settings = new QPushButton;
  m_settings->setObjectName(QStringLiteral("ai-chat-sidebar-settings"));
  connect(m_settings, &QPushButton::clicked, this, [this] {
    if (m_actions.openSettings) m_actions.openSettings();
  });
  layout->addWidget(m_newChat);
  layout->addWidget(m_search);
  layout->addWidget(m_list, 1);
  layout->addWidget(m_settings);
  HalvixContext::onThemeChanged(this, [this] {
    const HalvixColors c = hv(this);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; }"
                                         "QListWidget::item { padding: 8px 6px; border-radius: 10px; }"
                                         "QListWidget::item:selected { background: %2; color: %1; }")
                              .arg(c.text.name(), c.primarySoft.name(QColor::HexArgb)));
    retranslate();
    update();
  });
}

void AiChatSidebar::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_newChat->setText(QStringLiteral("＋  ") + t.settingsAiChatSidebarNewChat());
  m_search->setPlaceholderText(t.settingsAiChatSidebarSearchHint());
  m_settings->setText(t.settingsAiChatSidebarChatOptions());
}

void AiChatSidebar::setConversations(const QList<AiChatSidebarItem>& items, const QString& activeId) {
  bool same = items.size() == m_items.size() && activeId == m_activeId;
  for (qsizetype i = 0; same && i < items.size(); ++i)
    same = items[i].id == m_items[i].id && items[i].title == m_items[i].title &&
           items[i].preview == m_items[i].preview && items[i].pinned == m_items[i].pinned;
  if (same) return;
  m_items = items;
  m_activeId = activeId;
  m_list->clear();
  for (const AiChatSidebarItem& item : items) {
    // Each line keeps its own reading direction (U+2068 … U+2069), whatever the page's.
    auto isolated = [](const QString& line) { return QChar(0x2068) + line + QChar(0x2069); };
    QString text = (item.pinned ? QStringLiteral("📌 ") : QString()) + isolated(item.title);
    if (!item.preview.isEmpty()) text += u'\n' + isolated(item.preview.left(80).simplified());
    auto* row = new QListWidgetItem(text, m_list);
    row->setToolTip(item.title);
    if (item.id == activeId) row->setSelected(true);
  }
}

void AiChatSidebar::openMenuFor(int row, const QPoint& globalPos) {
  if (row < 0 || row >= m_items.size()) return;
  const AiChatSidebarItem item = m_items[row];
  const AppLocalizations& t = AppLocalizations::of(this);
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("ai-chat-sidebar-menu"));
  QAction* pin = menu.addAction(item.pinned ? t.settingsAiChatSidebarUnpin() : t.settingsAiChatSidebarPin());
  QAction* rename = menu.addAction(t.settingsAiChatSidebarRename());
  QAction* remove = menu.addAction(t.commonDelete());
  QAction* chosen = menu.exec(globalPos);
  if (chosen == pin && m_actions.togglePin) m_actions.togglePin(item.id);
  else if (chosen == rename && m_actions.rename) m_actions.rename(item);
  else if (chosen == remove && m_actions.remove) m_actions.remove(item);
}

void AiChatSidebar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const HalvixColors c = hv(this);
  p.fillRect(rect(), c.bgAlt);
  p.setPen(c.border);
  if (layoutDirection() == Qt::RightToLeft)
    p.drawLine(rect().topLeft(), rect().bottomLeft());
  else
    p.drawLine(rect().topRight(), rect().bottomRight());
}
