#include "features/messages/data/chat_organiser.h"

#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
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

constexpr std::array<ChatFolderRule, 5> allRules{ChatFolderRule::all, ChatFolderRule::unread, ChatFolderRule::groups,
                                              ChatFolderRule::direct, ChatFolderRule::muted};

struct OrganiserState {
  QStringList archived;  // in the order they were archived
  QList<ChatFolder> folders;
  QString userId;
  bool loaded = false;
  ValueNotifier<int> revision{0};
};

OrganiserState& organiserState() { return AppRoot::current().value<struct ChatOrganiserTag, OrganiserState>(); }

QString archiveKey(const QString& userId) { return QStringLiteral("halvix:chatArchive:v1:") + userId; }
QString foldersKey(const QString& userId) { return QStringLiteral("halvix:chatFolders:v1:") + userId; }

QJsonArray texts(const QStringList& list) { return QJsonArray::fromStringList(list); }

QStringList textsOf(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& v : value.toArray()) out << DmRow::text(v.toVariant());
  return out;
}

void persistOrganiser() {
  OrganiserState& s = organiserState();
  s.revision.setValue(s.revision.value() + 1);
  if (!s.loaded || s.userId.isEmpty()) return;
  QJsonArray folders;
  for (const ChatFolder& folder : s.folders) folders.append(folder.toJson());
  const bool ok = Preferences::instance().setStringList(archiveKey(s.userId), s.archived) &&
                  Preferences::instance().setString(
                      foldersKey(s.userId), QString::fromUtf8(QJsonDocument(folders).toJson(QJsonDocument::Compact)));
  if (!ok) qDebug().noquote() << "[ChatOrganiser] could not write the archive and folders of" << s.userId;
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

ChatFolder ChatFolder::copyWith(QString newName, QString newEmoji, QList<ChatFolderRule> newRules,
                                QStringList include) const {
  ChatFolder f = *this;
  f.name = std::move(newName);
  f.emoji = std::move(newEmoji);
  f.rules = std::move(newRules);
  f.includeChatIds = std::move(include);
  return f;
}

QJsonObject ChatFolder::toJson() const {
  QJsonObject json{{"id", id}, {"name", name}};
  if (!emoji.isEmpty()) json.insert("emoji", emoji);
  QJsonArray ruleIds;
  for (ChatFolderRule rule : allRules) ruleIds.append(chatFolderRuleId(rule));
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
  s.isGroup = group.typeId() == QMetaType::Bool && group.toBool();
  s.unreadCount = unreadCount;
  s.isMuted = isMuted;
  s.isArchived = isArchived;
  return s;
}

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

ValueNotifier<int>& ChatOrganiser::revision() { return organiserState().revision; }

void ChatOrganiser::load(const QString& userId) {
  OrganiserState& s = organiserState();
  if (s.loaded && s.userId == userId) return;
  s.userId = userId;
  s.archived.clear();
  s.folders.clear();
  for (const QString& id : Preferences::instance().getStringList(archiveKey(userId)).value_or(QStringList()))
    if (!s.archived.contains(id)) s.archived << id;
  const auto text = Preferences::instance().getString(foldersKey(userId));
  if (text && !text->isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (doc.isArray()) {
      for (const QJsonValue& v : doc.array()) {
        if (!v.isObject()) continue;
        ChatFolder folder = ChatFolder::fromJson(v.toObject());
        if (!folder.id.isEmpty() && !folder.name.isEmpty()) s.folders.append(folder);
      }
    } else {
      qDebug().noquote() << "[ChatOrganiser] unreadable folders of" << userId;
    }
  }
  s.loaded = true;
  s.revision.setValue(s.revision.value() + 1);
}

bool ChatOrganiser::isArchived(const QString& chatId) { return organiserState().archived.contains(chatId); }

QStringList ChatOrganiser::archivedChatIds() { return organiserState().archived; }

void ChatOrganiser::archive(const QString& chatId) {
  if (chatId.isEmpty() || isArchived(chatId)) return;
  organiserState().archived << chatId;
  persistOrganiser();
}

void ChatOrganiser::unarchive(const QString& chatId) {
  if (organiserState().archived.removeAll(chatId) > 0) persistOrganiser();
}

void ChatOrganiser::setArchived(const QStringList& chatIds) {
  bool removed = false;
  for (const QString& id : chatIds)
    if (!id.isEmpty() && organiserState().archived.removeAll(id) > 0) removed = true;
  if (removed) persistOrganiser();
}

int ChatOrganiser::archivedUnread(const QHash<QString, int>& unreadByChat) {
  int total = 0;
  for (const QString& id : organiserState().archived) {
    const int n = unreadByChat.value(id, 0);
    if (n > 0) total += n;
  }
  return total;
}

QList<ChatFolder> ChatOrganiser::builtInFolders() {
  return {builtIn("all", "All", ChatFolderRule::all), builtIn("unread", "Unread", ChatFolderRule::unread),
          builtIn("groups", "Groups", ChatFolderRule::groups)};
}

QList<ChatFolder> ChatOrganiser::tabs() { return builtInFolders() + organiserState().folders; }

QList<ChatFolder> ChatOrganiser::customFolders() { return organiserState().folders; }

ChatFolder ChatOrganiser::createFolder(const QString& name, const QString& emoji, const QList<ChatFolderRule>& folderRules,
                                       const QStringList& includeChatIds) {
  ChatFolder f;
  f.id = QStringLiteral("f%1").arg(Clock::instance().nowMsSinceEpoch() * 1000);
  // Two folders made in the same millisecond stay apart.
  for (const ChatFolder& other : organiserState().folders)
    if (other.id == f.id) f.id = QStringLiteral("f%1").arg(other.id.mid(1).toLongLong() + 1);
  f.name = Util::trimUnicode(name);
  f.emoji = Util::trimUnicode(emoji);
  f.rules = folderRules;
  f.includeChatIds = includeChatIds;
  organiserState().folders.append(f);
  persistOrganiser();
  return f;
}

void ChatOrganiser::updateFolder(const ChatFolder& folder) {
  for (ChatFolder& f : organiserState().folders) {
    if (f.id != folder.id) continue;
    f = folder;
    persistOrganiser();
    return;
  }
}

void ChatOrganiser::deleteFolder(const QString& folderId) {
  if (organiserState().folders.removeIf([&](const ChatFolder& f) { return f.id == folderId; }) > 0) persistOrganiser();
}

void ChatOrganiser::reorderFolders(int from, int to) {
  QList<ChatFolder>& folders = organiserState().folders;
  if (from < 0 || from >= folders.size()) return;
  const ChatFolder moved = folders.takeAt(from);
  folders.insert(std::clamp<qsizetype>(to, 0, folders.size()), moved);
  persistOrganiser();
}
