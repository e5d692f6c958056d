// The MCP access page: resources, own devices and shares grouped by
// person; switches that show at once and go back on a failed save; saves
// of one row in order, a failure among them ending with the server's
// state; and a device without an entry switched on granting control too.

#include "connectors_world.h"
#include "support/painted_runs.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "features/settings/presentation/controller/mcp_access_controller.h"
#include "features/settings/presentation/screens/mcp_access_screen.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// Runs the access screen against scripted replies and checks what its switches show and which
// bodies its saves send. SetUp scripts a reply for each route; a test can replace some of them and
// then call open(), which builds a screen and waits for its load to end. After that toggle() finds
// a switch by its row, and puts() gives back the saved bodies in the order they were sent. Time
// moves through the world's clock, so delayed replies come when a test advances it.
class McpAccessTest : public ConnectorsWorld {
protected:
  void SetUp() override {
    ConnectorsWorld::SetUp();
    backend.on("GET", "/shareabledevices/my-devices",
               ok(QJsonObject{{"devices", QJsonArray{QJsonObject{{"id", "lamp"}, {"name", "Lamp"}, {"type", "light"}},
                                                     QJsonObject{{"id", "garage"}, {"name", "Garage door"}}}}}));
    // The lamp's entry has no enabled field: that it exists is what turns the MCP switch on. The
    // garage entry is marked as shared, so the page must treat the garage as having no entry of
    // its own.
    eligible(QJsonArray{QJsonObject{{"deviceId", "lamp"}, {"canWrite", false}},
                        QJsonObject{{"deviceId", "garage"}, {"source", "shared"}, {"canWrite", true}}});
    // The shares of p1 stand on both sides of p2's, and just the second one carries an e-mail.
    // Grouping therefore has to join rows that are not neighbours and look past the first share
    // for a label.
    backend.on("GET", "/mcp-access/my-shares",
               ok(QJsonObject{{"shares", QJsonArray{QJsonObject{{"sharedUserId", "p1"}, {"deviceId", "lamp"}, {"mcpEnabled", true}},
                                                    QJsonObject{{"sharedUserId", "p2"}, {"sharedEmail", "zoe@x.io"},
                                                                {"deviceId", "lamp"}},
                                                    QJsonObject{{"sharedUserId", "p1"}, {"sharedEmail", "ada@x.io"},
                                                                {"deviceId", "far-away"}}}}}));
    backend.on("GET", "/mcp-access/resources",
               ok(QJsonObject{{"resources", QJsonArray{QJsonObject{{"resource", "messages"}, {"label", "Messages"},
                                                                   {"supportsWrite", true}, {"canWrite", true}},
                                                       QJsonObject{{"resource", "energy"}, {"label", "Energy"}}}}}));
    for (const char* path : {"/mcp-access/own", "/mcp-access/share", "/mcp-access/resource"})
      backend.on("PUT", QString::fromLatin1(path), ok());
  }
  void TearDown() override {
    // The screen goes first, while the overlay presenter and the rest of the world still stand; as
    // a member it would otherwise outlive the base TearDown.
    page.reset();
    ConnectorsWorld::TearDown();
  }
  void eligible(const QJsonArray& list) { backend.on("GET", "/mcp-access/eligible-devices", ok(QJsonObject{{"devices", list}})); }
  // A failed ASSERT in here leaves this helper but not the test, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE. A second call loads again with the replies scripted by then, and the
  // former screen is destroyed once the new one has been constructed.
  void open() {
    page = std::make_unique<McpAccessScreen>();
    page->resize(600, 1600);
    page->show();
    ASSERT_TRUE(drive([&] { return !page->controller()->loading(); }));
    settle();
  }
  // Gives null when the row or the switch is missing or hidden, because visible() passes a null
  // root through. Visibility is judged up to the row's root, so a row that is just scrolled out of
  // view is still found.
  HalvixSwitch* toggle(const QString& row, const char* name) const {
    return visible<HalvixSwitch>(visible(page.get(), row), QString::fromLatin1(name));
  }
  // Filters by method, so reads of the same path do not count as saves.
  QList<QJsonObject> puts(const QString& path) const {
    QList<QJsonObject> out;
    for (const RecordedRequest& r : backend.requestsTo(path))
      if (r.method == u"PUT") out.append(r.json());
    return out;
  }
  std::unique_ptr<McpAccessScreen> page;
};

// A person the shares give no address for is named in words, not by id.
TEST_F(McpAccessTest, APersonWithoutAnAddressIsNotShownByTheirId) {
  // This has to replace the reply from SetUp before open(), since the screen loads the shares as
  // it opens.
  backend.on("GET", "/mcp-access/my-shares",
             ok(QJsonObject{{"shares", QJsonArray{QJsonObject{{"sharedUserId", "user-3"}, {"deviceId", "lamp"}}}}}));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(page->controller()->people().size(), 1);
  EXPECT_EQ(page->controller()->people()[0].label, "");
  QWidget* title = visible(visible(page.get(), "mcp-person-user-3"), "mcp-person-title");
  ASSERT_TRUE(title);
  QStringList painted;
  // The title may be painted in several runs, for example when it wraps. Joining them with spaces
  // and simplifying makes the comparison independent of where the text breaks.
  for (const PaintedRun& run : PaintedRuns::of(title)) painted << run.text;
  EXPECT_EQ(painted.join(u' ').simplified(), "Shared with someone not in your connections");
}

TEST_F(McpAccessTest, ThreeSectionsWithSharesGroupedByPerson) {
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(visible(page.get(), "mcp-resource-messages"));
  EXPECT_TRUE(toggle("mcp-resource-messages", "mcp-act-switch"));
  EXPECT_FALSE(toggle("mcp-resource-energy", "mcp-act-switch")) << "no acting where it is not supported";
  // The entry sent canWrite false and no enabled flag, so MCP shows on and Write shows off.
  EXPECT_TRUE(toggle("mcp-own-lamp", "mcp-switch")->value());
  EXPECT_FALSE(toggle("mcp-own-lamp", "mcp-write-switch")->value());
  EXPECT_FALSE(toggle("mcp-own-garage", "mcp-switch")->value()) << "a shared entry is not the user's own";

  const QList<McpSharePerson> people = page->controller()->people();
  ASSERT_EQ(people.size(), 2);
  EXPECT_EQ(people[0].label, "ada@x.io") << "the first e-mail among the person's shares";
  EXPECT_EQ(people[0].shares.size(), 2);
  EXPECT_EQ(people[1].label, "zoe@x.io");
  EXPECT_FALSE(visible(page.get(), "mcp-share-p1-lamp")) << "collapsed at first";
  auto* header = visible<QToolButton>(visible(page.get(), "mcp-person-p1"), "mcp-person-header");
  ASSERT_TRUE(header);
  header->click();
  settle();
  EXPECT_TRUE(toggle("mcp-share-p1-lamp", "mcp-switch")->value());
  // Reads the row's title property by name; a row that is not visible gives an empty string, which
  // fails the comparison instead of crashing.
  const auto titleOf = [&](const QString& row) {
    QWidget* w = visible(page.get(), row);
    return w ? w->property("title").toString() : QString();
  };
  EXPECT_EQ(titleOf("mcp-share-p1-lamp"), "Lamp");
  EXPECT_EQ(titleOf("mcp-share-p1-far-away"), "far-away") << "not the user's own: its raw id";

  // Without shares the section goes; without devices the empty state shows.
  backend.on("GET", "/mcp-access/my-shares", ok(QJsonObject{{"shares", QJsonArray{}}}));
  // The eligible entries for the lamp and the garage are still served here, so the empty state
  // shows that rows come from the device list and not from the entries.
  backend.on("GET", "/shareabledevices/my-devices", ok(QJsonObject{{"devices", QJsonArray{}}}));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_FALSE(visible(page.get(), "mcp-shared-heading"));
  EXPECT_TRUE(visible(page.get(), "mcp-no-devices"));
  EXPECT_TRUE(visible(page.get(), "mcp-resource-messages"));

  // The other three reads still succeed: one failing read is enough to show the error.
  backend.on("GET", "/mcp-access/resources", failure());
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(visible(page.get(), "mcp-access-error"));
}

TEST_F(McpAccessTest, AFailedSaveTurnsBothFlagsBackAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(open());
  // Set after open(), so the page starts from a good load and the save alone fails.
  backend.on("PUT", "/mcp-access/resource", failure());
  click(toggle("mcp-resource-messages", "mcp-read-switch"));
  ASSERT_TRUE(drive([&] { return puts("/mcp-access/resource").size() == 1; }));
  settle();
  // Checked again after settling: the failure must not have led to a second save.
  ASSERT_EQ(puts("/mcp-access/resource").size(), 1);
  EXPECT_EQ(puts("/mcp-access/resource").last(),
            (QJsonObject{{"resource", "messages"}, {"enabled", false}, {"canWrite", false}})) << "reading off takes acting";
  ASSERT_TRUE(drive([&] { return !panels.snacks.isEmpty(); }));
  settle();
  EXPECT_EQ(panels.snacks, (QStringList{"Save failed."}));
  // Both switches were on before the click, and the one save had turned both off, so both must
  // come back and not just the one clicked.
  EXPECT_TRUE(toggle("mcp-resource-messages", "mcp-read-switch")->value());
  EXPECT_TRUE(toggle("mcp-resource-messages", "mcp-act-switch")->value());
}

TEST_F(McpAccessTest, SavesOfOneRowRunInOrderAndAFailureEndsWithTheServersState) {
  // The garage has no own entry: it shows write on, and switching it on grants control.
  ASSERT_NO_FATAL_FAILURE(open());
  // While MCP is off, Write shows what switching on would grant, but it cannot be changed yet.
  EXPECT_TRUE(toggle("mcp-own-garage", "mcp-write-switch")->value());
  EXPECT_FALSE(toggle("mcp-own-garage", "mcp-write-switch")->isEnabled());
  click(toggle("mcp-own-garage", "mcp-switch"));
  ASSERT_TRUE(drive([&] { return puts("/mcp-access/own").size() == 1; }));
  EXPECT_EQ(puts("/mcp-access/own").last(), (QJsonObject{{"deviceId", "garage"}, {"enabled", true}, {"canWrite", true}}));
  settle();
  EXPECT_TRUE(toggle("mcp-own-garage", "mcp-write-switch")->isEnabled());
  EXPECT_TRUE(toggle("mcp-own-garage", "mcp-write-switch")->value()) << "the granted control shows";

  // Zoe's lamp: MCP on, then Write on before the first save answers; the
  // first fails, the second succeeds, and the server then holds (on, on).
  int seen = 0;
  // The handler keeps a reference to the counter, which must live as long as requests can come in.
  // Both replies take 500 ms, which leaves a window in which the second change is made while the
  // first save is open.
  backend.on("PUT", "/mcp-access/share", [&](const RecordedRequest&) {
    ++seen;
    return seen == 1 ? failure().after(Millis(500)) : ok().after(Millis(500));
  });
  visible<QToolButton>(visible(page.get(), "mcp-person-p2"), "mcp-person-header")->click();
  settle();
  click(toggle("mcp-share-p2-lamp", "mcp-switch"));
  settle();
  click(toggle("mcp-share-p2-lamp", "mcp-write-switch"));
  settle();
  const QString key = McpAccessController::shareKey("p2", "lamp");
  // The count covers the save under way as well as the one queued behind it.
  EXPECT_EQ(page->controller()->pendingSaves(key), 2);
  // The first save is on its way (on a loaded machine it may need a few more turns of the loop to get there).
  ASSERT_TRUE(drive([&] { return seen >= 1; }));
  // Each settle moves the clock 8 x 20 = 160 ms. The three since the first click make 480 ms,
  // still under the 500 ms of the reply, so one more settle here could let the first save end too
  // early.
  settle();
  EXPECT_EQ(seen, 1) << "the second save waits for the first";
  // Put in place before the first save ends, so that a later read finds what the server holds
  // after the second one. The reply from SetUp has this share without its flags and would show
  // both switches off.
  backend.on("GET", "/mcp-access/my-shares",
             ok(QJsonObject{{"shares", QJsonArray{QJsonObject{{"sharedUserId", "p2"}, {"deviceId", "lamp"},
                                                              {"mcpEnabled", true}, {"mcpCanWrite", true}}}}}));
  // Takes the clock past the 500 ms of the first reply; the second save can start only then.
  clock.advance(Millis(600));
  ASSERT_TRUE(drive([&] { return seen == 2; }));
  // The second body carries both flags, so it also brings the MCP change whose own save failed.
  EXPECT_EQ(puts("/mcp-access/share").last(),
            (QJsonObject{{"sharedUserId", "p2"}, {"deviceId", "lamp"}, {"enabled", true}, {"canWrite", true}}));
  settle();
  EXPECT_TRUE(toggle("mcp-share-p2-lamp", "mcp-switch")->value()) << "the failure did not undo the later change";
  // The second save was sent after the first ended, so its own 500 ms have to pass as well.
  clock.advance(Millis(600));
  ASSERT_TRUE(drive([&] { return page->controller()->pendingSaves(key) == 0; }));
  settle();
  EXPECT_TRUE(toggle("mcp-share-p2-lamp", "mcp-switch")->value());
  EXPECT_TRUE(toggle("mcp-share-p2-lamp", "mcp-write-switch")->value());
  // One read comes from open(); the other must follow the failed save.
  EXPECT_TRUE(drive([&] { return backend.requestsTo("/mcp-access/my-shares").size() >= 2; })) << "the row was read again";
  EXPECT_EQ(panels.snacks, (QStringList{"Save failed."}));
}

// A long list shows its first rows at once and makes the others as it
// scrolls, the people's cards after the last device; a switch saved far down
// keeps the place in the list, and Tab goes from row to row in their order.
TEST_F(McpAccessTest, ALongListGrowsAsItScrollsAndKeepsItsPlaceAcrossASave) {
  QJsonArray devices;
  QJsonArray entries;
  // Each device has an entry without write access, so its MCP switch starts on and its Write
  // switch can be changed and reached with Tab.
  for (int i = 0; i < 120; ++i) {
    const QString id = QStringLiteral("d%1").arg(i);
    devices.append(QJsonObject{{"id", id}, {"name", QStringLiteral("Device %1").arg(i)}, {"type", "light"}});
    entries.append(QJsonObject{{"deviceId", id}, {"canWrite", false}});
  }
  backend.on("GET", "/shareabledevices/my-devices", ok(QJsonObject{{"devices", devices}}));
  eligible(entries);
  ASSERT_NO_FATAL_FAILURE(open());
  auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("mcp-access-content"));
  ASSERT_TRUE(scroll);
  // findChild also finds hidden widgets, so these checks tell whether a row has been made at all,
  // not whether it shows.
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("mcp-own-d0")));
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("mcp-own-d119"))) << "made as the list scrolls";
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("mcp-person-p1")));
  QScrollBar* bar = scroll->verticalScrollBar();
  // Going to the end makes more rows, which moves the end further down, so this repeats until the
  // last person's card exists. The limit of 40 steps keeps a list that stops growing from looping
  // forever.
  for (int step = 0; step < 40 && !page->findChild<QWidget*>(QStringLiteral("mcp-person-p2")); ++step) {
    bar->setValue(bar->maximum());
    settle();
  }
  ASSERT_TRUE(page->findChild<QWidget*>(QStringLiteral("mcp-own-d119")));
  ASSERT_TRUE(page->findChild<QWidget*>(QStringLiteral("mcp-person-p2")));

  // Tab from a row's Write switch reaches the next row's MCP switch.
  HalvixSwitch* write = toggle("mcp-own-d99", "mcp-write-switch");
  HalvixSwitch* next = toggle("mcp-own-d100", "mcp-switch");
  ASSERT_TRUE(write && next);
  // The focus chain holds all kinds of widgets, including those Tab skips. The walk passes over
  // these and stops at the first one that takes Tab, which must be the next row's switch.
  QWidget* after = write->nextInFocusChain();
  while (after && after != next && !(after->focusPolicy() & Qt::TabFocus)) after = after->nextInFocusChain();
  EXPECT_EQ(after, next);

  const int place = bar->value();
  ASSERT_GT(place, 0);
  const bool was = toggle("mcp-own-d110", "mcp-switch")->value();
  click(toggle("mcp-own-d110", "mcp-switch"));
  ASSERT_TRUE(drive([&] { return puts("/mcp-access/own").size() == 1; }));
  settle();
  // Looked up again because a save may rebuild the content; the earlier scroll area and its bar
  // must not be used past this point.
  scroll = page->findChild<QScrollArea*>(QStringLiteral("mcp-access-content"));
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), place);
  EXPECT_NE(toggle("mcp-own-d110", "mcp-switch")->value(), was);
  // Rows made by scrolling have to survive the save, or the old place would lie beyond the end of
  // a shortened list.
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("mcp-person-p2")));
}

}  // namespace
