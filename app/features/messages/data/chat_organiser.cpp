/*
 * Keeps one account's archived chats and chat folders, and decides which conversations a folder
 * shows. The constructor reads both lists from the preferences; later edits change the list in
 * memory first and then call persist, which raises the revision and writes both lists.
 * chatFolderContains works apart from that stored state: it takes a folder and a
 * ChatFolderSubject, a summary of one conversation with its unread, muted and archived state
 * supplied by the caller. Built-in folders are made anew on each request and are not part of the
 * stored list.
 */
#include "features/messages/data/chat_organiser.h"

#include "core/runtime/clock.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/util.h"
#include "features/messages/data/dm_row_values.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>

#include <algorithm>
#include <array>

namespace {

// chatFolderRuleFromId searches this list, so a rule missing here could be written by toJson but
// not read back. A new rule needs an entry here, an id in chatFolderRuleId and a case in
// chatFolderContains.
constexpr std::array<ChatFolderRule, 5> allRules{ChatFolderRule::all, ChatFolderRule::unread, ChatFolderRule::groups,
                                              ChatFolderRule::direct, ChatFolderRule::muted};

QString archiveKey(const QString& userId) { return QStringLiteral("halvix:chatArchive:v1:") + userId; }
QString foldersKey(const QString& userId) { return QStringLiteral("halvix:chatFolders:v1:") + userId; }

QJsonArray texts(const QStringList& list) { return QJsonArray::fromStringList(list); }

// A missing value or one that is no array gives an empty list, so the optional keys of a folder
// need no check of their own.
QStringList textsOf(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& v : value.toArray()) out << DmRow::text(v.toVariant());
  return out;
}

ChatFolder builtIn(const char* id, const char* name, ChatFolderRule rule) {
  ChatFolder f;
  f.id = QLatin1String(id);
  f.name = QLatin1String(name);
  f.rules = {rule};
  f.isBuiltIn = true;
  return f;
}

}  // namespace

QString chatFolderRuleId(ChatFolderRule rule) {
  switch (rule) {
    case ChatFolderRule::all:
      return QStringLiteral("all");
    case ChatFolderRule::unread:
      return QStringLiteral("unread");
    case ChatFolderRule::groups:
      return QStringLiteral("groups");
    case ChatFolderRule::direct:
      return QStringLiteral("direct");
    case ChatFolderRule::muted:
      break;
  }
  return QStringLiteral("muted");
}

std::optional<ChatFolderRule> chatFolderRuleFromId(const QString& id) {
  for (ChatFolderRule rule : allRules)
    if (chatFolderRuleId(rule) == id) return rule;
  return std::nullopt;
}

// Replaces all four values, empty ones included, so a caller passes the present value for what
// should stay. The id, the excluded chats and the built-in mark are carried over.
ChatFolder ChatFolder::copyWith(QString newName, QString newEmoji, QList<ChatFolderRule> newRules,
                                QStringList include) const {
  ChatFolder f = *this;
  f.name = std::move(newName);
  f.emoji = std::move(newEmoji);
  f.rules = std::move(newRules);
  f.includeChatIds = std::move(include);
  return f;
}

// The rules are written even when empty, while emoji, include and exclude are left out when empty.
// The built-in mark is not written.
QJsonObject ChatFolder::toJson() const {
  QJsonObject json{{"id", id}, {"name", name}};
  if (!emoji.isEmpty()) json.insert("emoji", emoji);
  QJsonArray ruleIds;
  for (ChatFolderRule rule : rules) ruleIds.append(chatFolderRuleId(rule));
  json.insert("rules", ruleIds);
  if (!includeChatIds.isEmpty()) json.insert("include", texts(includeChatIds));
  if (!excludeChatIds.isEmpty()) json.insert("exclude", texts(excludeChatIds));
  return json;
}

ChatFolder ChatFolder::fromJson(const QJsonObject& json) {
  ChatFolder f;
  f.id = DmRow::text(json.value("id").toVariant());
  f.name = DmRow::text(json.value("name").toVariant());
  f.emoji = DmRow::text(json.value("emoji").toVariant());
  // An unknown rule id is dropped and the rest of the folder is kept; the next write then stores
  // the folder without it.
  for (const QString& id : textsOf(json.value("rules")))
    if (const auto rule = chatFolderRuleFromId(id)) f.rules.append(*rule);
  f.includeChatIds = textsOf(json.value("include"));
  f.excludeChatIds = textsOf(json.value("exclude"));
  return f;
}

ChatFolderSubject ChatFolderSubject::fromConversation(const QVariantMap& row, int unreadCount, bool isMuted,
                                                      bool isArchived) {
  ChatFolderSubject s;
  s.id = DmRow::text(DmRow::firstPresent(row, {"userId", "id"}));
  const QVariant group = row.value(QStringLiteral("isGroup"));
  // Only a real boolean true makes a group: the text "true" or the number 1 counts as a direct
  // chat.
  s.isGroup = group.typeId() == QMetaType::Bool && group.toBool();
  s.unreadCount = unreadCount;
  s.isMuted = isMuted;
  s.isArchived = isArchived;
  return s;
}

// The order of the checks sets what wins: archived, then excluded, then included, then the rules.
// A chat both excluded and included therefore stays out. One matching rule is enough: with the
// rules groups and unread, a direct chat with 2 unread messages belongs. A folder without rules
// shows just its included chats.
bool chatFolderContains(const ChatFolder& folder, const ChatFolderSubject& subject) {
  if (subject.isArchived) return false;
  if (folder.excludeChatIds.contains(subject.id)) return false;
  if (folder.includeChatIds.contains(subject.id)) return true;
  for (ChatFolderRule rule : folder.rules) {
    switch (rule) {
      case ChatFolderRule::all:
        return true;
      case ChatFolderRule::unread:
        if (subject.unreadCount > 0) return true;
        break;
      case ChatFolderRule::groups:
        if (subject.isGroup) return true;
        break;
      case ChatFolderRule::direct:
        if (!subject.isGroup) return true;
        break;
      case ChatFolderRule::muted:
        if (subject.isMuted) return true;
        break;
    }
  }
  return false;
}

ChatOrganiser::ChatOrganiser(AccountSession::Key key) : m_userId(key.session().userId()) {
  if (m_userId.isEmpty()) return;
  // Duplicates are dropped while the stored order is kept. The archive is read before the folders,
  // so folder text that cannot be read does not cost the archive.
  for (const QString& id : Preferences::instance().getStringList(archiveKey(m_userId)).value_or(QStringList()))
    if (!m_archived.contains(id)) m_archived << id;
  const auto text = Preferences::instance().getString(foldersKey(m_userId));
  if (!text || text->isEmpty()) return;
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
  if (!doc.isArray()) {
    qDebug().noquote() << "[ChatOrganiser] unreadable folders of" << m_userId;
    return;
  }
  for (const QJsonValue& v : doc.array()) {
    if (!v.isObject()) continue;
    ChatFolder folder = ChatFolder::fromJson(v.toObject());
    // A folder needs both an id, by which update and delete find it, and a name; other entries are
    // skipped.
    if (!folder.id.isEmpty() && !folder.name.isEmpty()) m_folders.append(folder);
  }
}

ChatOrganiser& ChatOrganiser::instance() { return AccountSession::current().get<ChatOrganiser>(); }

// Both lists are written whichever one changed, and an empty list is written too, so removing the
// last entry also reaches the store.
void ChatOrganiser::persist() {
  m_revision.setValue(m_revision.value() + 1);
  if (m_userId.isEmpty()) return;
  QJsonArray folders;
  for (const ChatFolder& folder : m_folders) folders.append(folder.toJson());
  const bool ok = Preferences::instance().setStringList(archiveKey(m_userId), m_archived) &&
                  Preferences::instance().setString(
                      foldersKey(m_userId), QString::fromUtf8(QJsonDocument(folders).toJson(QJsonDocument::Compact)));
  if (!ok) qDebug().noquote() << "[ChatOrganiser] could not write the archive and folders of" << m_userId;
}

void ChatOrganiser::archive(const QString& chatId) {
  // Returning early keeps each id in the list once and avoids a write and a new revision when
  // nothing changes.
  if (chatId.isEmpty() || isArchived(chatId)) return;
  m_archived << chatId;
  persist();
}

void ChatOrganiser::unarchive(const QString& chatId) {
  // removeAll returns how many entries went, so an id that is not archived causes no write.
  if (m_archived.removeAll(chatId) > 0) persist();
}

void ChatOrganiser::setArchived(const QStringList& chatIds) {
  bool removed = false;
  for (const QString& id : chatIds)
    if (!id.isEmpty() && m_archived.removeAll(id) > 0) removed = true;
  if (removed) persist();
}

// Walks the archive rather than the counts, so chats outside it add nothing. Archived chats with
// 3, 0 and -1 unread give 3, and muted ones are counted as well.
int ChatOrganiser::archivedUnread(const QHash<QString, int>& unreadByChat) const {
  int total = 0;
  for (const QString& id : m_archived) {
    const int n = unreadByChat.value(id, 0);
    if (n > 0) total += n;
  }
  return total;
}

QList<ChatFolder> ChatOrganiser::builtInFolders() {
  return {builtIn("all", "All", ChatFolderRule::all), builtIn("unread", "Unread", ChatFolderRule::unread),
          builtIn("groups", "Groups", ChatFolderRule::groups)};
}

ChatFolder ChatOrganiser::createFolder(const QString& name, const QString& emoji, const QList<ChatFolderRule>& folderRules,
                                       const QStringList& includeChatIds) {
  ChatFolder f;
  // The factor 1000 leaves numbers free between two milliseconds: at millisecond 5 the id is
  // "f5000", and if that is the only folder there already, the new one becomes "f5001".
  f.id = QStringLiteral("f%1").arg(Clock::instance().nowMsSinceEpoch() * 1000);
  // Two folders made in the same millisecond stay apart.
  for (const ChatFolder& other : m_folders)
    if (other.id == f.id) f.id = QStringLiteral("f%1").arg(other.id.mid(1).toLongLong() + 1);
  f.name = Util::trimUnicode(name);
  f.emoji = Util::trimUnicode(emoji);
  f.rules = folderRules;
  f.includeChatIds = includeChatIds;
  m_folders.append(f);
  persist();
  return f;
}

// The stored folder is replaced as a whole and keeps its position. An id that is not in the list
// changes nothing and writes nothing.
void ChatOrganiser::updateFolder(const ChatFolder& folder) {
  for (ChatFolder& f : m_folders) {
    if (f.id != folder.id) continue;
    f = folder;
    persist();
    return;
  }
}

void ChatOrganiser::deleteFolder(const QString& folderId) {
  if (m_folders.removeIf([&](const ChatFolder& f) { return f.id == folderId; }) > 0) persist();
}

void ChatOrganiser::reorderFolders(int from, int to) {
  if (from < 0 || from >= m_folders.size()) return;
  const ChatFolder moved = m_folders.takeAt(from);
  // The target is the position after the folder has been taken out. In A, B, C, moving 0 to 2
  // leaves B, C and then gives B, C, A. The upper bound is the shortened size, so a larger target
  // puts the folder last.
  m_folders.insert(std::clamp<qsizetype>(to, 0, m_folders.size()), moved);
  persist();
}
