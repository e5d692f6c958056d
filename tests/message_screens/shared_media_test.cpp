// A conversation's shared media over a real chat_cache.db: which tab lists
// each stored row and what it says, where a grid cell's picture comes
// from, and the page offscreen, closing with the chosen item's id.

#include "message_screens/message_screens_world.h"

#include "core/config/build_settings.h"
#include "core/i18n/medium_date.h"
#include "features/messages/presentation/screens/chat_shared_media_controller.h"
#include "features/messages/presentation/screens/chat_shared_media_screen.h"
#include "features/messages/presentation/widgets/retryable_network_image.h"
#include "support/look_shots.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QLabel>

namespace {

using Tab = ChatSharedMediaController::Tab;
using Source = ChatSharedMediaController::Cell::Source;

// A fixed day, so that the order of the rows and the day in the subtitles do not depend on when
// the tests run.
const QDate mediaDay(2026, 1, 12);

// A size of 0 and an empty thumbnail leave their keys out, so the row looks as if the sender never
// gave them. An empty name still gets an address, which makes it possible to test an attachment
// that can be fetched but has no name.
QVariantMap attachment(const QString& kind, const QString& name, qint64 size = 0, const QString& thumb = {}) {
  QVariantMap a{{"url", "https://cdn.example.org/" + (name.isEmpty() ? QString("unnamed") : name)},
                {"fileName", name},
                {"kind", kind}};
  if (size) a.insert("size", size);
  if (!thumb.isEmpty()) a.insert("thumbnailUrl", thumb);
  return a;
}

// The bytes are a real JPEG, so code that decodes them gets a picture. The part after the comma is
// plain Base64, which the token test decodes again to serve the same image over HTTP.
QString dataUriOfSquare() {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The buffer must be open for writing before the image is saved into it; it fills the byte array
  // that is encoded below.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return "data:image/jpeg;base64," + QString::fromLatin1(bytes.toBase64());
}

// Keeps the order of the rows, so the comparisons check the sorting too.
QStringList idsOf(const QVariantList& rows) {
  QStringList ids;
  for (const QVariant& v : rows) ids << ChatSharedMediaController::rowId(v.toMap());
  return ids;
}

}  // namespace

class SharedMediaTest : public MessageScreensWorld {
protected:
  // One conversation with a row for each case: picture, video, files with a size, without a name
  // and without an address, a link, a word that only looks like one, a voice message and plain
  // text. The row under u3 belongs to someone else and must not turn up in u2's tabs.
  void storeConversation() {
    int minute = 0;
    // Each call gives the next minute from 9:00, so p1 is the oldest. The elements of a braced
    // list are evaluated from left to right, which makes the order written here the order in time;
    // moving a row changes the expected lists.
    const auto next = [&] { return at(mediaDay, 9, minute++); };
    store("u2", {
                    message("p1", "u2", me, "look https://example.org/pic", next(),
                            {{"attachment", attachment("image", "p1.jpg", 2048)}}),
                    message("v1", me, "u2", "", next(), {{"attachment", attachment("video", "clip.mp4")}}),
                    message("f1", "u2", me, "", next(), {{"attachment", attachment("file", "plan.pdf", 1536)}}),
                    message("f2", me, "u2", "", next(), {{"attachment", attachment("file", "notes.txt", 500)}}),
                    message("f3", "u2", me, "", next(), {{"attachment", attachment("file", "")}}),
                    message("f4", "u2", me, "", next(), {{"attachment", QVariantMap{{"fileName", "lost.doc"}}}}),
                    message("l1", "u2", me, "read www.example.com/a now", next()),
                    message("w1", "u2", me, "the httpd daemon restarted", next()),
                    message("a1", "u2", me, "", next(), {{"type", "voice"}, {"audio", "https://cdn.example.org/a1.m4a"}}),
                    message("t1", "u2", me, "just words", next()),
                });
    store("u3", {message("x1", "u3", me, "https://elsewhere.example", next(),
                         {{"attachment", attachment("image", "x.jpg")}})});
  }
  // Loads through the real database, so the rows must be stored before this is called. The name
  // given here is the one that subtitles show for the other side.
  std::unique_ptr<ChatSharedMediaController> loaded(const QString& peer = "u2") {
    auto c = std::make_unique<ChatSharedMediaController>(ChatSharedMediaController::Options{me, peer, "Alice"});
    EXPECT_TRUE(runTask(c->load(), Millis(20000)));
    return c;
  }
  // A row that is not in the tab gives an empty map. Callers that go on to read fields should
  // check for that first, or a missing row looks like a wrong subtitle.
  static QVariantMap rowOf(const ChatSharedMediaController& c, Tab tab, const QString& id) {
    for (const QVariant& v : c.rows(tab))
      if (ChatSharedMediaController::rowId(v.toMap()) == id) return v.toMap();
    return {};
  }
};

// The tabs are not exclusive: p1 has a picture and a link in its text, so it is in two of them.
// The row with "httpd" and the one of plain words are in none.
TEST_F(SharedMediaTest, EachStoredRowLandsInItsTabsNewestFirst) {
  storeConversation();
  auto c = loaded();
  struct Case {
    Tab tab;
    QStringList ids;
  };
  // The newest row comes first, the reverse of the order in which they were stored. f4 counts as a
  // file although it has only a name and no address.
  const Case cases[] = {
      {Tab::media, {"v1", "p1"}},
      {Tab::files, {"f4", "f3", "f2", "f1"}},
      {Tab::links, {"l1", "p1"}},  // the photo with a link is in both; "httpd" is no link
      {Tab::voice, {"a1"}},        // kept only as audio
  };
  for (const Case& k : cases) {
    EXPECT_EQ(idsOf(c->rows(k.tab)), k.ids) << int(k.tab);
    // The count is checked on its own because the tab labels show it, and it must agree with the
    // rows listed.
    EXPECT_EQ(c->count(k.tab), k.ids.size()) << int(k.tab);
  }
}

// A subtitle has the sender, the day and, when it is known, the size. 1536 bytes read as 1.5 KB,
// since 1536 / 1024 = 1.5, while 500 stays in bytes.
TEST_F(SharedMediaTest, SubtitlesNameTheSenderTheDayAndTheSize) {
  storeConversation();
  auto c = loaded();
  // The day is formatted by the app's own function, so the expected text follows the locale in
  // use.
  const QString day = MediumDate::format(mediaDay);
  struct Case {
    Tab tab;
    const char* id;
    QString subtitle;
  };
  // f2 was sent by the signed-in user and so reads "You". f3 has no size and a1 has no attachment
  // at all; both end after the day, with no separator left hanging.
  const Case cases[] = {
      {Tab::files, "f1", "Alice · " + day + " · 1.5 KB"},
      {Tab::files, "f2", "You · " + day + " · 500 B"},
      {Tab::files, "f3", "Alice · " + day},
      {Tab::voice, "a1", "Alice · " + day},
  };
  for (const Case& k : cases) {
    const QVariantMap row = rowOf(*c, k.tab, k.id);
    ASSERT_FALSE(row.isEmpty()) << k.id;
    // The subtitle holds invisible marks that isolate the text direction. They are removed before
    // comparing, or texts that look equal would differ.
    EXPECT_EQ(plain(c->subtitle(row, ChatSharedMediaController::attachmentOf(row))), k.subtitle) << k.id;
  }
  // Only the link is taken out of the sentence around it, and it is shown as written, without a
  // scheme being added.
  EXPECT_EQ(ChatSharedMediaController::linkTitle(rowOf(*c, Tab::links, "l1")), "www.example.com/a");
  // The row is listed among the files, yet its attachment is empty, so code that opens a file has
  // to handle both.
  EXPECT_FALSE(ChatSharedMediaController::attachmentOf(rowOf(*c, Tab::files, "f4"))) << "no address, no attachment";
}

// The choice runs in order: a thumbnail held in the data itself, then the thumbnail's address,
// then the file's address, and the placeholder when none can be used. Only the network source
// carries an address; the other two leave it empty.
TEST_F(SharedMediaTest, AGridCellTakesInlineBytesASafeAddressOrThePlaceholder) {
  struct Case {
    const char* name;
    QVariant attachment;
    Source source;
    QString url;
  };
  // Encoded once and kept as a local, so the table can use the same text that a stored message
  // would hold.
  const QString inlineThumb = dataUriOfSquare();
  const Case cases[] = {
      {"inline thumbnail", attachment("image", "a.jpg", 0, inlineThumb), Source::inlineBytes, {}},
      {"thumbnail address first", attachment("image", "b.jpg", 0, "https://cdn.example.org/b_small.jpg"), Source::network,
       "https://cdn.example.org/b_small.jpg"},
      {"else the file's address", attachment("image", "c.jpg"), Source::network, "https://cdn.example.org/c.jpg"},
      {"no host", QVariantMap{{"url", "https:///c.jpg"}, {"kind", "image"}}, Source::placeholder, {}},
      {"another scheme", QVariantMap{{"url", "ftp://cdn.example.org/c.jpg"}, {"kind", "image"}}, Source::placeholder, {}},
      {"control characters", QVariantMap{{"url", "https://cdn.example.org/c\n.jpg"}, {"kind", "image"}},
       Source::placeholder, {}},
      {"not a record", QString("https://cdn.example.org/c.jpg"), Source::placeholder, {}},
  };
  // An attachment that is a bare string is refused even when the string is a good address, because
  // a record is expected.
  for (const Case& k : cases) {
    const auto cell = ChatSharedMediaController::cellOf(QVariantMap{{"id", "m"}, {"attachment", k.attachment}});
    // The sources are compared as numbers so that a failure prints a readable value.
    EXPECT_EQ(int(cell.source), int(k.source)) << k.name;
    EXPECT_EQ(cell.url, k.url) << k.name;
  }
  // The address of a video leads to the clip and not to a picture, so it is not used as the
  // fallback that an image has. With a thumbnail, as below, the thumbnail's address is used.
  const auto video = ChatSharedMediaController::cellOf({{"attachment", attachment("video", "v.mp4")}});
  EXPECT_TRUE(video.video);
  EXPECT_EQ(int(video.source), int(Source::placeholder)) << "a video without a thumbnail is not fetched as a picture";
  const auto thumbed = ChatSharedMediaController::cellOf({{"attachment", attachment("video", "w.mp4", 0, "https://cdn.example.org/w.jpg")}});
  EXPECT_EQ(thumbed.url, "https://cdn.example.org/w.jpg");
}

// A string is not taken for the other user's id; both ids stay empty.
TEST_F(SharedMediaTest, ArgumentsThatAreNotAMapCountAsEmpty) {
  const auto none = ChatSharedMediaController::fromArguments(QString("u2"));
  EXPECT_TRUE(none.myUserId.isEmpty() && none.peerUserId.isEmpty());
  const auto some = ChatSharedMediaController::fromArguments(QVariantMap{{"myUserId", me}, {"peerUserId", "u2"}});
  EXPECT_EQ(some.peerUserId, "u2");
}

// Adds a window with a navigator, so the page is opened and closed as a route and its result can
// be read.
class SharedMediaScreenTest : public SharedMediaTest {
protected:
  void SetUp() override {
    SharedMediaTest::SetUp();
    // The builder must be registered before open() pushes the screen by its name.
    ChatSharedMediaScreen::registerRoute();
    showNavigator(QSize(420, 800));
  }
  void TearDown() override {
    // The window and its pages are destroyed while the base fixture still stands, and the builder,
    // which is shared by the whole process, is cleared after them.
    host.reset();
    AppRoutes::setScreenBuilder(QString::fromLatin1(ChatSharedMediaScreen::screenName), {});
    SharedMediaTest::TearDown();
  }
  // Pushes the page and returns once its rows are loaded. What the page closes with is written to
  // answer. If no page appears in time the result is null, so callers assert it.
  ChatSharedMediaScreen* open(const QVariant& arguments) {
    RouteTarget target;
    target.screen = QString::fromLatin1(ChatSharedMediaScreen::screenName);
    target.settings = RouteSettings{"/dashboard/messages/media", arguments};
    pushTarget(target, answer);
    ChatSharedMediaScreen* screen = nullptr;
    // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(waitFor([&] {
      return (screen = host->findChild<ChatSharedMediaScreen*>()) && !screen->controller()->isLoading();
    }));
    return screen;
  }
  // A missing tab gives an empty text, so the comparison fails with a message and the test does
  // not crash on a null pointer.
  QString tabText(const char* key) {
    auto* b = find<QAbstractButton>(QString::fromLatin1(key));
    return b ? b->text() : QString();
  }
  // Shared with the coroutine that waits for the route, which writes the value when the page
  // closes and may still hold it at that time. The inner optional stays empty until then.
  std::shared_ptr<std::optional<QVariant>> answer = std::make_shared<std::optional<QVariant>>();
};

// Nothing is stored for u9, so each label must still show its count of 0 and each page its own
// empty state.
TEST_F(SharedMediaScreenTest, AnEmptyConversationShowsFourZeroTabsAndTheirEmptyStates) {
  ChatSharedMediaScreen* screen = open(QVariantMap{{"myUserId", me}, {"peerUserId", "u9"}, {"peerName", "Nobody"}});
  ASSERT_TRUE(screen);
  EXPECT_EQ(tabText("shared-tab-media"), "Media 0");
  EXPECT_EQ(tabText("shared-tab-files"), "Files 0");
  EXPECT_EQ(tabText("shared-tab-links"), "Links 0");
  EXPECT_EQ(tabText("shared-tab-voice"), "Voice 0");
  const std::pair<const char*, const char*> tabs[] = {{"shared-tab-media", "shared-media-empty"},
                                                      {"shared-tab-files", "shared-files-empty"},
                                                      {"shared-tab-links", "shared-links-empty"},
                                                      {"shared-tab-voice", "shared-voice-empty"}};
  // find() waits until the widget is visible, so the empty state must belong to the tab that was
  // just clicked.
  for (const auto& [tab, empty] : tabs) {
    click(find(QString::fromLatin1(tab)));
    EXPECT_TRUE(find(QString::fromLatin1(empty))) << tab;
  }
}

// Checks the cells as built widgets: whether a network image was created at all shows if a picture
// would be fetched.
TEST_F(SharedMediaScreenTest, TheGridDecodesInlineThumbnailsWithoutTheNetworkAndAnItemReturnsItsId) {
  storeConversation();
  // This second store adds to the conversation and does not replace it: media counts p1, v1, i1
  // and i2, four in all. The i2 row is still listed although its address cannot be used.
  store("u2", {message("i1", "u2", me, "", at(mediaDay, 12),
                       {{"attachment", attachment("image", "inline.jpg", 0, dataUriOfSquare())}}),
               message("i2", "u2", me, "", at(mediaDay, 13),
                       {{"attachment", QVariantMap{{"url", "javascript:alert(1)"}, {"kind", "image"}}}})});
  ChatSharedMediaScreen* screen = open(QVariantMap{{"myUserId", me}, {"peerUserId", "u2"}, {"peerName", "Alice"}});
  ASSERT_TRUE(screen);
  EXPECT_EQ(tabText("shared-tab-media"), "Media 4");
  EXPECT_EQ(tabText("shared-tab-links"), "Links 2");
  QWidget* inlineCell = find("shared-media-i1");
  ASSERT_TRUE(inlineCell);
  EXPECT_EQ(inlineCell->findChild<RetryableNetworkImage*>(), nullptr) << "a data address is never fetched";
  EXPECT_EQ(find("shared-media-i2")->findChild<RetryableNetworkImage*>(), nullptr) << "an unsafe address shows the placeholder";
  // The counterpart to the two checks above: an ordinary https address does get a network image,
  // so the absence of one means something.
  EXPECT_NE(find("shared-media-p1")->findChild<RetryableNetworkImage*>(), nullptr);
  EXPECT_TRUE(find("shared-media-v1")->findChild<QWidget*>("shared-media-play"));
  EXPECT_EQ(inlineCell->width(), inlineCell->height());

  click(find("shared-tab-files"));
  // f4 has a name but no address, so it has no attachment to take a title from and reads "File".
  // f3 has an attachment whose name is empty, and its title stays empty.
  QWidget* unnamed = find("shared-file-f4");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->findChild<QLabel*>("shared-item-title")->text(), "File");
  EXPECT_EQ(find("shared-file-f3")->findChild<QLabel*>("shared-item-title")->text(), "");
  click(find("shared-file-f1"));
  // The value arrives only after the page has closed and the waiting coroutine has gone on, so it
  // is not there right after the click.
  ASSERT_TRUE(driveUntil(clock, [&] { return answer->has_value(); }));
  EXPECT_EQ(answer->value().toString(), "f1");
}

// The sign-in token belongs to the backend's own origin. A picture from another host is still
// fetched, but its request must go out without the header.
TEST_F(SharedMediaScreenTest, OnlyTheBackendsThumbnailsCarryTheToken) {
  signIn(me, "access-me");
  // The fake server named "localhost" stands for a media host on another
  // origin; it is let through as a configured media host.
  QJsonObject o = BuildSettings::instance().overrides();
  // The setting is added to the overrides already in place, which hold other values that the test
  // world may need. The port is included because the fake server's port is part of the host entry.
  o.insert("mediaHosts", QStringLiteral("localhost:%1").arg(backend.url("/").port()));
  BuildSettings::instance().setOverrides(o);
  QUrl foreign = backend.url("/cdn/other.png");
  // Only the host name differs, so both addresses reach the same fake server and its record shows
  // the headers of both requests.
  foreign.setHost("localhost");
  backend.on("GET", "/media/own.png", FakeReply::raw(200, QByteArray::fromBase64(dataUriOfSquare().section(u',', 1).toLatin1()), "image/jpeg"));
  backend.on("GET", "/cdn/other.png", FakeReply::raw(200, QByteArray::fromBase64(dataUriOfSquare().section(u',', 1).toLatin1()), "image/jpeg"));
  store("u2", {message("o1", "u2", me, "", at(mediaDay, 12),
                       {{"attachment", QVariantMap{{"url", backend.url("/media/own.png").toString()}, {"kind", "image"}}}}),
               message("o2", "u2", me, "", at(mediaDay, 13),
                       {{"attachment", QVariantMap{{"url", foreign.toString()}, {"kind", "image"}}}})});
  ASSERT_TRUE(open(QVariantMap{{"myUserId", me}, {"peerUserId", "u2"}, {"peerName", "Alice"}}));
  // The pictures are requested after the page has loaded, so the test waits for both; first()
  // below needs a list that is not empty.
  ASSERT_TRUE(driveUntil(clock, [&] {
    return !backend.requestsTo("/media/own.png").isEmpty() && !backend.requestsTo("/cdn/other.png").isEmpty();
  }));
  EXPECT_EQ(backend.requestsTo("/media/own.png").first().header("Authorization"), "Bearer access-me");
  EXPECT_FALSE(backend.requestsTo("/cdn/other.png").first().hasHeader("Authorization"));
}

// Builds the screens directly and needs no route or navigator, which is why it uses the plain
// fixture.
TEST_F(SharedMediaTest, ShotsOfTheFourTabs) {
  storeConversation();
  store("u2", {message("i1", "u2", me, "", at(mediaDay, 12),
                       {{"attachment", attachment("image", "inline.jpg", 0, dataUriOfSquare())}})});
  LookShots shots(clock);
  // The two arrays run in step with the tabs: the same index gives the picture's name, a row that
  // must be in it and, cast to Tab, the page to select. A change in the order of the tabs has to
  // be made here as well.
  const char* names[] = {"shared_media", "shared_files", "shared_links", "shared_voice"};
  const char* firsts[] = {"shared-media-i1", "shared-file-f1", "shared-link-l1", "shared-voice-a1"};
  for (int i = 0; i < 4; ++i)
    shots.take("message_screens", names[i], [&]() -> QWidget* {
      auto* screen = new ChatSharedMediaScreen(ChatSharedMediaController::Options{me, "u2", "Alice"});
      (void)QTest::qWaitFor([&] { return !screen->controller()->isLoading(); }, 5000);
      // The tab is selected after the wait, so its rows are already there when the picture is
      // taken.
      screen->selectTab(Tab(i));
      return screen;
    }, QSize(480, 760), {.parts = {"shared-tab-media", "shared-tab-voice", "shared-media-pages", firsts[i]}});
}
