#pragma once

// The chat folders page without widgets: the custom folders read from the
// organiser on every call, their card texts, and creating, editing,
// deleting and moving them. The editor sheet's working copy is
// `FolderEditorState`; what it gives back is a `FolderDraft`.

#include "features/messages/data/chat_organiser.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct FolderDraft {
  QString name;  // trimmed
  QString emoji;
  QList<ChatFolderRule> rules;
  QStringList includeChatIds;
};

Q_DECLARE_METATYPE(FolderDraft)

// The emoji a folder may take, in the order the editor offers them.
QStringList chatFolderEmojiChoices();
QString chatFolderRuleLabel(ChatFolderRule rule);
// Every rule, in the order the editor offers them.
QList<ChatFolderRule> chatFolderRulesInOrder();

// Qt counts a drop position in the list that still holds the moved card
// (the row it lands before); the organiser counts it in the list without it.
int folderMoveTargetWithoutCard(int from, int dropRowWithCard);
// The other way: the row before which Qt's move puts the card.
int folderDropRowWithCard(int from, int targetWithoutCard);

// The editor sheet's working copy, taken from the folder being edited.
class FolderEditorState {
public:
  explicit FolderEditorState(const std::optional<ChatFolder>& folder);

  bool isNew() const { return m_isNew; }
  QString name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }
  QString emoji() const { return m_emoji; }
  void setEmoji(const QString& emoji) { m_emoji = emoji; }
  bool hasRule(ChatFolderRule rule) const { return m_rules.contains(rule); }
  void setRule(ChatFolderRule rule, bool on);
  QList<ChatFolderRule> rules() const { return m_rules; }
  bool includes(const QString& chatId) const { return m_include.contains(chatId); }
  void setIncluded(const QString& chatId, bool on);
  bool canSave() const { return !m_name.trimmed().isEmpty(); }
  // None while the name is blank.
  std::optional<FolderDraft> draft() const;

private:
  bool m_isNew;
  QString m_name;
  QString m_emoji;
  QList<ChatFolderRule> m_rules;  // in the order they were chosen
  QStringList m_include;
};

class ChatFoldersController : public QObject {
  Q_OBJECT
public:
  struct Ports {
    // The editor sheet for the folder (none: a new one); none when it closed without a draft.
    std::function<QCoro::Task<std::optional<FolderDraft>>(std::optional<ChatFolder> folder)> editFolder;
    // The delete dialog: true only on Delete.
    std::function<QCoro::Task<bool>(ChatFolder folder)> confirmDelete;
  };

  explicit ChatFoldersController(QVariantList conversations, QObject* parent = nullptr);
  void setPorts(Ports ports) { m_ports = std::move(ports); }

  const QVariantList& conversations() const { return m_conversations; }
  QList<ChatFolder> customFolders() const { return ChatOrganiser::instance().customFolders(); }
  static QString cardEmoji(const ChatFolder& folder);
  // "No rules — this folder is empty", or the rule labels and the chosen count joined by " · ".
  static QString cardSubtitle(const ChatFolder& folder);
  static QString builtInLabel(const ChatFolder& folder);
  bool isBusy() const { return m_busy; }

  QCoro::Task<> edit(std::optional<ChatFolder> folder);
  QCoro::Task<> remove(ChatFolder folder);
  // `to` counted in the list without the moved card.
  void move(int from, int to);

Q_SIGNALS:
  void changed();

private:
  QVariantList m_conversations;
  Ports m_ports;
  bool m_busy = false;
};
