// The archived chats page's controller: which rows it lists, the selection
// and its bulk actions, against the real organiser and notification store.

#include "chat_organisation_world.h"

#include "features/messages/presentation/controller/archived_chats_controller.h"
#include "l10n/keys/msg.h"

namespace {

// Runs the archived chats controller on its own, with a handoff and ports whose lambdas write what
// they are asked into the fixture's fields. A test archives ids in the organiser, builds a page,
// sets the answers it wants in `muteChoice`, `confirm` and `failDeleting`, then acts and compares
// both the recorded calls and the stores. The lambdas read those answers when they are called, so
// they can change after the page is built. The last test takes its handoff from the Messages
// controller instead, so that a real deletion runs behind the same page.
class ArchivedChats : public ChatOrganisationWorld {
protected:
  // A page over `rows` whose deletion answers with `deletes` (all of them when unset).
  std::unique_ptr<ArchivedChatsController> page(QVariantList rows, QHash<QString, int> unread = {}) {
    auto handoff = std::make_shared<ArchivedChatsHandoff>();
    handoff->conversations = std::move(rows);
    handoff->unreadCounts = std::move(unread);
    handoff->openChat = [this](QVariantMap entry) { opened << entry.value("userId").toString(); };
    // Answers with the ids that were really deleted. An id in `failDeleting` is recorded as asked
    // for but left out of the answer: asked for a and c with c failing, it returns only a.
    handoff->deleteEntries = [this](QVariantList entries) -> QCoro::Task<QStringList> {
      QStringList out;
      for (const QVariant& v : entries) {
        const QString id = v.toMap().value("userId").toString();
        askedToDelete << id;
        if (!failDeleting.contains(id)) out << id;
      }
      co_return out;
    };
    auto controller = std::make_unique<ArchivedChatsController>(handoff);
    ArchivedChatsController::Ports ports;
    // An unset `muteChoice` is a dismissed sheet, which is how each test starts.
    ports.chooseMute = [this]() -> QCoro::Task<std::optional<ChatMuteDuration>> {
      ++muteSheets;
      co_return muteChoice;
    };
    // The count is recorded before the wait and `confirm` is read after it, so a test can act on
    // the page while the question is open and unanswered.
    ports.confirmDelete = [this](int count) -> QCoro::Task<bool> {
      dialogCounts << count;
      // The dialog stays up a moment, as a person reads it.
      co_await delay(Millis(200));
      co_return confirm;
    };
    ports.closePage = [this] { ++closes; };
    ports.showMessage = [this](const QString& text) { shown << text; };
    controller->setPorts(std::move(ports));
    return controller;
  }
  // Keeps order and duplicates, and turns a row without an id into an empty string, so such a row
  // would show up in a comparison instead of vanishing.
  static QStringList idsOf(const QVariantList& rows) {
    QStringList out;
    for (const QVariant& v : rows) out << v.toMap().value("userId").toString();
    return out;
  }

  QStringList opened, askedToDelete, failDeleting;
  std::optional<ChatMuteDuration> muteChoice;
  // Off by default, so a test that means to delete has to say so.
  bool confirm = false;
  int muteSheets = 0, closes = 0;
  QList<int> dialogCounts;
};

TEST_F(ArchivedChats, ListsOnlyArchivedRowsInTheCallersOrderAndNeverARowWithoutAnId) {
  // The rows run c, a, b while a is archived before c, so the expected c, a can only come from the
  // order of the rows and not from the order of archiving.
  const QVariantList rows{row("c", "Cleo"), row(QString(), "Nobody"), row("a", "Ada"), row("b", "Bo")};
  organiser().archive("a");
  organiser().archive("c");
  // The empty id is archived as well, so the row without an id is not missing merely because
  // nobody asked for it to be archived.
  organiser().archive("");
  auto ctl = page(rows);
  EXPECT_EQ(idsOf(ctl->archived()), (QStringList{"c", "a"}));
  // Read afresh: a chat archived elsewhere shows at once.
  organiser().archive("b");
  EXPECT_EQ(idsOf(ctl->archived()), (QStringList{"c", "a", "b"}));
}

TEST_F(ArchivedChats, InitialsTakeTheFirstWholeGrapheme) {
  // Blank names fall back to a question mark, and leading spaces are skipped before the letter is
  // raised. The family and the flag are each several code points drawn as one character, so
  // cutting at the first QChar or the first code point would fail here.
  const struct {
    const char* name;
    const char* initial;
  } cases[] = {
      {"", "?"},
      {"   ", "?"},
      {"  ada", "A"},
      {"\xC3\xA9mile", "\xC3\x89"},                                                    // é → É
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 fam",  // family emoji
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},  // flag
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArchivedChatsController::initialOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.initial)) << c.name;
}

TEST_F(ArchivedChats, TheUnreadTotalCountsPositiveArchivedCountsOnly) {
  const QVariantList rows{row("a", "Ada"), row("b", "Bo"), row("c", "Cleo")};
  organiser().archive("a");
  organiser().archive("b");
  // Only a and b are archived. Adding them plainly would give -5 and adding all three rows 4, so 0
  // shows that both the negative count and the unarchived chat are left out.
  auto ctl = page(rows, {{"a", 0}, {"b", -5}, {"c", 9}});
  EXPECT_EQ(ctl->archivedUnread(), 0) << "no line at 0";
  // The counts travel in the handoff, so new ones need a new page. The same two mistakes would now
  // give -2 and 7 instead of 3.
  ctl = page(rows, {{"a", 3}, {"b", -5}, {"c", 9}});
  EXPECT_EQ(ctl->archivedUnread(), 3) << "a negative count never subtracts, an unarchived one never adds";
}

TEST_F(ArchivedChats, TapsOpenWhileBrowsingAndToggleWhileSelecting) {
  organiser().archive("a");
  organiser().archive("b");
  auto ctl = page({row("a", "Ada"), row("b", "Bo")});
  // With nothing selected a tap closes the page and opens the chat. The close port only counts
  // here, so the controller lives on for the second half.
  ctl->tap(row("a", "Ada"));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(opened, QStringList{"a"});

  // The long press selects a, the tap adds b to make two, and the next two taps take both out
  // again.
  ctl->longPress(row("a", "Ada"));
  EXPECT_TRUE(ctl->isSelecting());
  ctl->tap(row("b", "Bo"));
  EXPECT_EQ(ctl->selectedCount(), 2);
  ctl->tap(row("a", "Ada"));
  ctl->tap(row("b", "Bo"));
  EXPECT_FALSE(ctl->isSelecting()) << "clearing the last id goes back to browsing";
  EXPECT_EQ(opened, QStringList{"a"});
}

TEST_F(ArchivedChats, UnarchivingTakesTheSelectionOutOfTheArchive) {
  for (const char* id : {"a", "b", "c"}) organiser().archive(id);
  auto ctl = page({row("a", "Ada"), row("b", "Bo"), row("c", "Cleo")});
  // No long press comes first: toggling an id is enough to start a selection.
  ctl->toggle("a");
  ctl->toggle("c");
  ASSERT_TRUE(drive(ctl->unarchiveSelected()));
  EXPECT_EQ(organiser().archivedChatIds(), QStringList{"b"});
  EXPECT_EQ(idsOf(ctl->archived()), QStringList{"b"});
  EXPECT_FALSE(ctl->isSelecting());
}

TEST_F(ArchivedChats, MutingStoresEachChoiceAsItsEndAndADismissedSheetKeepsTheSelection) {
  organiser().archive("a");
  organiser().archive("b");
  auto ctl = page({row("a", "Ada"), row("b", "Bo")});
  ctl->toggle("a");
  ctl->toggle("b");
  // `muteChoice` is still unset, so the sheet is shown once and answers with nothing.
  ASSERT_TRUE(drive(ctl->muteSelected()));
  EXPECT_EQ(muteSheets, 1);
  EXPECT_EQ(ctl->selectedCount(), 2) << "a dismissed sheet keeps the selection";
  EXPECT_FALSE(notifications().isMuted("a"));

  // The loop below toggles a and b on. Left selected from the dismissed sheet, they would be
  // toggled off instead.
  ctl->clearSelection();
  const struct {
    ChatMuteDuration choice;
    qint64 length;  // 0: without end
  } cases[] = {{ChatMuteDuration::oneHour, 3600'000LL},
               {ChatMuteDuration::eightHours, 8 * 3600'000LL},
               {ChatMuteDuration::oneWeek, 7 * 24 * 3600'000LL},
               {ChatMuteDuration::always, 0}};
  for (const auto& c : cases) {
    // Read just before the action and compared exactly below, so the stored end has to be counted
    // from this same instant of the test clock.
    const qint64 now = clock.nowUtc().toMSecsSinceEpoch();
    // A mute without end is stored as 0, not as now plus 0.
    const qint64 end = c.length ? now + c.length : 0;
    ctl->toggle("a");
    ctl->toggle("b");
    ASSERT_EQ(ctl->selectedCount(), 2);
    muteChoice = c.choice;
    ASSERT_TRUE(drive(ctl->muteSelected()));
    EXPECT_FALSE(ctl->isSelecting());
    // Reads what was written for the user as well as what the store holds in memory. The default
    // of -1 below keeps a missing entry from passing for 0, which is a real value here.
    const std::optional<QJsonDocument> stored = storedJson(ChatNotificationPrefs::keyFor("me"));
    ASSERT_TRUE(stored);
    for (const char* id : {"a", "b"}) {
      EXPECT_EQ(notifications().ruleFor(id).mutedUntilMs, end) << chatMuteDurationId(c.choice).toStdString();
      EXPECT_EQ(stored->object().value(id).toObject().value("mutedUntil").toInteger(-1), end) << id;
      EXPECT_TRUE(ctl->isMuted(id));
    }
  }
}

TEST_F(ArchivedChats, ADismissedDeleteDialogKeepsTheSelectionAndDeletesNothing) {
  organiser().archive("a");
  auto ctl = page({row("a", "Ada")});
  ctl->toggle("a");
  confirm = false;
  ASSERT_TRUE(drive(ctl->deleteSelected()));
  EXPECT_EQ(dialogCounts, QList<int>{1});
  // The handoff is not called at all unless the dialog is confirmed.
  EXPECT_TRUE(askedToDelete.isEmpty());
  EXPECT_TRUE(ctl->isSelected("a"));
  EXPECT_TRUE(organiser().isArchived("a"));
}

TEST_F(ArchivedChats, OnlyDeletedChatsLeaveTheArchiveAndAFailureIsShown) {
  for (const char* id : {"a", "b", "c"}) organiser().archive(id);
  auto ctl = page({row("a", "Ada"), row("b", "Bo"), row("c", "Cleo")});
  // Selected c first, to show that the deletion follows the list and not the order of selecting.
  ctl->toggle("c");
  ctl->toggle("a");
  failDeleting = {"c"};
  confirm = true;
  ASSERT_TRUE(drive(ctl->deleteSelected()));
  EXPECT_EQ(askedToDelete, (QStringList{"a", "c"})) << "in list order";
  // b was never selected and c failed, so only a leaves. The selection still ends, although one
  // delete did not succeed.
  EXPECT_EQ(organiser().archivedChatIds(), (QStringList{"b", "c"}));
  EXPECT_EQ(shown, QStringList{AppLocalizations::of(nullptr).text(tx::msgDeleteConversationFailed)});
  EXPECT_FALSE(ctl->isSelecting());
}

TEST_F(ArchivedChats, TapsWhileTheDeleteDialogIsUpAreIgnored) {
  organiser().archive("a");
  organiser().archive("b");
  auto ctl = page({row("a", "Ada"), row("b", "Bo")});
  ctl->toggle("a");
  confirm = true;
  auto pending = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
  // Starts the deletion without waiting for it. The task runs at once as far as the dialog's
  // delay, so the page is already busy on the next line.
  RunTaskDetail::collect<void>(ctl->deleteSelected(), pending);
  ASSERT_TRUE(ctl->isBusy());
  // Each of these three calls would change the selection if it were let through: one adds b, one
  // drops a, one empties it.
  ctl->toggle("b");
  ctl->tap(row("a", "Ada"));
  ctl->clearSelection();
  // A second deletion while the first is pending finishes without asking, so the dialog count
  // stays at one entry.
  ASSERT_TRUE(drive(ctl->deleteSelected()));
  EXPECT_EQ(dialogCounts, QList<int>{1}) << "one dialog";
  ASSERT_TRUE(driveUntil(clock, [&] { return pending->done; }));
  EXPECT_EQ(askedToDelete, QStringList{"a"}) << "the selection the dialog was asked about";
  EXPECT_EQ(organiser().archivedChatIds(), QStringList{"b"});
  EXPECT_FALSE(ctl->isBusy());
  EXPECT_TRUE(opened.isEmpty());
}

// Through the Messages screen's own deletion on the fake backend.
TEST_F(ArchivedChats, TheMessagesScreensDeletionKeepsTheChatWhoseDeleteFailedArchived) {
  serveConversations(3, 3);
  // Only the request for p01 fails, told apart by its query, so one batch holds both a success and
  // a failure.
  backend.on("DELETE", "/DirectMessage/conversation", [](const RecordedRequest& r) {
    return r.query.queryItemValue("otherUserId") == "p01" ? failing() : ok(QJsonValue());
  });
  makeHome();
  ASSERT_TRUE(startAndSettle());
  organiser().archive("p00");
  organiser().archive("p01");
  std::unique_ptr<ArchivedChatsController> ctl;
  // Plays the page inside the push: the controller is built from the pushed handoff and deletes
  // before the callback returns. It is kept in `ctl` outside, so it outlives the callback.
  onPush = [&](const Pushed& pushedPage) {
    ASSERT_EQ(pushedPage.screen, "ArchivedChatsScreen");
    ctl = std::make_unique<ArchivedChatsController>(pushedPage.input.value<std::shared_ptr<ArchivedChatsHandoff>>());
    ArchivedChatsController::Ports ports;
    ports.confirmDelete = [](int) -> QCoro::Task<bool> { co_return true; };
    ports.showMessage = [this](const QString& text) { shown << text; };
    ctl->setPorts(std::move(ports));
    EXPECT_EQ(idsOf(ctl->archived()), (QStringList{"p00", "p01"}));
    ctl->toggle("p00");
    ctl->toggle("p01");
    ASSERT_TRUE(drive(ctl->deleteSelected()));
  };
  ASSERT_TRUE(drive(controller->openArchivedChats()));
  EXPECT_EQ(organiser().archivedChatIds(), QStringList{"p01"});
  // The Messages list loses only p00. The failed p01 stays in it while still archived, next to
  // p02, which was never touched.
  EXPECT_EQ(ids(controller->conversations()), (QStringList{"p01", "p02"}));
  EXPECT_EQ(shown, QStringList{AppLocalizations::of(nullptr).text(tx::msgDeleteConversationFailed)});
}

}  // namespace
