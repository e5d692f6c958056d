/*
 * Turns folder definitions into card texts, holds the editor's working copy and carries out the
 * changes to custom folders in the shared ChatOrganiser. An edit or a removal first awaits a port
 * that asks the user, then writes to the organiser and emits changed(), which carries no data, so
 * a listener reads the folders again. m_busy covers the wait for the port and turns away a second
 * edit, removal or move meanwhile. Without its port, edit() or remove() ends at once, so
 * setPorts() has to come first.
 */
#include "features/messages/presentation/controller/chat_folders_controller.h"

#include "core/i18n/item_separator.h"
#include "l10n/keys/msg.h"

#include <QPointer>

#include <algorithm>

namespace {

constexpr const char* folderFallbackEmoji = "\U0001F4C1";

}  // namespace

// Each entry is a whole string, not one character: the fourth joins three code points with U+200D
// and the ninth ends in U+FE0F, so cutting or comparing by single QChar would break them.
QStringList chatFolderEmojiChoices() {
  return {QString::fromUtf8("\U0001F4C1"), QString::fromUtf8("\U0001F4BC"), QString::fromUtf8("\U0001F3E0"),
          QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), QString::fromUtf8("\u2B50"),
          QString::fromUtf8("\U0001F514"), QString::fromUtf8("\U0001F393"), QString::fromUtf8("\U0001F6D2"),
          QString::fromUtf8("\u2708\uFE0F"), QString::fromUtf8("\U0001F916")};
}

QString chatFolderRuleLabel(ChatFolderRule rule) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  switch (rule) {
    case ChatFolderRule::all: return t.text(tx::msgFeatFolderRuleAll);
    case ChatFolderRule::unread: return t.text(tx::msgFeatFolderRuleUnread);
    case ChatFolderRule::groups: return t.text(tx::msgFeatFolderRuleGroups);
    case ChatFolderRule::direct: return t.text(tx::msgFeatFolderRuleDirect);
    case ChatFolderRule::muted: return t.text(tx::msgFeatFolderRuleMuted);
  }
  // There is no default case, so a compiler with switch warnings can point out a rule added later;
  // a value outside the enum gives an empty label.
  return QString();
}

QList<ChatFolderRule> chatFolderRulesInOrder() {
  return {ChatFolderRule::all, ChatFolderRule::unread, ChatFolderRule::groups, ChatFolderRule::direct,
          ChatFolderRule::muted};
}

// Taking the card out shifts the rows after it up by one. From 1 to drop row 4 gives 3, and to row
// 0 stays 0; from 2, drop rows 2 and 3 both give 2, the card's own place.
int folderMoveTargetWithoutCard(int from, int dropRowWithCard) {
  return dropRowWithCard > from ? dropRowWithCard - 1 : dropRowWithCard;
}

// From 1 with target 3 the row is 4, which folderMoveTargetWithoutCard() turns back into 3.
int folderDropRowWithCard(int from, int targetWithoutCard) {
  return targetWithoutCard > from ? targetWithoutCard + 1 : targetWithoutCard;
}

// Without a folder the name starts blank, so canSave() is false until one is typed. An existing
// folder's emoji is copied as it is, even when empty; the fallback is only for a new one.
FolderEditorState::FolderEditorState(const std::optional<ChatFolder>& folder)
    : m_isNew(!folder),
      m_name(folder ? folder->name : QString()),
      m_emoji(folder ? folder->emoji : QString::fromUtf8(folderFallbackEmoji)),
      m_rules(folder ? folder->rules : QList<ChatFolderRule>{}),
      m_include(folder ? folder->includeChatIds : QStringList{}) {}

// A rule is listed at most once after being switched on twice. Switching it off and on again moves
// it to the end.
void FolderEditorState::setRule(ChatFolderRule rule, bool on) {
  if (on && !m_rules.contains(rule)) m_rules.append(rule);
  if (!on) m_rules.removeAll(rule);
}

void FolderEditorState::setIncluded(const QString& chatId, bool on) {
  if (on && !m_include.contains(chatId)) m_include.append(chatId);
  if (!on) m_include.removeAll(chatId);
}

std::optional<FolderDraft> FolderEditorState::draft() const {
  if (!canSave()) return std::nullopt;
  return FolderDraft{m_name.trimmed(), m_emoji, m_rules, m_include};
}

ChatFoldersController::ChatFoldersController(QVariantList conversations, QObject* parent)
    : QObject(parent), m_conversations(std::move(conversations)) {}

QString ChatFoldersController::cardEmoji(const ChatFolder& folder) {
  return folder.emoji.isEmpty() ? QString::fromUtf8(folderFallbackEmoji) : folder.emoji;
}

// The rules keep the folder's order and the count of chosen chats comes last: two rules and three
// chats give three parts, joined by the separator of the current locale.
QString ChatFoldersController::cardSubtitle(const ChatFolder& folder) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (folder.isEmptyDefinition()) return t.text(tx::msgFeatFolderNoRules);
  QStringList parts;
  for (ChatFolderRule rule : folder.rules) parts << chatFolderRuleLabel(rule);
  if (!folder.includeChatIds.isEmpty())
    parts << t.text(tx::msgFeatFolderIncludedCount, static_cast<int>(folder.includeChatIds.size()));
  return parts.join(MessageFormat::itemSeparator(t.localeName()));
}

// The three built-in ids take their label from the matching rule, so it follows the app language;
// a folder with another id shows its stored name.
QString ChatFoldersController::builtInLabel(const ChatFolder& folder) {
  if (folder.id == QLatin1String("all")) return chatFolderRuleLabel(ChatFolderRule::all);
  if (folder.id == QLatin1String("unread")) return chatFolderRuleLabel(ChatFolderRule::unread);
  if (folder.id == QLatin1String("groups")) return chatFolderRuleLabel(ChatFolderRule::groups);
  return folder.name;
}

QCoro::Task<> ChatFoldersController::edit(std::optional<ChatFolder> folder) {
  if (m_busy || !m_ports.editFolder) co_return;
  // The controller may be destroyed while the sheet is open, so after the wait no member is
  // touched before this pointer is checked.
  const QPointer<ChatFoldersController> self(this);
  m_busy = true;
  std::optional<FolderDraft> draft;
  try {
    draft = co_await m_ports.editFolder(folder);
  } catch (...) {
    // The flag is cleared before the exception goes on to the caller; left set, it would block
    // every later edit, removal and move.
    if (self) self->m_busy = false;
    throw;
  }
  if (!self) co_return;
  m_busy = false;
  if (!draft) co_return;
  ChatOrganiser& organiser = ChatOrganiser::instance();
  if (!folder)
    (void)organiser.createFolder(draft->name, draft->emoji, draft->rules, draft->includeChatIds);
  else
    organiser.updateFolder(folder->copyWith(draft->name, draft->emoji, draft->rules, draft->includeChatIds));
  Q_EMIT changed();
}

// The folder is taken by value, so the coroutine keeps its own copy and the id still holds after
// the dialog closes.
QCoro::Task<> ChatFoldersController::remove(ChatFolder folder) {
  if (m_busy || !m_ports.confirmDelete) co_return;
  const QPointer<ChatFoldersController> self(this);
  m_busy = true;
  bool yes = false;
  try {
    yes = co_await m_ports.confirmDelete(folder);
  } catch (...) {
    if (self) self->m_busy = false;
    throw;
  }
  if (!self) co_return;
  m_busy = false;
  if (!yes) co_return;
  ChatOrganiser::instance().deleteFolder(folder.id);
  Q_EMIT changed();
}

// A caller with a Qt drop row converts it with folderMoveTargetWithoutCard() first.
void ChatFoldersController::move(int from, int to) {
  if (m_busy) return;
  ChatOrganiser::instance().reorderFolders(from, to);
  Q_EMIT changed();
}
