/*
 * Shows the folder list and writes nothing itself: taps, deletes and drops go to the controller,
 * which asks back through two ports for the editor sheet and the delete dialog. Both ports are
 * coroutines that wait for the overlay and turn a dismissal into "nothing" or "no". Changes come
 * back as signals from the controller, the session's organiser, the theme or the language, and
 * each leads to render(), which throws the column away and builds it anew. Widgets in the column
 * are therefore short-lived, and their callbacks hold copies and guarded pointers.
 */
#include "features/messages/presentation/screens/chat_folders_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/i18n/locale_controller.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/presentation/controller/chat_folders_controller.h"
#include "features/messages/presentation/widgets/chat_organisation_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The editor's sheet: name, emoji, rules and the chats it always holds.
// Save gives the draft to `close`; Cancel closes it with nothing.
class FolderEditorSheet : public QWidget {
public:
  FolderEditorSheet(const std::optional<ChatFolder>& folder, const QVariantList& conversations,
                    HalvixOverlayPresenter::Close close)
      : m_state(folder), m_close(std::move(close)) {
    setObjectName(QStringLiteral("folder-editor-sheet"));
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    const HalvixColors c = hv(nullptr);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(10);
    column->addWidget(organiserLabel(QStringLiteral("folder-editor-title"),
                                     m_state.isNew() ? t.text(tx::msgFeatFolderNew) : t.text(tx::msgFeatFolderEdit), 18, true, c.text,
                                     this));
    HalvixTextFieldOptions nameOptions;
    nameOptions.label = t.text(tx::msgFeatFolderName);
    m_name = new HalvixTextField(nameOptions, this);
    m_name->setObjectName(QStringLiteral("folder-editor-name"));
    // The text goes in before the callback is attached. The callback uses m_save, which is still
    // null here, so the two steps must keep this order.
    m_name->setText(m_state.name());
    m_name->setOnChanged([this](const QString& text) {
      m_state.setName(text);
      m_save->setEnabled(m_state.canSave());
    });
    column->addWidget(m_name);
    // Focus waits for the event loop, when the constructor has finished. The editor is both the
    // timer's context and a guarded pointer, so a sheet closed at once leaves nothing to focus.
    QTimer::singleShot(0, m_name->editor(), [editor = QPointer<QWidget>(m_name->editor())] {
      if (editor) editor->setFocus();
    });

    auto* emojiHost = new QWidget(this);
    auto* emojiRows = new QVBoxLayout(emojiHost);
    emojiRows->setContentsMargins(0, 0, 0, 0);
    emojiRows->setSpacing(6);
    QHBoxLayout* emojiRow = nullptr;
    const QStringList choices = chatFolderEmojiChoices();
    for (int i = 0; i < choices.size(); ++i) {
      // Five chips to a row. With 12 choices, i = 0, 5 and 10 start new rows, giving 5, 5 and 2
      // chips; the row being left gets a stretch so its chips stay packed to one side.
      if (i % 5 == 0) {
        if (emojiRow) emojiRow->addStretch(1);
        emojiRow = new QHBoxLayout;
        emojiRow->setSpacing(6);
        emojiRows->addLayout(emojiRow);
      }
      const QString emoji = choices[i];
      auto* chip = new HalvixChip(emoji, HalvixTone::primary, emoji == m_state.emoji(), [this, i] { chooseEmoji(i); },
                                  this);
      chip->setObjectName(QStringLiteral("folder-editor-emoji:%1").arg(i));
      m_emojiChips << chip;
      emojiRow->addWidget(chip);
    }
    // The loop only stretches a row when the next one starts, so the last row is closed here. With
    // no choices there is no row and the pointer is still null.
    if (emojiRow) emojiRow->addStretch(1);
    column->addWidget(emojiHost);

    column->addWidget(organiserLabel(QStringLiteral("folder-editor-rules-label"), t.text(tx::msgFeatFolderRulesLabel), 13,
                                     false, c.textMuted, this));
    QHBoxLayout* rulesRow = nullptr;
    for (ChatFolderRule rule : chatFolderRulesInOrder()) {
      // The chip list doubles as the counter: a chip is appended at the end of each pass, so sizes
      // 0, 3 and 6 each begin a row of three.
      if (m_ruleChips.size() % 3 == 0) {
        if (rulesRow) rulesRow->addStretch(1);
        rulesRow = new QHBoxLayout;
        rulesRow->setSpacing(6);
        column->addLayout(rulesRow);
      }
      // Taken before the chip is appended, so it is the place the chip will have in m_ruleChips.
      // The tap callback needs it because the chip's own pointer does not exist yet while its
      // constructor arguments are built.
      const int index = static_cast<int>(m_ruleChips.size());
      auto* chip = new HalvixChip(chatFolderRuleLabel(rule), HalvixTone::primary, m_state.hasRule(rule),
                                  [this, index, rule] {
                                    // The state is flipped first and the chip is then painted from
                                    // what the state holds, so the chip never keeps a selection of
                                    // its own.
                                    m_state.setRule(rule, !m_state.hasRule(rule));
                                    m_ruleChips[index]->setSelected(m_state.hasRule(rule));
                                  },
                                  this);
      chip->setObjectName(QStringLiteral("folder-editor-rule:") + chatFolderRuleId(rule));
      m_ruleChips << chip;
      rulesRow->addWidget(chip);
    }
    if (rulesRow) rulesRow->addStretch(1);

    // With no conversations the heading and the list are both left out, not shown empty.
    if (!conversations.isEmpty()) {
      column->addWidget(organiserLabel(QStringLiteral("folder-editor-include-label"), t.text(tx::msgFeatFolderIncludeLabel),
                                       13, false, c.textMuted, this));
      auto* list = new QWidget;
      auto* rows = new QVBoxLayout(list);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(0);
      for (const QVariant& v : conversations) {
        const QVariantMap entry = v.toMap();
        const QString id = entry.value(QStringLiteral("userId")).toString();
        // The box starts from the state and writes each change straight back under the
        // conversation's userId. The display name is only its label, so two chats with the same
        // name stay apart.
        auto* box = new HalvixCheckbox(
            m_state.includes(id), [this, id](bool on) { m_state.setIncluded(id, on); },
            entry.value(QStringLiteral("displayName")).toString(), list);
        box->setObjectName(QStringLiteral("folder-editor-include:") + id);
        // A dense row each: the list scrolls rather than squeezing them.
        box->setMinimumHeight(qMax(36, box->sizeHint().height()));
        rows->addWidget(box);
      }
      rows->addStretch(1);
      auto* scroll = organiserScroll(list);
      scroll->setObjectName(QStringLiteral("folder-editor-include-list"));
      // At the 36 pixel minimum about six rows fit into 220 (6 x 36 = 216). Longer lists scroll
      // inside this area, and the buttons below keep their place.
      scroll->setMaximumHeight(220);
      column->addWidget(scroll);
    }

    auto* buttons = new QHBoxLayout;
    // Closes with an empty QVariant. It cannot convert to a FolderDraft, so the editFolder port
    // reads it as "no draft", the same as a sheet closed without a result.
    auto* cancel = new HalvixButton(t.text(tx::msgFeatCommonCancel), [this] { m_close(QVariant()); },
                                    HalvixButtonVariant::secondary, HalvixButtonSize::md, this);
    cancel->setObjectName(QStringLiteral("folder-editor-cancel"));
    m_save = new HalvixButton(t.text(tx::msgFeatCommonSave), [this] {
      // The sheet closes only when the state yields a draft. Otherwise the press does nothing and
      // the sheet stays open with what was entered.
      if (const std::optional<FolderDraft> draft = m_state.draft()) m_close(QVariant::fromValue(*draft));
    }, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
    m_save->setObjectName(QStringLiteral("folder-editor-save"));
    // The first state of the button, by the same test the name callback repeats on each edit. An
    // opened folder may be savable before anything is typed.
    m_save->setEnabled(m_state.canSave());
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_save, 1);
    column->addLayout(buttons);
  }

  const FolderEditorState& state() const { return m_state; }

private:
  // Tapping the chosen chip leaves it chosen: there is no way back to no emoji.
  void chooseEmoji(int index) {
    // The index counts into chatFolderEmojiChoices(), the list the chips were built from. value()
    // gives an empty string for an index outside it instead of failing.
    m_state.setEmoji(chatFolderEmojiChoices().value(index));
    for (int i = 0; i < m_emojiChips.size(); ++i) m_emojiChips[i]->setSelected(i == index);
  }

private:
  FolderEditorState m_state;
  HalvixOverlayPresenter::Close m_close;
  HalvixTextField* m_name = nullptr;
  HalvixButton* m_save = nullptr;
  // Same order as chatFolderEmojiChoices(): position i here is choice i, which chooseEmoji relies
  // on when it selects one chip and clears the others.
  QList<HalvixChip*> m_emojiChips;
  // In the order of chatFolderRulesInOrder(). The tap callbacks keep indexes into it, so chips
  // must not be removed or reordered while the sheet is open.
  QList<HalvixChip*> m_ruleChips;
};

// A card's drag handle: pressed, moved and let go over the list.
class FolderDragHandle : public QLabel {
public:
  FolderDragHandle(std::function<void(int globalY)> dropped, QWidget* parent)
      : QLabel(parent), m_dropped(std::move(dropped)) {
    setCursor(Qt::OpenHandCursor);
  }

protected:
  // The base handler is not called, so the press stays accepted and does not travel up to the
  // card. The handle then also gets the release, wherever the pointer is by then, and a drag does
  // not count as a tap that opens the editor.
  void mousePressEvent(QMouseEvent* event) override {
    m_dragging = event->button() == Qt::LeftButton;
    if (m_dragging) setCursor(Qt::ClosedHandCursor);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!m_dragging) return;
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    // Only the place of the release matters; nothing is tracked on the way. The position is read
    // now because the event is gone when the timer below runs. That timer carries copies of the
    // callback and of y, and with the card as its context it lapses if the card is deleted first.
    const int y = qRound(event->globalPosition().y());
    // The drop may rebuild the list and this handle with it.
    QTimer::singleShot(0, parentWidget(), [dropped = m_dropped, y] { dropped(y); });
  }

private:
  std::function<void(int)> m_dropped;
  bool m_dragging = false;
};

// A tappable card.
class FolderCard : public QWidget {
public:
  FolderCard(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // A QWidget subclass does not paint a style sheet background without this attribute, and
    // render() gives each card its surface and border that way.
    setAttribute(Qt::WA_StyledBackground, true);
  }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release must still be inside the card, so pressing and then sliding off cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

}  // namespace

ChatFoldersScreen::ChatFoldersScreen(QVariantList conversations, QWidget* parent)
    : QWidget(parent), m_controller(new ChatFoldersController(std::move(conversations), this)) {
  setObjectName(QStringLiteral("chat-folders-screen"));
  const QPointer<ChatFoldersScreen> self(this);
  ChatFoldersController::Ports ports;
  // The port can be called after the screen is gone, hence the guarded pointer and the early
  // return. Past the await only the result is used, because the screen may be deleted while the
  // sheet is open. The folder comes by value, so it lives as long as the coroutine.
  ports.editFolder = [self](std::optional<ChatFolder> folder) -> QCoro::Task<std::optional<FolderDraft>> {
    if (!self) co_return std::nullopt;
    const QVariantList rows = self->m_controller->conversations();
    // Named arguments: g++ 12 destroys a temporary argument of an awaited coroutine twice.
    QWidget* const context = self;
    const HalvixBottomSheet::ContentBuilder build = [folder, rows](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      return new FolderEditorSheet(folder, rows, close);
    };
    const QString title;
    const std::optional<QVariant> result = co_await HalvixBottomSheet::show<QVariant>(context, build, title, true);
    // Two ways of leaving without saving end here: no result at all, and the empty value that
    // Cancel sends. Both become nullopt.
    if (!result || !result->canConvert<FolderDraft>()) co_return std::nullopt;
    co_return result->value<FolderDraft>();
  };
  ports.confirmDelete = [self](ChatFolder folder) -> QCoro::Task<bool> {
    if (!self) co_return false;
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    auto* text = organiserLabel(QStringLiteral("folder-delete-body"), t.text(tx::msgFeatFolderDeleteBody, folder.name), 14,
                                false, hv(self).textMuted, nullptr);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    options.cancelLabel = t.text(tx::msgFeatCommonCancel);
    QWidget* const context = self;
    const QString title = t.text(tx::msgFeatFolderDeleteTitle);
    const QString confirm = t.text(tx::msgFeatCommonDelete);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(context, title, text, confirm, options);
    // A dialog dismissed without an answer counts as "no", so a folder is deleted only on an
    // explicit yes.
    co_return yes.value_or(false);
  };
  // Both ports are in place before the button and the cards that can start an edit or a delete are
  // built.
  m_controller->setPorts(std::move(ports));

  const AppLocalizations& t = AppLocalizations::of(this);
  m_body = new QWidget;
  m_body->setObjectName(QStringLiteral("folders-body"));
  // m_body and this layout last as long as the page, while render() replaces only what the layout
  // holds. Both must exist before the first render().
  m_column = new QVBoxLayout(m_body);
  m_column->setContentsMargins(16, 12, 16, 96);  // room below the last card for the button
  m_column->setSpacing(10);
  const QPointer<ChatFoldersController> ctl(m_controller);
  auto* fab = new HalvixButton(t.text(tx::msgFeatFolderNew), [ctl] {
    if (ctl) fireAndForget(ctl->edit(std::nullopt), QStringLiteral("folders.new"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  fab->setObjectName(QStringLiteral("folders-new"));
  fab->setIcon(organiserIcon(OrganiserIcon::add, hv(this).onPrimary));
  auto* frame = organiserFrame(t.text(tx::msgFeatFoldersTitle), QStringLiteral("/dashboard/messages/folders"),
                               organiserScroll(m_body), {}, fab, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  connect(m_controller, &ChatFoldersController::changed, this, &ChatFoldersScreen::render);
  // The revision belongs to one session's organiser, so the connection is made for each session
  // and not once for the page.
  AccountSession::forEachSession(this, [this](AccountSession& session) {
    connect(&session.get<ChatOrganiser>().revision(), &ChangeNotifier::changed, this, &ChatFoldersScreen::render);
  });
  // Colours are baked into style sheets and pixmaps during render(), so a new theme needs a
  // rebuild and not just a repaint.
  HalvixContext::onThemeChanged(this, [this] { render(); });
  // Texts follow a new language in place.
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, &ChatFoldersScreen::render);
  render();
}

ChatFoldersScreen::~ChatFoldersScreen() = default;

// Counts the cards whose middle lies at or above globalY. With middles at 100, 170 and 240, y = 50
// gives row 0, y = 180 gives row 2 and y = 300 gives row 3, one past the last card. Deleted cards
// are skipped without being counted.
int ChatFoldersScreen::dropRowAt(int globalY) const {
  int row = 0;
  for (const QPointer<QWidget>& card : m_cards) {
    if (!card) continue;
    const int middle = card->mapToGlobal(QPoint(0, card->height() / 2)).y();
    if (globalY < middle) return row;
    ++row;
  }
  return row;
}

// The row is counted with the dragged card still in the list, so it is converted before the move.
// Card 0 dropped between cards 1 and 2 gives row 2, although only one card stands before it once
// it has been taken out.
void ChatFoldersScreen::dropCard(int from, int globalY) {
  const int dropRow = dropRowAt(globalY);
  m_controller->move(from, folderMoveTargetWithoutCard(from, dropRow));
}

void ChatFoldersScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // takeAt hands over the item, so it is deleted here. Its widget goes through deleteLater,
  // because render() can be running inside a signal or callback of that very widget. Stretches are
  // items without a widget.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The old cards exist until the event loop deletes them. Clearing the list keeps them out of
  // dropRowAt.
  m_cards.clear();
  m_column->addWidget(
      organiserLabel(QStringLiteral("folders-intro"), t.text(tx::msgFeatFoldersIntro), 13, false, c.textMuted, m_body));
  auto* builtIn = new HalvixSettingsSection(t.text(tx::msgFeatFoldersBuiltIn), m_body);
  builtIn->setObjectName(QStringLiteral("folders-built-in"));
  // Built-in rows never enter m_cards, so drop rows count custom folders only.
  for (const ChatFolder& folder : ChatOrganiser::builtInFolders()) {
    auto* row = new HalvixSettingsRow(ChatFoldersController::builtInLabel(folder),
                                      organiserIcon(OrganiserIcon::folder, c.primary), builtIn);
    row->setObjectName(QStringLiteral("folders-built-in:") + folder.id);
    row->setSubtitle(t.text(tx::msgFeatFolderBuiltInLocked));
    row->setTrailing(new QWidget(row));  // no action, so no chevron
    builtIn->addRow(row);
  }
  m_column->addWidget(builtIn);
  m_column->addWidget(organiserLabel(QStringLiteral("folders-custom-heading"), t.text(tx::msgFeatFoldersCustom).toUpper(), 12,
                                     true, c.textMuted, m_body));
  const QList<ChatFolder> folders = m_controller->customFolders();
  if (folders.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::msgFeatFoldersEmptyTitle), t.text(tx::msgFeatFoldersEmptyBody),
                                       organiserIcon(OrganiserIcon::folderOpen, c.textMuted, 48), nullptr, m_body);
    empty->setObjectName(QStringLiteral("folders-empty"));
    m_column->addWidget(empty);
  }
  const QPointer<ChatFoldersController> ctl(m_controller);
  const QPointer<ChatFoldersScreen> self(this);
  for (int i = 0; i < folders.size(); ++i) {
    // A copy, since the callbacks below outlive this call and its local list.
    const ChatFolder folder = folders[i];
    auto* card = new FolderCard(
        [ctl, folder] {
          if (ctl) fireAndForget(ctl->edit(folder), QStringLiteral("folders.edit"));
        },
        m_body);
    card->setObjectName(QStringLiteral("folder-card:") + folder.id);
    // In a style sheet selector a colon starts a pseudo-state, so the one in the object name is
    // escaped: "folder-card:ab" becomes "folder-card\:ab". Selecting by name keeps the border off
    // the labels inside the card.
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                            .arg(card->objectName().replace(QLatin1Char(':'), QStringLiteral("\\:")), c.surface.name(),
                                 c.border.name()));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(14, 10, 8, 10);
    line->setSpacing(12);
    auto* emoji = organiserLabel(QStringLiteral("folder-card-emoji"), ChatFoldersController::cardEmoji(folder), 22,
                                 false, c.text, card);
    emoji->setWordWrap(false);
    line->addWidget(emoji);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(organiserLabel(QStringLiteral("folder-card-name"), folder.name, 15, true, c.text, card));
    auto* subtitle = organiserLabel(QStringLiteral("folder-card-subtitle"), ChatFoldersController::cardSubtitle(folder),
                                    13, false, c.textMuted, card);
    // Room for two lines of text and 2 spare pixels, so a long subtitle cannot stretch the card.
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("folder-card-delete"));
    remove->setAutoRaise(true);
    remove->setToolTip(t.text(tx::commonDelete));
    remove->setAccessibleName(t.text(tx::commonDelete));
    remove->setIcon(organiserIcon(OrganiserIcon::bin, c.alert));
    connect(remove, &QToolButton::clicked, card, [ctl, folder] {
      if (ctl) fireAndForget(ctl->remove(folder), QStringLiteral("folders.delete"));
    });
    line->addWidget(remove);
    // The handle carries the card's index from this render. The card is its parent, and so the
    // context of the delayed drop.
    auto* handle = new FolderDragHandle(
        [self, i](int globalY) {
          if (self) self->dropCard(i, globalY);
        },
        card);
    handle->setObjectName(QStringLiteral("folder-card-handle"));
    handle->setPixmap(organiserPixmap(OrganiserIcon::dragHandle, 22, c.textMuted, devicePixelRatioF()));
    line->addWidget(handle);
    // Appended in folder order, so a position in m_cards is also the folder's position in the list
    // being moved.
    m_cards << card;
    m_column->addWidget(card);
  }
  m_column->addStretch(1);
}
