// The chat folders page's controller and its editor's working copy, against
// the real organiser and its stored list.

#include "chat_organisation_world.h"

#include "features/messages/presentation/controller/chat_folders_controller.h"

#include <QJsonArray>

namespace {

// Tests the folders page's controller and the editor's working copy, which meet in a draft. An
// editor turns typed values into a draft, the fixture's `draft` field hands it back as if the
// sheet had been saved, and the controller writes the result to the organiser. Tests then compare
// the organiser's folders with the stored JSON, so a change that stays in memory is noticed. An
// unset `draft` and a false `confirm` stand for a dismissed sheet and dialog, and both keep their
// value from one call to the next.
class ChatFolders : public ChatOrganisationWorld {
protected:
  std::unique_ptr<ChatFoldersController> page(QVariantList rows = {}) {
    auto controller = std::make_unique<ChatFoldersController>(std::move(rows));
    ChatFoldersController::Ports ports;
    ports.editFolder = [this](std::optional<ChatFolder> folder) -> QCoro::Task<std::optional<FolderDraft>> {
      // A request for a new folder carries none and is recorded as an empty string, which keeps it
      // apart from an edit in the list of calls.
      edited << (folder ? folder->id : QString());
      co_return draft;
    };
    ports.confirmDelete = [this](ChatFolder) -> QCoro::Task<bool> { co_return confirm; };
    controller->setPorts(std::move(ports));
    return controller;
  }
  // A missing document gives an empty list, the same as a stored empty array, so a test that
  // expects names fails on the comparison and not on an empty optional.
  QStringList storedNames() {
    QStringList out;
    const std::optional<QJsonDocument> doc = storedJson("halvix:chatFolders:v1:me");
    if (!doc) return out;
    for (const QJsonValue& v : doc->array()) out << v.toObject().value("name").toString();
    return out;
  }
  // The organiser's own view, for comparing with `storedNames` after a change.
  QStringList names() {
    QStringList out;
    for (const ChatFolder& f : organiser().customFolders()) out << f.name;
    return out;
  }

  std::optional<FolderDraft> draft;
  bool confirm = false;
  QStringList edited;
};

TEST_F(ChatFolders, SaveNeedsANameThatIsNotBlankAndTheDraftIsTrimmed) {
  const struct {
    const char* typed;
    bool saves;
    const char* stored;
  } cases[] = {{"", false, ""}, {"   ", false, ""}, {"\t\n", false, ""}, {"  Work  ", true, "Work"}, {"x", true, "x"}};
  for (const auto& c : cases) {
    FolderEditorState editor(std::nullopt);
    editor.setName(QString::fromUtf8(c.typed));
    EXPECT_EQ(editor.canSave(), c.saves) << c.typed;
    // `draft` has a value exactly when saving is allowed, so a caller that skips `canSave` still
    // cannot get a folder without a name.
    EXPECT_EQ(editor.draft().has_value(), c.saves) << c.typed;
    if (editor.draft()) {
      EXPECT_EQ(editor.draft()->name, QString::fromUtf8(c.stored));
    }
  }
}

TEST_F(ChatFolders, CardTextsFollowTheRulesInTheOrderChosen) {
  const QString folderEmoji = QString::fromUtf8("\xF0\x9F\x93\x81");
  // The subtitle follows the order of the `rules` list, with the number of included chats last:
  // muted before unread with two chats reads "Muted · Unread · 2 chosen". Without rules or chats a
  // sentence takes its place.
  const struct {
    const char* label;
    QList<ChatFolderRule> rules;
    QStringList include;
    QString subtitle;
  } cases[] = {
      {"empty", {}, {}, "No rules — this folder is empty"},
      {"unread then muted, two chats", {ChatFolderRule::muted, ChatFolderRule::unread}, {"a", "b"},
       "Muted · Unread · 2 chosen"},
      {"chats only", {}, {"a"}, "1 chosen"},
      {"every rule", chatFolderRulesInOrder(), {}, "All chats · Unread · Groups · Direct chats · Muted"},
  };
  for (const auto& c : cases) {
    ChatFolder folder;
    folder.rules = c.rules;
    folder.includeChatIds = c.include;
    EXPECT_EQ(ChatFoldersController::cardSubtitle(folder), c.subtitle) << c.label;
  }
  ChatFolder bare;
  EXPECT_EQ(ChatFoldersController::cardEmoji(bare), folderEmoji);
  // Its editor, though, opens with no emoji chosen; a new folder starts with the folder.
  EXPECT_TRUE(FolderEditorState(bare).emoji().isEmpty());
  // An empty emoji is none of the choices, so an editor opened on such a folder has nothing to
  // mark as chosen.
  EXPECT_FALSE(chatFolderEmojiChoices().contains(FolderEditorState(bare).emoji()));
  EXPECT_EQ(FolderEditorState(std::nullopt).emoji(), folderEmoji);
  EXPECT_EQ(chatFolderEmojiChoices().size(), 10);
  // QString counts UTF-16 units: three people at two units each and the two joiners between them
  // make 8. Splitting the choices by character would break this one apart.
  EXPECT_EQ(chatFolderEmojiChoices().at(3).size(), 8) << "the family is one choice of three people";
}

TEST_F(ChatFolders, CreatingAndEditingStoreTheDraftAndKeepTheExcludedChats) {
  auto ctl = page({row("a", "Ada"), row("b", "Bo")});
  FolderEditorState editor(std::nullopt);
  editor.setName("  Family ");
  // Unread is switched on and off again around groups, so only groups may remain in the draft.
  editor.setRule(ChatFolderRule::unread, true);
  editor.setRule(ChatFolderRule::groups, true);
  editor.setRule(ChatFolderRule::unread, false);
  editor.setIncluded("b", true);
  draft = editor.draft();
  // Without a folder the controller creates one from the draft, and the id is the organiser's to
  // give.
  ASSERT_TRUE(drive(ctl->edit(std::nullopt)));
  ASSERT_EQ(organiser().customFolders().size(), 1);
  ChatFolder made = organiser().customFolders().first();
  EXPECT_EQ(made.name, "Family");
  EXPECT_EQ(made.rules, QList<ChatFolderRule>{ChatFolderRule::groups});
  EXPECT_EQ(made.includeChatIds, QStringList{"b"});
  EXPECT_TRUE(made.id.startsWith('f'));
  EXPECT_EQ(storedNames(), QStringList{"Family"});

  // A folder stored with excluded chats keeps them through an edit that never shows them.
  made.excludeChatIds = {"x1"};
  // The excluded chats are put in through the organiser, since nothing in the draft carries them.
  // The edit below therefore has to keep them from the existing folder.
  organiser().updateFolder(made);
  FolderEditorState again(made);
  EXPECT_TRUE(again.includes("b"));
  again.setName("Home");
  again.setIncluded("b", false);
  draft = again.draft();
  // The draft brings the new name and the emptied chat list, while the id and the excluded chats
  // must come through unchanged.
  ASSERT_TRUE(drive(ctl->edit(made)));
  const ChatFolder after = organiser().customFolders().first();
  EXPECT_EQ(after.id, made.id);
  EXPECT_EQ(after.name, "Home");
  EXPECT_TRUE(after.includeChatIds.isEmpty());
  EXPECT_EQ(after.excludeChatIds, QStringList{"x1"});
  EXPECT_EQ(edited, (QStringList{QString(), made.id}));
}

TEST_F(ChatFolders, ADismissedSheetOrDialogChangesNothing) {
  auto ctl = page();
  (void)organiser().createFolder("Work", "", {ChatFolderRule::all}, {});
  // Compares the whole stored text, so a change to any field or to the order would be seen, not
  // just a change in the number of folders.
  const QString before = storedJson("halvix:chatFolders:v1:me")->toJson();
  draft.reset();
  ASSERT_TRUE(drive(ctl->edit(std::nullopt)));
  ASSERT_TRUE(drive(ctl->edit(organiser().customFolders().first())));
  confirm = false;
  ASSERT_TRUE(drive(ctl->remove(organiser().customFolders().first())));
  EXPECT_EQ(storedJson("halvix:chatFolders:v1:me")->toJson(), before);
  // The same call with a yes removes the folder, which shows that the dialog's answer alone made
  // the difference before.
  confirm = true;
  ASSERT_TRUE(drive(ctl->remove(organiser().customFolders().first())));
  EXPECT_TRUE(organiser().customFolders().isEmpty());
}

TEST_F(ChatFolders, TheDropRowIsConvertedOnceBetweenQtAndTheStore) {
  // Qt's drop row counts the list with the card; the store's index without it.
  const struct {
    const char* label;
    int from, dropRow, target;
    QStringList order;
  } cases[] = {
      {"first to last", 0, 4, 3, {"B", "C", "D", "A"}},
      {"last to first", 3, 0, 0, {"D", "A", "B", "C"}},
      {"one down", 1, 3, 2, {"A", "C", "B", "D"}},
      {"one up", 2, 1, 1, {"A", "C", "B", "D"}},
      {"onto itself (before it)", 2, 2, 2, {"A", "B", "C", "D"}},
      {"onto itself (after it)", 2, 3, 2, {"A", "B", "C", "D"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folderMoveTargetWithoutCard(c.from, c.dropRow), c.target) << c.label;
    // The rows just before and just after a card both mean no move and share one target, so the
    // way back can return only one of them. It returns the row before, and the row after is left
    // out of this check.
    if (c.dropRow != c.from + 1) {
      EXPECT_EQ(folderDropRowWithCard(c.from, c.target), c.dropRow) << c.label;
    }
    // Clears the folders of the previous case, so each one starts from A, B, C, D.
    for (const ChatFolder& f : organiser().customFolders()) organiser().deleteFolder(f.id);
    for (const char* name : {"A", "B", "C", "D"}) {
      (void)organiser().createFolder(name, "", {}, {});
      clock.advance(Millis(1));  // ids are creation times
    }
    auto ctl = page();
    ctl->move(c.from, folderMoveTargetWithoutCard(c.from, c.dropRow));
    EXPECT_EQ(names(), c.order) << c.label;
    // The new order has to be written too, or it would be lost at the next load.
    EXPECT_EQ(storedNames(), c.order) << c.label;
  }
}

TEST_F(ChatFolders, TheEditorCopiesTheFolderAndNeverChangesItUntilSaved) {
  ChatFolder folder;
  folder.id = "f1";
  folder.name = "Work";
  folder.emoji = QString::fromUtf8("\xF0\x9F\x92\xBC");
  folder.rules = {ChatFolderRule::unread};
  FolderEditorState editor(folder);
  EXPECT_FALSE(editor.isNew());
  EXPECT_EQ(editor.emoji(), folder.emoji);
  editor.setRule(ChatFolderRule::muted, true);
  // Switching on a rule that is already on must not add it twice: the list stays unread, muted.
  editor.setRule(ChatFolderRule::muted, true);
  editor.setEmoji(chatFolderEmojiChoices().first());
  EXPECT_EQ(editor.rules(), (QList<ChatFolderRule>{ChatFolderRule::unread, ChatFolderRule::muted}));
  // The editor works on its own copy, so the folder it was opened with is unchanged by anything
  // set above.
  EXPECT_EQ(folder.rules, QList<ChatFolderRule>{ChatFolderRule::unread});
  EXPECT_EQ(editor.draft()->emoji, chatFolderEmojiChoices().first());
}

}  // namespace
