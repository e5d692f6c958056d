// The message search over a real chat_cache.db: what a query, a day and the
// kind and sender filters find, in which order; the people of the global
// search; the debounce on the app clock and the run generation; and the
// screen's two modes offscreen, ending with the chosen result.

#include "message_screens/message_screens_world.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "features/messages/presentation/screens/chat_search_controller.h"
#include "features/messages/presentation/screens/chat_search_screen.h"
#include "support/look_shots.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

namespace {

// Two neighbouring days hold all the stored messages, so in a newest-first list everything on dayB
// stands before everything on dayA, whatever the hour.
const QDate dayA(2026, 1, 10);
const QDate dayB(2026, 1, 11);

// An id without a name comes back as itself, so a missing entry shows up in a label as the raw id.
QString searchNameFor(const QString& id) {
  if (id == "u2") return "Alice Wong";
  if (id == "u3") return "Bob";
  return id;
}

// The roster carries the awkward entries on purpose: u2 appears twice and must be listed once, an
// empty id must never show up as a person, and u5 has only blanks for a name, so it can be found
// by its e-mail alone.
QVariantList searchRoster() {
  return {QVariantMap{{"userId", "u2"}, {"displayName", "Alice Wong"}, {"email", "alice@example.com"}},
          QVariantMap{{"userId", "u3"}, {"displayName", "Bob"}},
          QVariantMap{{"userId", "u2"}, {"displayName", "Alice again"}},
          QVariantMap{{"userId", ""}, {"displayName", "Nobody"}},
          QVariantMap{{"userId", "u5"}, {"displayName", "   "}, {"email", "blank@example.com"}}};
}

// The ids keep the order of the hits, so each comparison against a list checks the sorting as well
// as the matches.
QStringList hitIds(const ChatSearchController& c) {
  QStringList ids;
  for (const ChatSearchHit& h : c.hits()) ids << h.messageId;
  return ids;
}

QStringList peopleIds(const ChatSearchController& c) {
  QStringList ids;
  for (const QVariant& v : c.people()) ids << v.toMap().value("userId").toString();
  return ids;
}

}  // namespace

class ChatSearchTest : public MessageScreensWorld {
protected:
  // The messages are stored out of time order: a6 comes late in the list but, at 8 on dayA, is the
  // oldest of all. A search that returned them in stored order would therefore fail. Bodies hold
  // accents, %, _, a backslash and a quote for the literal matching; a4 and b2 have empty bodies.
  void SetUp() override {
    MessageScreensWorld::SetUp();
    store("u2", {
                    message("a1", "u2", me, "Summer in Café Paris", at(dayA, 10)),
                    message("a2", me, "u2", "cafe tomorrow?", at(dayA, 12)),
                    message("a3", "u2", me, "50%_off at the store", at(dayB, 9)),
                    message("a4", me, "u2", "", at(dayB, 10),
                            {{"attachment", QVariantMap{{"fileName", "holiday.jpg"}, {"attachmentType", "image"}}}}),
                    message("a5", "u2", me, "see https://example.org/x", at(dayB, 11)),
                    message("a6", "u2", me, "a_b and 100% sure", at(dayA, 8)),
                    message("a7", me, "u2", R"(path C:\temp and it's here)", at(dayB, 12)),
                    message("a8", "u2", me, "ÉTÉ à Paris", at(dayA, 14)),
                });
    store("u3", {
                    message("b1", "u3", me, "Paris trip photos", at(dayA, 11)),
                    message("b2", me, "u3", "", at(dayB, 13), {{"type", "voice"}}),
                });
  }

  // The peer decides the mode: an empty one gives the global search with the roster, any other
  // gives one conversation with no roster. Left without a loader, the controller searches the
  // messages stored in SetUp; a test passes its own loader to count, delay or fail the calls.
  std::unique_ptr<ChatSearchController> controller(const QString& peer = {}, ChatSearchController::Loader loader = {}) {
    ChatSearchController::Options o;
    o.myUserId = me;
    o.nameFor = searchNameFor;
    o.peerUserId = peer;
    o.peerName = peer.isEmpty() ? QString() : searchNameFor(peer);
    o.conversations = peer.isEmpty() ? searchRoster() : QVariantList();
    o.loader = std::move(loader);
    return std::make_unique<ChatSearchController>(std::move(o));
  }
  // Runs the search now and waits for its result.
  static void searchNow(ChatSearchController& c) {
    // The revision is read before submit, since a result that arrived first would already be
    // counted and the wait would then run out. Every run has to raise it, including one that fails
    // or has blank criteria. A failed ASSERT here leaves only this helper; the calling test goes
    // on.
    const quint64 before = c.resultsRevision();
    c.submit();
    ASSERT_TRUE(waitFor([&] { return c.resultsRevision() > before && !c.isLoading(); }));
  }
};

TEST_F(ChatSearchTest, QueriesFindTheirMessagesNewestFirst) {
  struct Case {
    const char* name;
    QString query;
    QStringList hits;
    QStringList people;
  };
  // Case is folded for ASCII letters only: "PARIS" finds "Paris", but "été" does not find "ÉTÉ".
  // Accents count, so "café" and "cafe" each find a different message. As wildcards, % or _ would
  // match far more than a3 and a6. "paris" gives a8 (14:00), b1 (11:00), a1 (10:00), across both
  // chats.
  const Case cases[] = {
      {"a word", "paris", {"a8", "b1", "a1"}, {}},
      {"ASCII in upper case", "PARIS", {"a8", "b1", "a1"}, {}},
      {"blanks around the words", "  paris  ", {"a8", "b1", "a1"}, {}},
      {"accent kept", "café", {"a1"}, {}},
      {"no accent finds no accent", "cafe", {"a2"}, {}},
      {"other letters only in their case", "été", {}, {}},
      {"other letters in the same case", "ÉTÉ", {"a8"}, {}},
      {"percent literally", "%", {"a3", "a6"}, {}},
      {"underscore literally", "_", {"a3", "a6"}, {}},
      {"percent and underscore together", "50%_", {"a3"}, {}},
      {"backslash literally", "\\", {"a7"}, {}},
      {"quote literally", "it's", {"a7"}, {}},
      {"an attachment's name", "holiday", {"a4"}, {}},
      {"a person by name", "alice", {}, {"u2"}},
      {"a person by e-mail, once", "example.com", {}, {"u2", "u5"}},
      {"nothing", "zebra", {}, {}},
  };
  // One controller serves all the cases, so each search must also replace the hits, people and
  // position left by the one before.
  auto c = controller();
  for (const Case& k : cases) {
    c->setQuery(k.query);
    searchNow(*c);
    EXPECT_EQ(hitIds(*c), k.hits) << k.name;
    EXPECT_EQ(peopleIds(*c), k.people) << k.name;
    // The position is 0 on the newest hit, or -1 when there is none; -1 is never a valid index
    // into the hits.
    EXPECT_EQ(c->current(), k.hits.isEmpty() ? -1 : 0) << k.name;
  }
}

TEST_F(ChatSearchTest, BlanksWithoutADayAreNoSearchAndEmptyTheLists) {
  // Declared before the controller, so it is destroyed after it and outlives the loader that holds
  // a reference to it.
  std::vector<QString> asked;
  auto c = controller({}, [&asked](ChatSearchRequest r) -> QCoro::Task<QVariantList> {
    asked.push_back(r.query);
    co_return QVariantList{QVariantMap{{"id", "x"}, {"from", "u2"}, {"body", r.query}, {"timestamp", at(dayA, 9)}}};
  });
  // A real result comes first, so that the blank query has something to clear.
  c->setQuery("x");
  searchNow(*c);
  ASSERT_EQ(hitIds(*c), QStringList{"x"});
  c->setQuery("   ");
  searchNow(*c);
  EXPECT_FALSE(c->hasCriteria());
  EXPECT_TRUE(c->hits().isEmpty());
  EXPECT_TRUE(c->people().isEmpty());
  EXPECT_EQ(c->current(), -1);
  EXPECT_EQ(asked.size(), 1u) << "blanks never reach the store";
}

TEST_F(ChatSearchTest, ADayAloneListsThatDayNewestFirstWithoutPeople) {
  auto c = controller();
  c->setDay(dayA);
  // Setting the day starts a search by itself, without submit or a query. b2 is missing from the
  // result because it lies on dayB.
  ASSERT_TRUE(waitFor([&] { return !c->isLoading() && !c->hits().isEmpty(); }));
  EXPECT_EQ(hitIds(*c), (QStringList{"a8", "a2", "b1", "a1", "a6"}));
  EXPECT_TRUE(c->people().isEmpty());
  // The window starts at local midnight and spans 24 * 60 * 60 * 1000 = 86,400,000 ms. Where
  // clocks go forward on this date, the calendar day has only 23 hours, so a window ending at the
  // next local midnight would be shorter.
  const auto [from, to] = ChatSearchController::dayWindow(QDate(2026, 3, 29));
  EXPECT_EQ(to - from, 86'400'000) << "a day is 24 hours, also when the clocks change";
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(from).toString(Qt::ISODate), "2026-03-29T00:00:00");
}

TEST_F(ChatSearchTest, KindAndSenderFiltersInOneConversation) {
  struct Case {
    const char* name;
    ChatSearchFilter filter;
    ChatSearchSender sender;
    QStringList hits;
  };
  // Filters narrow the day together: "my texts" keeps a7, but drops a5 and a3 (not mine) and a4 (a
  // photo without text). A link also counts as text, so a5 passes both filters. b2 is a voice
  // message of the same day but belongs to u3's chat.
  const Case cases[] = {
      {"everything of the day", ChatSearchFilter::all, ChatSearchSender::anyone, {"a7", "a5", "a4", "a3"}},
      {"photos", ChatSearchFilter::photos, ChatSearchSender::anyone, {"a4"}},
      {"links", ChatSearchFilter::links, ChatSearchSender::anyone, {"a5"}},
      {"texts, links among them", ChatSearchFilter::text, ChatSearchSender::anyone, {"a7", "a5", "a3"}},
      {"voice of another chat stays out", ChatSearchFilter::voice, ChatSearchSender::anyone, {}},
      {"from me", ChatSearchFilter::all, ChatSearchSender::me, {"a7", "a4"}},
      {"from them", ChatSearchFilter::all, ChatSearchSender::them, {"a5", "a3"}},
      {"my texts", ChatSearchFilter::text, ChatSearchSender::me, {"a7"}},
  };
  auto c = controller("u2");
  // The query stays empty throughout, so the day is what makes these searches valid at all.
  c->setDay(dayB);
  ASSERT_TRUE(waitFor([&] { return !c->isLoading() && !c->hits().isEmpty(); }));
  for (const Case& k : cases) {
    // Both filters are set in every round, so nothing carries over from the previous case.
    c->setFilter(k.filter);
    c->setSender(k.sender);
    searchNow(*c);
    EXPECT_EQ(hitIds(*c), k.hits) << k.name;
    EXPECT_TRUE(c->people().isEmpty()) << k.name;
  }
}

TEST_F(ChatSearchTest, TypingRunsOneSearchAfterTheLastKey) {
  std::vector<QString> asked;
  auto c = controller({}, [&asked](ChatSearchRequest r) -> QCoro::Task<QVariantList> {
    asked.push_back(r.query);
    co_return QVariantList();
  });
  // Each pause of 150 ms is shorter than the 220 ms debounce, and each key must restart it. If it
  // ran on from the first key, "p" would be searched 70 ms after "pa" was typed.
  for (const char* text : {"p", "pa", "par", "pari"}) {
    c->setQuery(text);
    clock.advance(Millis(150));
  }
  c->setQuery("paris");
  // 219 ms is one short of the debounce; the single millisecond further down completes it.
  clock.advance(Millis(219));
  // The app clock moves only by advance, while qWait spends real time in the event loop. That
  // gives a search started too early the chance to show itself.
  QTest::qWait(20);
  EXPECT_TRUE(asked.empty()) << "still typing";
  clock.advance(Millis(1));
  ASSERT_TRUE(waitFor([&] { return !asked.empty(); }));
  // A second wait, so that a surplus run after the first would be caught too.
  QTest::qWait(20);
  EXPECT_EQ(asked, std::vector<QString>{"paris"});
}

TEST_F(ChatSearchTest, ASlowEarlierRunDoesNotReplaceTheNewerResult) {
  int calls = 0;
  auto c = controller({}, [&calls](ChatSearchRequest r) -> QCoro::Task<QVariantList> {
    const int call = ++calls;
    const QString query = r.query;
    // Only the first run sleeps, on the app clock, so it stays pending until the test advances
    // that clock, however long the second run takes.
    if (call == 1) co_await Clock::instance().sleep(Millis(1000));
    co_return QVariantList{
        QVariantMap{{"id", query}, {"from", "u2"}, {"body", query}, {"timestamp", at(dayA, 9)}}};
  });
  c->setQuery("old");
  // Submitted without waiting, because this run must still be open when the next one starts.
  c->submit();
  c->setQuery("new");
  searchNow(*c);
  EXPECT_EQ(hitIds(*c), QStringList{"new"});
  // This wakes the first run, whose "old" result must be dropped. It also passes the 220 ms
  // debounce started by setQuery("new"); the count of 2 shows that submit had already used it up
  // and no third search followed.
  clock.advance(Millis(1000));
  QTest::qWait(20);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hitIds(*c), QStringList{"new"}) << "the slow first run ended last";
  EXPECT_FALSE(c->isLoading());
}

TEST_F(ChatSearchTest, AFailingStoreFindsNothingButPeopleStillMatch) {
  auto c = controller({}, [](ChatSearchRequest) -> QCoro::Task<QVariantList> {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of travelling in the task to whoever
    // awaits it.
    throw std::runtime_error("disk gone");
    co_return QVariantList();
  });
  c->setQuery("bob");
  // Returning from here already proves something: a failed run still raises the revision and ends
  // the loading state.
  searchNow(*c);
  EXPECT_TRUE(c->hits().isEmpty());
  EXPECT_EQ(peopleIds(*c), QStringList{"u3"});
}

TEST_F(ChatSearchTest, TheNavigatorWrapsRound) {
  auto c = controller("u2");
  c->setQuery("a");
  searchNow(*c);
  const int n = int(c->hits().size());
  // With only two hits, previous and next would land on the same one and the directions could not
  // be told apart. All eight messages of this chat contain an "a", a4 through its file name, so
  // the position goes 0, 7, 0, 1.
  ASSERT_GE(n, 3);
  EXPECT_EQ(c->current(), 0);
  c->step(-1);
  EXPECT_EQ(c->current(), n - 1) << "previous on the first goes to the last";
  c->step(+1);
  EXPECT_EQ(c->current(), 0) << "next on the last goes to the first";
  c->step(+1);
  EXPECT_EQ(c->current(), 1);
}

// The screen offscreen on a real navigator.
class ChatSearchScreenTest : public ChatSearchTest {
protected:
  // The route is registered before the navigator appears, so it is known by the time a test pushes
  // it.
  void SetUp() override {
    ChatSearchTest::SetUp();
    ChatSearchScreen::registerRoute();
    showNavigator();
  }
  void TearDown() override {
    // The navigator goes first, taking its pages with it. The screen builder and the day picker
    // are static, so they are reset here or they would carry over into the next test.
    host.reset();
    AppRoutes::setScreenBuilder(QString::fromLatin1(ChatSearchScreen::screenName), {});
    ChatSearchScreen::setPickDay({});
    ChatSearchTest::TearDown();
  }
  // Opens the page; `answer` holds its route value once it closes.
  ChatSearchScreen* open(const QString& peer) {
    // The page receives its input as a shared pointer inside a QVariant. An empty chatId opens the
    // global mode with the roster; a peer's id opens that conversation's search.
    auto handoff = std::make_shared<ChatSearchHandoff>();
    handoff->userId = me;
    handoff->resolveName = [](QString id) { return searchNameFor(id); };
    handoff->chatId = peer;
    handoff->title = peer.isEmpty() ? QString() : searchNameFor(peer);
    handoff->roster = peer.isEmpty() ? searchRoster() : QVariantList();
    RouteTarget target;
    target.screen = QString::fromLatin1(ChatSearchScreen::screenName);
    target.settings = RouteSettings{"/dashboard/messages/search", QVariant()};
    target.input = QVariant::fromValue(handoff);
    pushTarget(target, answer);
    ChatSearchScreen* screen = nullptr;
    // The page appears only as the event loop runs, hence the polling. ASSERT cannot be used in a
    // function that returns a value, so a failure returns null and each caller checks for it.
    EXPECT_TRUE(waitFor([&] { return (screen = host->findChild<ChatSearchScreen*>()) != nullptr; }));
    return screen;
  }
  void type(ChatSearchScreen* screen, const QString& text) {
    auto* field = screen->findChild<QLineEdit*>("chat-search-field");
    ASSERT_TRUE(field);
    field->clear();
    QTest::keyClicks(field, text);
    // Read after the keys but before the clock moves: typing only starts the debounce, and the
    // advance below lets the search run.
    const quint64 before = screen->controller()->resultsRevision();
    clock.advance(ChatSearchController::debounce);
    ASSERT_TRUE(waitFor([&] { return screen->controller()->resultsRevision() > before && !screen->controller()->isLoading(); }));
  }

  // The outer optional is empty while the page is open, which keeps "not closed yet" apart from a
  // page that closed with an empty value.
  std::shared_ptr<std::optional<QVariant>> answer = std::make_shared<std::optional<QVariant>>();
};

TEST_F(ChatSearchScreenTest, GlobalModeListsPeopleFirstAndEndsWithAPerson) {
  ChatSearchScreen* screen = open({});
  ASSERT_TRUE(screen);
  EXPECT_TRUE(find("chat-search-idle"));
  EXPECT_FALSE(visible("chat-search-sender-row"));
  type(screen, "a");
  EXPECT_FALSE(visible("chat-search-hit-navigator")) << "global mode has no navigator";
  QWidget* person = find("chat-search-peer-u2");
  QWidget* hit = find("chat-search-hit-a8");
  ASSERT_TRUE(person && hit);
  EXPECT_LT(person->y(), hit->y()) << "people come before messages";
  auto* subtitle = hit->findChild<QLabel*>("chat-search-hit-subtitle");
  ASSERT_TRUE(subtitle);
  // The subtitle names the chat first and the sender second. In a message from Alice both are the
  // same name, while a7, sent by the user in the same chat, reads "You" in second place.
  EXPECT_TRUE(plain(subtitle->text()).startsWith("Alice Wong · Alice Wong · ")) << subtitle->text().toStdString();
  QWidget* mineTile = find("chat-search-hit-a7");
  ASSERT_TRUE(mineTile);
  auto* mine = mineTile->findChild<QLabel*>("chat-search-hit-subtitle");
  ASSERT_TRUE(mine);
  EXPECT_TRUE(plain(mine->text()).startsWith("Alice Wong · You · ")) << mine->text().toStdString();
  type(screen, "o");
  QWidget* bob = find("chat-search-peer-u3");
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->findChild<QLabel*>("chat-search-peer-email"), nullptr) << "no e-mail, no subtitle";

  // Only u5's e-mail contains "blank". Its name is nothing but spaces and yields no initial, so
  // the avatar falls back to a question mark.
  type(screen, "blank");
  QWidget* blank = find("chat-search-peer-u5");
  ASSERT_TRUE(blank);
  QWidget* avatar = blank->findChild<QWidget*>("chat-search-peer-avatar");
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->accessibleName(), "?");

  type(screen, "zebra");
  EXPECT_TRUE(find("chat-search-empty"));
  type(screen, "bob");
  click(find("chat-search-peer-u3"));
  ASSERT_TRUE(driveUntil(clock, [&] { return answer->has_value(); }));
  const ChatSearchResult result = answer->value().value<ChatSearchResult>();
  EXPECT_EQ(result.userId, "u3");
  EXPECT_TRUE(result.messageId.isEmpty()) << "a person carries no message";
}

// A Latin query in an Arabic window reads left to right but stands at the
// field's right, beside the lens, where the hint stood.
TEST_F(ChatSearchScreenTest, ALatinQueryStandsAtAnArabicWindowsReadingStart) {
  host->setLayoutDirection(Qt::RightToLeft);
  ChatSearchScreen* screen = open({});
  ASSERT_TRUE(screen);
  type(screen, "bob");
  auto* field = screen->findChild<QLineEdit*>("chat-search-field");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight);
  // Qt mirrors left and right alignment in a right-to-left widget, but this field is left to
  // right, so AlignRight means the physical right. The mask is needed because the value can also
  // hold a vertical alignment.
  EXPECT_TRUE(field->alignment() & Qt::AlignRight) << int(field->alignment());
}

TEST_F(ChatSearchScreenTest, InChatModeCountsStepsAndEndsWithAHit) {
  ChatSearchScreen* screen = open("u2");
  ASSERT_TRUE(screen);
  EXPECT_TRUE(find("chat-search-sender-row"));
  type(screen, "paris");
  auto* counter = find<QLabel>("chat-search-hit-counter");
  ASSERT_TRUE(counter);
  // The two hits are a8 and a1; b1 also mentions Paris but belongs to the other chat.
  EXPECT_EQ(counter->text(), "1 of 2");
  EXPECT_FALSE(visible("chat-search-peer-u2")) << "no people in a conversation's search";
  click(find("chat-search-prev-hit"));
  EXPECT_EQ(counter->text(), "2 of 2");
  click(find("chat-search-next-hit"));
  EXPECT_EQ(counter->text(), "1 of 2");

  // Stands in for the date dialog and answers at once with dayA. The checks inside are EXPECTs
  // because ASSERT expands to a plain return, which a coroutine does not allow.
  ChatSearchScreen::setPickDay([](QWidget*, QDate first, QDate last, QDate initial) -> QCoro::Task<std::optional<QDate>> {
    EXPECT_EQ(first, QDate(2015, 1, 1));
    EXPECT_EQ(last, QDate(2026, 1, 15));
    EXPECT_EQ(initial, QDate(2026, 1, 15));
    co_return dayA;
  });
  click(find("chat-search-jump-to-date"));
  // The day is compared as well as the loading state, since before the picker answers the
  // controller is idle and would pass at once.
  ASSERT_TRUE(waitFor([&] { return screen->controller()->day() == dayA && !screen->controller()->isLoading(); }));
  EXPECT_TRUE(find("chat-search-day-chip"));
  click(find("chat-search-clear-day"));
  ASSERT_TRUE(waitFor([&] { return !visible("chat-search-day-chip"); }));

  // Clearing the day leaves the query "paris" in place, so a1, the older hit, is still listed.
  QWidget* chosen = find("chat-search-hit-a1");
  ASSERT_TRUE(chosen);
  click(chosen->findChild<QLabel*>("chat-search-hit-title"));  // the highlighted text answers too
  ASSERT_TRUE(driveUntil(clock, [&] { return answer->has_value(); }));
  const ChatSearchResult result = answer->value().value<ChatSearchResult>();
  EXPECT_EQ(result.userId, "u2");
  EXPECT_EQ(result.messageId, "a1");
}

TEST_F(ChatSearchTest, ShotsOfTheGlobalAndTheInChatSearch) {
  LookShots shots(clock);
  const auto settled = [](ChatSearchScreen* screen) {
    (void)QTest::qWaitFor([&] { return !screen->controller()->isLoading() && screen->controller()->resultsRevision() > 0; }, 5000);
    return screen;
  };
  shots.take("message_screens", "search_global", [&]() -> QWidget* {
    ChatSearchController::Options o;
    o.myUserId = me;
    o.nameFor = searchNameFor;
    o.conversations = searchRoster();
    o.initialQuery = "a";
    return settled(new ChatSearchScreen(std::move(o)));
  }, QSize(760, 900), {.parts = {"chat-search-field", "chat-search-filter-all", "chat-search-peer-u2", "chat-search-hit-a7",
                                 "chat-search-local-note"}});
  shots.take("message_screens", "search_in_chat", [&]() -> QWidget* {
    ChatSearchController::Options o;
    o.myUserId = me;
    o.nameFor = searchNameFor;
    o.peerUserId = "u2";
    o.peerName = "Alice Wong";
    o.initialQuery = "a";
    auto* screen = settled(new ChatSearchScreen(std::move(o)));
    // The first search has already raised the revision above 0, so settled would return at once;
    // the new day needs its own starting value.
    const quint64 before = screen->controller()->resultsRevision();
    screen->controller()->setDay(dayB);
    (void)QTest::qWaitFor([&] { return screen->controller()->resultsRevision() > before && !screen->controller()->isLoading(); }, 5000);
    // Stepping must wait for the day's result, as a finished search puts the position back to the
    // first hit. On dayB "a" finds a7, a5, a4 and a3, so the shot shows the second of four.
    screen->controller()->step(+1);
    return screen;
  }, QSize(760, 900), {.parts = {"chat-search-field", "chat-search-sender-anyone", "chat-search-day-chip",
                                 "chat-search-hit-counter", "chat-search-next-hit", "chat-search-hit-a7"}});
}
