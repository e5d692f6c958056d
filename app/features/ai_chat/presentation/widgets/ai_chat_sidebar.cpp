/*
 * Builds the chat list column and fills its rows from a copy of the conversations it was last
 * given. New data enters through setConversations(), which calls rebuildRows() only when something
 * it compares has changed. While rebuilding, m_rowOf records which conversation a list row stands
 * for; clicks and right clicks go back through that map and then out through the callbacks in
 * m_actions, so nothing here alters a conversation. A theme change runs the callback registered
 * last in the constructor, which restyles, retranslates and rebuilds the rows.
 */
#include "features/ai_chat/presentation/widgets/ai_chat_sidebar.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/auto_direction_input.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/search_field_ends.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/settings.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The lens of the search, at the window's reading start where the hint begins.
QLabel* searchLens(QLineEdit* field) {
  // As a child of the field the label is deleted together with it.
  auto* lens = new QLabel(field);
  lens->setObjectName(QStringLiteral("ai-chat-search-lens"));
  lens->setAlignment(Qt::AlignCenter);
  lens->setTextFormat(Qt::PlainText);
  HalvixContext::onThemeChanged(lens, [lens, field] {
    const int size = SearchFieldEnds::icon;
    // Rendered at the field's pixel ratio, so on a 2x screen the lens keeps its logical size and
    // stays sharp.
    lens->setPixmap(HalvixGlyphs::icon(HalvixGlyph::search).pixmap(QSize(size, size), field->devicePixelRatioF()));
  });
  return lens;
}

}  // namespace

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
    // Calling an empty std::function throws, so each callback is tested first and an action that
    // was left unset does nothing.
    if (m_actions.newChat) m_actions.newChat();
  });
  m_newChatIcon = new QToolButton;
  m_newChatIcon->setObjectName(QStringLiteral("ai-chat-sidebar-new-chat-icon"));
  m_newChatIcon->setText(QStringLiteral("＋"));
  m_newChatIcon->setAutoRaise(true);
  m_newChatIcon->setCursor(Qt::PointingHandCursor);
  connect(m_newChatIcon, &QToolButton::clicked, this, [this] {
    if (m_actions.newChat) m_actions.newChat();
  });
  m_search = new QLineEdit;
  m_search->setObjectName(QStringLiteral("ai-chat-search"));
  m_search->setProperty(HalvixSearchField::pageSearchProperty, true);
  AutoDirectionInput::attach(m_search, AutoDirectionInput::Placement::followsWindow);
  new SearchFieldEnds(m_search, searchLens(m_search), 8, 6);
  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_actions.queryChanged) m_actions.queryChanged(text);
  });
  m_list = new QListWidget;
  m_list->setObjectName(QStringLiteral("ai-chat-sidebar-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWordWrap(true);
  m_list->setTextElideMode(Qt::ElideRight);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setResizeMode(QListView::Adjust);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Section labels have no entry in m_rowOf, so a click on one gives -1 and opens nothing.
    const int index = m_rowOf.value(m_list->row(item), -1);
    if (index >= 0 && index < m_items.size() && m_actions.open) m_actions.open(m_items[index].id);
  });
  connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // `pos` is in viewport coordinates, which is what itemAt() takes. Below the last row itemAt()
    // gives null, row() answers -1 for it and the map has no such key, so the index is -1 and no
    // menu opens.
    const int index = m_rowOf.value(m_list->row(m_list->itemAt(pos)), -1);
    if (index >= 0) openMenuFor(index, m_list->viewport()->mapToGlobal(pos));
  });
  m_empty = new QLabel;
  m_empty->setObjectName(QStringLiteral("ai-chat-sidebar-empty"));
  m_empty->setTextFormat(Qt::PlainText);
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setWordWrap(true);
  m_heading = new QLabel;
  m_heading->setObjectName(QStringLiteral("ai-chat-sidebar-heading"));
  m_heading->setTextFormat(Qt::PlainText);
  m_settings = new QPushButton;
  m_settings->setObjectName(QStringLiteral("ai-chat-sidebar-settings"));
  connect(m_settings, &QPushButton::clicked, this, [this] {
    if (m_actions.openSettings) m_actions.openSettings();
  });
  auto* header = new QHBoxLayout;
  header->setContentsMargins(4, 0, 0, 0);
  header->addWidget(m_heading, 1);
  header->addWidget(m_newChatIcon);
  layout->addLayout(header);
  layout->addWidget(m_newChat);
  layout->addWidget(m_search);
  // The list and the empty notice have the same stretch, and rebuildRows() shows just one of them,
  // so whichever is visible fills the free height.
  layout->addWidget(m_list, 1);
  layout->addWidget(m_empty, 1);
  m_divider = new QFrame;
  m_divider->setFrameShape(QFrame::HLine);
  m_divider->setFixedHeight(1);
  layout->addWidget(m_divider);
  layout->addWidget(m_settings);
  // Registered after all the widgets exist, because the callback uses every one of them. Apart
  // from the plus sign of the icon button, their texts are set here through retranslate(), not
  // where the widgets are created.
  HalvixContext::onThemeChanged(this, [this] {
    const HalvixColors c = hv(this);
    // primarySoft is written as #AARRGGBB because plain name() would drop its alpha and make the
    // tint opaque.
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; }"
                                         "QListWidget::item { border-radius: 10px; }"
                                         "QListWidget::item:selected { background: %2; color: %1; }")
                              .arg(c.text.name(), c.primarySoft.name(QColor::HexArgb)));
    m_heading->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 800;").arg(c.text.name()));
    m_newChat->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                            " padding: 10px; font-weight: 700; }")
                                 .arg(c.primarySoft.name(QColor::HexArgb), c.primary.name()));
    m_newChatIcon->setStyleSheet(
        QStringLiteral("#ai-chat-sidebar-new-chat-icon { color: %1; font-size: 18px; border: none; background: transparent; }")
            .arg(c.primary.name()));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                           " padding: 6px 8px; }")
                                .arg(c.surfaceAlt.name(), c.text.name(), c.border.name()));
    m_divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(c.border.name()));
    m_settings->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: transparent; color: %1; border: none;"
                                             " padding: 8px; }")
                                  .arg(c.text.name()));
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(c.textMuted.name()));
    retranslate();
    // The rows carry their colours in style sheets written when they were built, so they have to
    // be built again to follow the theme.
    rebuildRows();
    update();
  });
}

// Covers only the fixed widgets. The section labels, the "no messages" text and the row menus'
// tooltips are written by rebuildRows(), so a change of language shows in the rows once they are
// rebuilt.
void AiChatSidebar::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_newChat->setText(QStringLiteral("＋  ") + t.text(tx::settingsAiChatSidebarNewChat));
  m_newChatIcon->setToolTip(t.text(tx::settingsAiChatSidebarNewChat));
  m_newChatIcon->setAccessibleName(t.text(tx::settingsAiChatSidebarNewChat));
  m_search->setPlaceholderText(t.text(tx::settingsAiChatSidebarSearchHint));
  m_search->setAccessibleName(t.text(tx::settingsAiChatSidebarSearchHint));
  m_settings->setText(QStringLiteral("⚙  ") + t.text(tx::navSettings));
  m_heading->setText(t.text(tx::settingsAiChatSidebarChats));
  m_list->setAccessibleName(t.text(tx::settingsAiChatSidebarChats));
  m_empty->setText(t.text(tx::settingsAiChatSidebarEmpty));
}

// Returns early when nothing compared has changed, so repeated calls with the same data keep the
// rows and the scroll position. A further field shown in a row has to join this comparison, or a
// change to it alone would not reach the list.
void AiChatSidebar::setConversations(const QList<AiConversation>& items, const QString& activeId) {
  // The sizes are compared first: the loop indexes m_items with positions of `items`, which is
  // valid only when both are equally long.
  bool same = items.size() == m_items.size() && activeId == m_activeId;
  for (qsizetype i = 0; same && i < items.size(); ++i)
    same = items[i].id == m_items[i].id && items[i].title == m_items[i].title &&
           items[i].preview() == m_items[i].preview() && items[i].pinned == m_items[i].pinned;
  if (same) return;
  m_items = items;
  m_activeId = activeId;
  rebuildRows();
}

// Throws all rows away and adds them in two passes, pinned conversations first, keeping the given
// order within each pass. For A, B (pinned) and C the list becomes: 0 the pinned label, 1 B, 2 the
// recent label, 3 A, 4 C; m_rowOf then holds 1→1, 3→0 and 4→2.
void AiChatSidebar::rebuildRows() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_list->clear();
  // The map's keys are rows of the list just cleared, so both are emptied together.
  m_rowOf.clear();
  m_empty->setVisible(m_items.isEmpty());
  m_list->setVisible(!m_items.isEmpty());
  const bool anyPinned = std::any_of(m_items.begin(), m_items.end(), [](const AiConversation& i) { return i.pinned; });
  const bool anyOther = std::any_of(m_items.begin(), m_items.end(), [](const AiConversation& i) { return !i.pinned; });
  // The room a row's texts have beside the menu button.
  const int rowText = columnWidth - 24 - 16 - 36;
  auto section = [&](const QString& label) {
    auto* header = new QListWidgetItem(label.toUpper(), m_list);
    // Without flags the label can be neither selected nor activated.
    header->setFlags(Qt::NoItemFlags);
    QFont f = header->font();
    HalvixTextScale::apply(f, 11);
    f.setBold(true);
    header->setFont(f);
    header->setForeground(c.textMuted);
  };
  for (int pass = 0; pass < 2; ++pass) {
    const bool pinnedPass = pass == 0;
    // With only one kind of conversation present the list needs no division and gets no labels.
    if (anyPinned && anyOther) section(pinnedPass ? t.text(tx::settingsAiChatSidebarPinned) : t.text(tx::settingsAiChatSidebarRecent));
    for (int i = 0; i < m_items.size(); ++i) {
      const AiConversation& item = m_items[i];
      if (item.pinned != pinnedPass) continue;
      auto* row = new QListWidgetItem(m_list);
      // Creating the item with the list as its parent has already appended it, so row() knows its
      // position here.
      m_rowOf.insert(m_list->row(row), i);
      row->setToolTip(item.title);
      auto* cell = new QWidget;
      cell->setObjectName(QStringLiteral("ai-chat-sidebar-row"));
      auto* line = new QHBoxLayout(cell);
      line->setContentsMargins(8, 6, 2, 6);
      line->setSpacing(4);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      const bool active = item.id == m_activeId;
      auto* icon = new QLabel(item.pinned ? QStringLiteral("📌") : QStringLiteral("💬"));
      icon->setObjectName(QStringLiteral("ai-chat-sidebar-row-icon"));
      icon->setTextFormat(Qt::PlainText);
      icon->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(active ? c.primary.name() : c.textMuted.name()));
      line->addWidget(icon, 0, Qt::AlignVCenter);
      // Titles and previews read in their own direction from the row's reading side.
      auto* title = new HalvixTextLabel;
      title->setObjectName(QStringLiteral("ai-chat-sidebar-title"));
      title->setStyleSheet(QStringLiteral("color: %1; font-size: 13.5px; font-weight: %2;")
                               .arg(active ? c.primary.name() : c.text.name(), active ? QStringLiteral("700") : QStringLiteral("600")));
      // Polishing applies the style sheet's font now. Without it fontMetrics() would measure with
      // the default font and the text would be cut at the wrong place.
      title->ensurePolished();
      // An untitled conversation shows its derived title, and the same name goes into the
      // accessible texts below.
      const QString name = item.title.isEmpty() ? item.derivedTitle() : item.title;
      title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, rowText - 24));
      texts->addWidget(title);
      auto* preview = new HalvixTextLabel;
      preview->setObjectName(QStringLiteral("ai-chat-sidebar-preview"));
      preview->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px;").arg(c.textMuted.name()));
      preview->ensurePolished();
      const QString said = item.preview();
      // The visible words sit in the cell widget and the list item itself has no text, so a screen
      // reader gets the name and the last message from this role.
      row->setData(Qt::AccessibleTextRole, said.isEmpty() ? name : t.text(tx::a11yDevicePart, name, said));
      preview->setText(said.isEmpty() ? t.text(tx::settingsAiChatSidebarNoMessages)
                                      : preview->fontMetrics().elidedText(said, Qt::ElideRight, rowText - 24));
      texts->addWidget(preview);
      line->addLayout(texts, 1);
      auto* more = new QToolButton;
      more->setObjectName(QStringLiteral("ai-chat-sidebar-row-menu"));
      more->setText(QStringLiteral("⋯"));
      more->setAutoRaise(true);
      more->setCursor(Qt::PointingHandCursor);
      more->setToolTip(t.text(tx::settingsAiChatSidebarChatOptions));
      // Each row's button says which chat it acts on.
      more->setAccessibleName(t.text(tx::a11yOptionsFor, name));
      more->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; border: none; padding: 2px 6px; }")
                              .arg(c.textMuted.name()));
      // The button keeps a position in m_items. That stays right because setConversations()
      // rebuilds all rows whenever it replaces m_items, which also replaces these buttons.
      const int index = i;
      connect(more, &QToolButton::clicked, this, [this, more, index] {
        openMenuFor(index, more->mapToGlobal(QPoint(0, more->height())));
      });
      line->addWidget(more, 0, Qt::AlignVCenter);
      // The height is taken from the layout right after this, so the cell's style has to be in
      // place first.
      cell->ensurePolished();
      // As wide as the list; only the height is the row's own.
      row->setSizeHint(QSize(0, cell->sizeHint().height() + 2));
      m_list->setItemWidget(row, cell);
      if (item.id == m_activeId) row->setSelected(true);
    }
  }
}

// Returns null for an index outside the conversations. The menu is a child of the sidebar and
// lives as long as it, unless the caller deletes it sooner, as openMenuFor() arranges.
QMenu* AiChatSidebar::buildMenu(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  // A copy, which the action handlers capture: if the list is replaced while the menu is open,
  // they still act on the conversation the menu was opened for and not on whatever has moved to
  // that index.
  const AiConversation item = m_items[index];
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("ai-chat-sidebar-menu"));
  QAction* pin = menu->addAction(item.pinned ? t.text(tx::settingsAiChatSidebarUnpin) : t.text(tx::settingsAiChatSidebarPin));
  pin->setObjectName(QStringLiteral("pin"));
  QAction* rename = menu->addAction(HalvixGlyphs::icon(HalvixGlyph::edit), t.text(tx::settingsAiChatSidebarRename));
  rename->setObjectName(QStringLiteral("rename"));
  QAction* remove = menu->addAction(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::bin, 18, hv(this).alert)), t.text(tx::commonDelete));
  remove->setObjectName(QStringLiteral("delete"));
  connect(pin, &QAction::triggered, this, [this, item] {
    if (m_actions.togglePin) m_actions.togglePin(item.id);
  });
  connect(rename, &QAction::triggered, this, [this, item] {
    if (m_actions.rename) m_actions.rename(item);
  });
  connect(remove, &QAction::triggered, this, [this, item] {
    if (m_actions.remove) m_actions.remove(item);
  });
  return menu;
}

void AiChatSidebar::openMenuFor(int index, const QPoint& globalPos) {
  QMenu* menu = buildMenu(index);
  if (!menu) return;
  // popup() returns at once, so the menu has to free itself on closing; otherwise each one opened
  // would stay a child of the sidebar until the sidebar goes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

// Fills the column and draws a border line on its trailing edge only: the right edge in a
// left-to-right layout, the left one in a right-to-left layout.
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
