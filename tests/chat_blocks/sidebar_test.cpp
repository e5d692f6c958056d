// The AI chat sidebar: its records' JSON, titles and previews (one line,
// cut without breaking an emoji), the two sections and their labels, the
// empty state and the row menu's callbacks.

#include "support/test_world.h"

#include "features/ai_chat/presentation/widgets/ai_chat_sidebar.h"
#include "l10n/keys/settings.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Conversations with one fixed UTC time are checked in two ways: directly, for preview, clipping
// and JSON, and through the sidebar, whose widgets are found by object name. The fixture passes
// the sidebar callbacks that append ids or raise counters, so a test acts on a widget and then
// compares what was recorded. A null last text leaves a conversation without messages, while an
// empty but non-null one would still add a message.
AiConversation conversation(QString id, QString title, bool pinned, QString last = {}) {
  AiConversation c;
  c.id = std::move(id);
  c.title = std::move(title);
  c.pinned = pinned;
  c.createdAt = c.updatedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
  if (!last.isNull()) c.messages.append(AiChatMessage{c.id, AiChatRole::assistant, last, 0, c.createdAt});
  return c;
}

class SidebarTest : public TestWorld {
protected:
  // The callbacks capture this and write to the fixture's fields, so the sidebar must not outlive
  // the fixture; TearDown destroys it first.
  void SetUp() override {
    TestWorld::SetUp();
    AiChatSidebarActions a;
    a.queryChanged = [this](const QString& q) { queries << q; };
    a.newChat = [this] { ++newChats; };
    a.open = [this](const QString& id) { opened << id; };
    a.rename = [this](const AiConversation& c) { renamed << c.id; };
    a.remove = [this](const AiConversation& c) { deleted << c.id; };
    a.togglePin = [this](const QString& id) { pins << id; };
    a.openSettings = [this] { ++settingsOpened; };
    sidebar = std::make_unique<AiChatSidebar>(a);
    sidebar->resize(300, 600);
    // isVisible() is false for a child of a hidden window, so the checks on the empty-state label
    // depend on this call.
    sidebar->show();
  }
  void TearDown() override {
    // Reverse order of SetUp: the widget goes while the world it was built in still stands.
    sidebar.reset();
    TestWorld::TearDown();
  }
  // A section label is recognised as a list item with no flags at all, which is what sets it apart
  // from a conversation's row.
  QStringList sectionLabels() const {
    QStringList out;
    auto* list = sidebar->findChild<QListWidget*>("ai-chat-sidebar-list");
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->flags() == Qt::NoItemFlags) out << list->item(i)->text();
    return out;
  }
  const AppLocalizations& t() const { return AppLocalizations::of(sidebar.get()); }

  std::unique_ptr<AiChatSidebar> sidebar;
  QStringList queries, opened, renamed, deleted, pins;
  int newChats = 0, settingsOpened = 0;
};

}  // namespace

TEST(ChatConversations, PreviewsAndTitlesAreOneLineAndNeverSplitAnEmoji) {
  const QString smile = QString::fromUtf8("😀");  // two UTF-16 units
  struct Case {
    const char* what;
    QString last;
    QString preview;
  };
  // The limit is 60 UTF-16 units and the ellipsis comes on top of it. With 59 letters the emoji
  // fills units 60 and 61, so a cut at 60 would halve it and the text ends after 59; with 58
  // letters it ends exactly at 60 and is kept whole.
  const std::vector<Case> cases = {
      {"line breaks become spaces", "  first\nsecond\n", "first second"},
      {"exactly 60", QString(60, 'a'), QString(60, 'a')},
      {"61", QString(61, 'a'), QString(60, 'a') + "…"},
      {"spaces only", "   ", ""},
      {"emoji across the 60th unit", QString(59, 'a') + smile + "tail", QString(59, 'a') + "…"},
      {"emoji ending at the 60th unit", QString(58, 'a') + smile + "tail", QString(58, 'a') + smile + "…"},
      {"an answer's Markdown reads as its words", "Try *this*:\n```yaml\nscene: evening\n```", "Try this: yaml code scene: evening"},
  };
  for (const Case& c : cases) EXPECT_EQ(conversation("r", "t", false, c.last).preview(), c.preview) << c.what;
  EXPECT_EQ(conversation("r", "t", false).preview(), "") << "no messages";
  EXPECT_TRUE(conversation("r", "t", false).isEmpty());
  // The same rule for titles at 40 units: after 39 letters the emoji would reach unit 41, so it is
  // dropped whole, while exactly 40 letters pass without an ellipsis.
  EXPECT_EQ(AiConversation::clipped(QString(39, 'b') + smile + "x", AiConversation::titleLength), QString(39, 'b') + "…");
  EXPECT_EQ(AiConversation::clipped(QString(40, 'b'), AiConversation::titleLength), QString(40, 'b'));

  const QJsonObject json = conversation("r1", "Lamps", true, "On").toJson();
  // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order
  // toJson writes them in.
  EXPECT_EQ(json.keys(), (QStringList{"createdAt", "id", "messages", "pinned", "title", "updatedAt"}));
  EXPECT_EQ(json["createdAt"].toString(), "2026-03-01T10:00:00.000Z");
  const QJsonObject message = json["messages"].toArray().first().toObject();
  EXPECT_EQ(message["role"].toString(), "assistant");
  EXPECT_EQ(message.keys(), (QStringList{"createdAt", "creditsCharged", "id", "role", "text"}));
  // The role has two spellings: plain "assistant" in the JSON and the prefixed form from toString.
  EXPECT_EQ(toString(AiChatRole::assistant), "AiChatRole.assistant");
}

TEST_F(SidebarTest, SectionsAreNamedOnlyWhenBothKindsShow) {
  EXPECT_TRUE(sidebar->findChild<QLabel*>("ai-chat-sidebar-empty")->isVisible());
  EXPECT_EQ(sidebar->findChild<QLabel*>("ai-chat-sidebar-empty")->text(), t().text(tx::settingsAiChatSidebarEmpty));
  sidebar->setConversations({conversation("a", "Alpha", true, "x"), conversation("b", "Beta", true, "y")}, "b");
  EXPECT_TRUE(sectionLabels().isEmpty()) << "pinned only";
  sidebar->setConversations({conversation("a", "Alpha", false, "x")}, {});
  EXPECT_TRUE(sectionLabels().isEmpty()) << "none pinned";
  sidebar->setConversations({conversation("p", "Pinned one", true, "Line one\nline two"), conversation("o", "Other", false)},
                            "p");
  EXPECT_EQ(sectionLabels(), (QStringList{t().text(tx::settingsAiChatSidebarPinned).toUpper(), t().text(tx::settingsAiChatSidebarRecent).toUpper()}));
  // A widget given to deleteLater() remains a child until its DeferredDelete event is handled, and
  // findChildren would count it. Handling those events now leaves only the rows of the latest call
  // for the count of two below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto previews = sidebar->findChildren<QLabel*>("ai-chat-sidebar-preview");
  ASSERT_EQ(previews.size(), 2);
  EXPECT_TRUE(previews[0]->text().contains("Line one line two"));
  EXPECT_EQ(previews[1]->text(), t().text(tx::settingsAiChatSidebarNoMessages));
  // A QLabel's default format, AutoText, renders text that looks like HTML as markup; with
  // PlainText a title such as "<b>x</b>" shows its tags as typed.
  for (QLabel* label : sidebar->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(sidebar->findChildren<QLabel*>("ai-chat-sidebar-row-icon").first()->text(), QString::fromUtf8("📌"));

  QTest::keyClicks(sidebar->findChild<QLineEdit*>("ai-chat-search"), "Pi");
  // The callback fires at each keystroke with the whole text so far, not once at the end.
  EXPECT_EQ(queries, (QStringList{"P", "Pi"}));
  // The test plays the owner here: the query went out through the callback, and the result comes
  // back as a new, empty list.
  sidebar->setConversations({}, {});
  EXPECT_TRUE(sidebar->findChild<QLabel*>("ai-chat-sidebar-empty")->isVisible()) << "a search that matches nothing";
}

TEST_F(SidebarTest, TheRowMenuAndButtonsCallTheOwner) {
  sidebar->setConversations({conversation("p", "Pinned", true), conversation("o", "Other", false)}, "o");
  // The index counts conversations, not list items: 1 means "o" even though section labels also
  // take up places in the list. The caller owns the menu that buildMenu returns, and actions are
  // found by object name so that the lookup does not depend on the translated text.
  auto trigger = [&](int index, const char* name) {
    std::unique_ptr<QMenu> menu(sidebar->buildMenu(index));
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
      if (a->objectName() == name) chosen = a;
    EXPECT_TRUE(chosen) << name;
    if (chosen) chosen->trigger();
    return chosen ? chosen->text() : QString();
  };
  // The entry names what a click will do, so the pinned conversation offers to unpin.
  EXPECT_EQ(trigger(0, "pin"), t().text(tx::settingsAiChatSidebarUnpin));
  EXPECT_EQ(trigger(1, "pin"), t().text(tx::settingsAiChatSidebarPin));
  trigger(1, "rename");
  trigger(0, "delete");
  EXPECT_EQ(pins, (QStringList{"p", "o"}));
  EXPECT_EQ(renamed, QStringList{"o"});
  EXPECT_EQ(deleted, QStringList{"p"});
  EXPECT_FALSE(sidebar->buildMenu(5)) << "no such row";

  QTest::mouseClick(sidebar->findChild<QToolButton*>("ai-chat-sidebar-new-chat-icon"), Qt::LeftButton);
  QTest::mouseClick(sidebar->findChild<QPushButton*>("ai-chat-sidebar-new-chat"), Qt::LeftButton);
  QTest::mouseClick(sidebar->findChild<QPushButton*>("ai-chat-sidebar-settings"), Qt::LeftButton);
  // Both the icon and the full button lead to the same callback, hence two.
  EXPECT_EQ(newChats, 2);
  EXPECT_EQ(settingsOpened, 1);
  auto* list = sidebar->findChild<QListWidget*>("ai-chat-sidebar-list");
  // The signal is emitted directly, so no click position is needed. The last item is the row of
  // "o", as the unpinned section comes after the pinned one.
  Q_EMIT list->itemClicked(list->item(list->count() - 1));
  EXPECT_EQ(opened, QStringList{"o"});
}
