// The page that sends shared content to people: the preview strip for
// text, pictures, videos and other files, the search and the selection
// that survives it, the initials, the page while a send is held, and
// profile pictures taken only from https addresses.

#include "sharing_pages_world.h"

#include "core/app_root/account_kept.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "features/sharing/presentation/controller/share_to_user_controller.h"
#include "features/sharing/presentation/screens/share_to_user_screen.h"
#include "features/sharing/presentation/widgets/share_to_user_parts.h"
#include "support/fake_hub.h"
#include "support/look_shots.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>

namespace {

// Opens the share page on payloads built by hand and checks its preview, people list, search and
// sending against a fake backend. People come from the people array, which the "/connections/list"
// handler reads when a request arrives, so a test changes it before open(). open() waits for the
// load to end, after which rows(), search() and tapRow() read and drive the page through its model
// and real input events. Optional fields of a person are left out when empty instead of being sent
// as empty strings.
QJsonObject sharePerson(const QString& id, const QString& first, const QString& last = {}, const QString& email = {},
                        const QString& picture = {}) {
  QJsonObject user{{"userId", id}, {"firstName", first}};
  if (!last.isEmpty()) user.insert("lastName", last);
  if (!email.isEmpty()) user.insert("email", email);
  if (!picture.isEmpty()) user.insert("pictureUrl", picture);
  return {{"connectionId", "c-" + id}, {"user", user}};
}

class SharePageTest : public SharingPagesWorld {
protected:
  // The handler captures this, not a copy of the list, so assigning people later in a test changes
  // the next answer. Unlike the invitation tests, launch() is not called here; the test that holds
  // a send calls it itself.
  void SetUp() override {
    SharingPagesWorld::SetUp();
    people = QJsonArray{sharePerson("ada", "Ada", "Lovelace", "ada@math.test"),
                        sharePerson("bob", "Bob", "Stone", "bob@stone.test"),
                        sharePerson("cy", "Cyrus", "", "cyrus@halvix.test")};
    backend.on("GET", "/connections/list", [this](const RecordedRequest&) {
      return FakeReply::json(QJsonObject{{"success", true}, {"data", people}});
    });
  }
  // The page is destroyed before the world it reads from is taken down.
  void TearDown() override {
    page.reset();
    SharingPagesWorld::TearDown();
  }
  // Writes the file under the share root of SharedIntentService and returns its path. EXPECT is
  // used because ASSERT cannot return from a function with a result. The bytes are on disk when
  // this returns, as the QFile closes on leaving scope.
  QString copy(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(SharedIntentService::instance().shareRoot()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Encodes a real picture in memory, for tests that need bytes a decoder accepts.
  static QByteArray png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xcc));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
  }
  // Type and name are given apart from the contents, so a test can make them disagree, as with
  // text bytes announced as image/jpeg. The text field is left as constructed.
  static SharedItem file(const QString& path, const QString& mime, const QString& name) {
    SharedItem i;
    i.path = path;
    i.mimeType = mime;
    i.name = name;
    return i;
  }
  static SharedItem textItem(const QString& text) {
    SharedItem i;
    i.text = text;
    return i;
  }
  void open(SharedPayload payload) {
    page = std::make_unique<ShareToUserScreen>(std::move(payload));
    page->resize(520, 900);
    page->show();
    // Loading ends on failure as well as on success, which the failed-read test relies on. Callers
    // need ASSERT_NO_FATAL_FAILURE, since a timeout here returns from open() alone.
    ASSERT_TRUE(waitFor([&] { return !page->controller()->loading(); }));
    settle();
  }
  // The caption field may hold a one-line or a multi-line editor, so both are tried. With neither,
  // the result is empty and the comparison in the test fails instead of crashing.
  QString hint() const {
    auto* field = find<HalvixTextField>("share-caption", page.get());
    auto* edit = field ? field->findChild<QLineEdit*>() : nullptr;
    if (edit) return edit->placeholderText();
    auto* plain = field ? field->findChild<QPlainTextEdit*>() : nullptr;
    return plain ? plain->placeholderText() : QString();
  }
  // Reads user ids from the model in display order, so the result reflects the filter and does not
  // depend on which rows are scrolled into view.
  QStringList rows() const {
    QStringList out;
    for (int i = 0; i < page->peopleModel()->rowCount(); ++i)
      out << page->peopleModel()->index(i).data(ShareUserListModel::UserIdRole).toString();
    return out;
  }
  void search(const QString& text) {
    auto* field = find<HalvixSearchField>("share-search", page.get());
    ASSERT_TRUE(field);
    QLineEdit* edit = field->editor();
    edit->setFocus();
    edit->selectAll();
    // Backspace does the clearing: typing would replace the selected text, but an empty query
    // types nothing and would otherwise leave the old one in place.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    settle();
  }
  void tapRow(const QString& userId) {
    // The row is looked up among those shown now, so a person hidden by the search gives -1 and
    // stops the helper before a click. visualRect() is in viewport coordinates, hence the click
    // goes to the viewport and not to the list.
    const int row = static_cast<int>(rows().indexOf(userId));
    ASSERT_GE(row, 0) << userId.toStdString();
    QListView* list = page->peopleList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(page->peopleModel()->index(row)).center());
    settle();
  }

  QJsonArray people;
  std::unique_ptr<ShareToUserScreen> page;
};

TEST_F(SharePageTest, TextOnlyShowsTheTextBoxThePlainHintAndTheTextFilledIn) {
  ASSERT_NO_FATAL_FAILURE(open(SharedPayload{{textItem("  see https://halvix.test/x"), textItem("and this  ")}}));
  EXPECT_NE(find("share-text-box", page.get()), nullptr);
  EXPECT_EQ(find("share-preview", page.get()), nullptr);
  EXPECT_EQ(hint(), "Message");
  // Two text items become one caption joined by a line break, with the blanks at its outer ends
  // removed.
  EXPECT_EQ(find<HalvixTextField>("share-caption", page.get())->text(), "see https://halvix.test/x\nand this");
}

TEST_F(SharePageTest, FilesShowATileEachAndUndecodablePicturesThePlaceholder) {
  // The four files differ in one respect each: a type in capitals still counts as a picture, a PDF
  // gets the plain file look, a video is judged by its type although its bytes are no video, and
  // fake.jpg claims to be a picture but cannot be decoded.
  const SharedPayload payload{{file(copy("a.png", png(300, 120)), "IMAGE/PNG", "a.png"),
                               file(copy("r.pdf", "%PDF-1.4"), "application/pdf", "r.pdf"),
                               file(copy("v.mp4", "not really"), "video/mp4", "v.mp4"),
                               file(copy("fake.jpg", "just some text"), "image/jpeg", "fake.jpg"), textItem("caption")}};
  ASSERT_NO_FATAL_FAILURE(open(payload));
  using Look = SharePreviewTile::Look;
  const Look want[] = {Look::picture, Look::file, Look::video, Look::brokenPicture};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto* tile = find<SharePreviewTile>(QStringLiteral("share-tile-%1").arg(i), page.get());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->look(), want[i]);
    // The 300 by 120 picture must not stretch its tile: the size is 76 by 76 whatever the
    // contents.
    EXPECT_EQ(tile->size(), QSize(76, 76));
  }
  EXPECT_EQ(find("share-preview", page.get())->height(), 92);
  EXPECT_EQ(find("share-text-box", page.get()), nullptr) << "files win over text";
  EXPECT_EQ(hint(), "Add a caption (optional)");
}

TEST_F(SharePageTest, EmptyItemsShowNoStrip) {
  // One item has an empty text and the other an empty path. The image type on the second is not
  // enough for a tile when there is no file to show.
  SharedItem blank;
  blank.text = QString();
  SharedItem nowhere;
  nowhere.path = QString();
  nowhere.mimeType = QStringLiteral("image/png");
  ASSERT_NO_FATAL_FAILURE(open(SharedPayload{{blank, nowhere}}));
  EXPECT_EQ(find("share-preview", page.get()), nullptr);
  EXPECT_EQ(find("share-text-box", page.get()), nullptr);
}

TEST_F(SharePageTest, TheSearchMatchesNameAccountAndMailAndTheSelectionSurvivesIt) {
  ASSERT_NO_FATAL_FAILURE(open(SharedPayload{{textItem("hi")}}));
  EXPECT_EQ(rows(), (QStringList{"ada", "bob", "cy"}));
  tapRow("ada");
  EXPECT_EQ(text("share-selection", page.get()), "1 selected");
  struct Case {
    const char* query;
    QStringList shown;
  };
  // Blanks around the query and letter case are ignored: "  ADA " finds ada. "stone.TEST" can
  // match bob through his address alone, as his name has no dot, and "halvix" finds cy by the mail
  // domain. A query of blanks counts as no query.
  const Case cases[] = {{"  ADA ", {"ada"}}, {"stone.TEST", {"bob"}}, {"lovelace", {"ada"}},
                        {"halvix", {"cy"}},  {"", {"ada", "bob", "cy"}}, {"   ", {"ada", "bob", "cy"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    search(c.query);
    EXPECT_EQ(rows(), c.shown);
  }
  search("zzz");
  EXPECT_EQ(text("share-empty", page.get()), "No matches");
  EXPECT_EQ(text("share-selection", page.get()), "1 selected") << "a hidden choice still counts";
  search("");
  // With the filter lifted, row 0 is ada again, and she is still marked as selected although "zzz"
  // had hidden her.
  EXPECT_TRUE(page->peopleModel()->index(0).data(ShareUserListModel::SelectedRole).toBool());
  EXPECT_EQ(find("share-empty", page.get()), nullptr);
}

// The people list keeps its rows' names and initials for the account's time;
// the next account's page starts with none of them.
TEST_F(SharePageTest, TheNextAccountKeepsNoneOfTheLastAccountsPeople) {
  ASSERT_NO_FATAL_FAILURE(open(SharedPayload{{textItem("hello")}}));
  (void)page->grab();
  // Looked up after the page was grabbed, since grabbing paints the rows and so brings their names
  // and initials into use.
  AccountKept* kept = AccountKept::currentIfAny();
  ASSERT_NE(kept, nullptr);
  EXPECT_GE(kept->serviceCount(), 2) << "the rows' names and their initials";
  // The old page is destroyed before the account changes, so it cannot put anything into the next
  // account's store.
  page.reset();

  signInAs(QStringLiteral("next-owner"));
  // Fetched anew, because the pointer from before the sign-in belongs to the previous account. No
  // store yet is as good as an empty one here; the final check shows one exists once the new page
  // has been painted.
  kept = AccountKept::currentIfAny();
  EXPECT_TRUE(kept == nullptr || kept->serviceCount() == 0);
  ASSERT_NO_FATAL_FAILURE(open(SharedPayload{{textItem("hello")}}));
  (void)page->grab();
  ASSERT_NE(AccountKept::currentIfAny(), nullptr) << "the next account keeps its own";
}

TEST_F(SharePageTest, NoConnectionsAndAFailedReadSayNoConnectionsYet) {
  people = {};
  ASSERT_NO_FATAL_FAILURE(open(SharedPayload{{textItem("hi")}}));
  EXPECT_EQ(text("share-empty", page.get()), "No connections yet");
  // Dropped before the route is registered again with a 500 answer, so the second page is the one
  // that meets the failure. Both situations end in the same text.
  page.reset();
  backend.on("GET", "/connections/list", FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 500));
  ASSERT_NO_FATAL_FAILURE(open(SharedPayload{{textItem("hi")}}));
  EXPECT_EQ(text("share-empty", page.get()), "No connections yet");
}

TEST_F(SharePageTest, InitialsComeFromTheNamesThenTheDisplayNameElseAQuestionMark) {
  struct Case {
    std::optional<QString> first, last, email;
    const char* initials;
  };
  // Names are trimmed before their first letters are taken, so " ada " gives A. Without names the
  // display name supplies one letter: the address gives Z, and nothing at all gives "User", hence
  // U. Fields made of blanks leave no letter and end in the question mark.
  const Case cases[] = {{"ada", "lovelace", std::nullopt, "AL"},
                        {" ada ", std::nullopt, std::nullopt, "A"},
                        {std::nullopt, " stone", std::nullopt, "S"},
                        {std::nullopt, std::nullopt, "zed@mail.test", "Z"},
                        {std::nullopt, std::nullopt, std::nullopt, "U"},  // "User"
                        {"  ", "  ", "   ", "?"}};  // a display name of blanks
  for (const Case& c : cases) {
    ConnectionUser u;
    // Cleared so that an id cannot supply a letter and hide a wrong fallback.
    u.userId.clear();
    u.firstName = c.first;
    u.lastName = c.last;
    u.email = c.email;
    const QString display = u.displayName();
    SCOPED_TRACE(display.toStdString());
    EXPECT_EQ(ShareUserTile::initials(u), c.initials);
  }
}

TEST_F(SharePageTest, WhileASendIsHeldTheTilesAreDimmedAndInertAndCloseDoesNothing) {
  // The hub is set up before launch(), so it is there when the app connects. Its SendMessage gives
  // no answer, which keeps the send in progress for the rest of the test; an answer would end the
  // state being checked.
  FakeHub hub(backend, QStringLiteral("/ConnectionsChatHub"));
  hub.onInvoke("SendMessage", HubAnswer::none());
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(open(SharedPayload{{textItem("hello")}}));
  auto* send = find<HalvixButton>("share-send", page.get());
  ASSERT_TRUE(send);
  EXPECT_TRUE(send->isDisabled()) << "nothing selected";
  tapRow("bob");
  EXPECT_FALSE(send->isDisabled());
  click("share-send", page.get());
  // The click only starts the send, so the checks wait until the controller reports it as under
  // way.
  ASSERT_TRUE(waitFor([&] { return page->controller()->sending(); }));
  settle();
  EXPECT_EQ(send->accessibleName(), "Sending…");
  EXPECT_TRUE(send->isLoading());
  EXPECT_FALSE(page->peopleModel()->enabled());
  EXPECT_FALSE(page->peopleModel()->index(0).data(ShareUserListModel::EnabledRole).toBool());
  EXPECT_DOUBLE_EQ(ShareUserTile::kDisabledOpacity, 0.6);
  tapRow("ada");
  // The tap on ada does land on her row, since tapRow() finds it first; the unchanged selection
  // therefore shows the row ignoring it.
  EXPECT_EQ(page->controller()->selected(), QSet<QString>{"bob"}) << "tiles are inert while sending";
  EXPECT_FALSE(find("share-close", page.get())->isEnabled());
  click("share-close", page.get());
  EXPECT_TRUE(page->isVisible());
  search("ad");
  EXPECT_EQ(rows(), QStringList{"ada"}) << "the search stays usable";
}

TEST_F(SharePageTest, PicturesComeOnlyFromHttpsAndWithinTheSizeCap) {
  backend.on("GET", "/pic/ok.png", FakeReply::raw(200, png(64, 64), "image/png"));
  backend.on("GET", "/pic/big.png", FakeReply::raw(200, QByteArray(9 * 1024 * 1024, 'x'), "image/png"));
  const QString base = backend.baseUrl().toString();
  // replace() changes the string it is called on, so it works on a copy and base stays https for
  // the other addresses. The http person then points at the very path that holds a good picture,
  // leaving the scheme as the difference.
  const QString plain = QString(base).replace("https://", "http://");
  people = QJsonArray{sharePerson("ok", "Okay", "", "", base + "/pic/ok.png"),
                      sharePerson("http", "Plain", "", "", plain + "/pic/ok.png"),
                      sharePerson("file", "Filed", "", "", "file:///etc/hostname"),
                      sharePerson("big", "Bigly", "", "", base + "/pic/big.png")};
  ASSERT_NO_FATAL_FAILURE(open(SharedPayload{{textItem("hi")}}));
  ASSERT_TRUE(waitFor([&] { return page->peopleModel()->hasPicture("ok"); }));
  // A missing picture proves little while its request has not gone out. Waiting for the request to
  // arrive, then settling, gives the page its chance to take the large body before it is checked.
  ASSERT_TRUE(waitFor([&] { return !backend.requestsTo("/pic/big.png").isEmpty(); }));
  settle();
  EXPECT_FALSE(page->peopleModel()->hasPicture("http"));
  EXPECT_FALSE(page->peopleModel()->hasPicture("file"));
  EXPECT_FALSE(page->peopleModel()->hasPicture("big"));
  EXPECT_TRUE(ShareUserTile::loadsPicture(base + "/pic/ok.png"));
  // The rule is also tested directly, without a page: a plain http address, a local file, a blank
  // and an https scheme with no host are turned down.
  for (const char* bad : {"http://x.test/a.png", "file:///etc/hostname", " ", "https://"})
    EXPECT_FALSE(ShareUserTile::loadsPicture(QString::fromLatin1(bad))) << bad;
}

TEST_F(SharePageTest, Shots) {
  LookShots looks(clock);
  const SharedPayload files{{file(copy("s.png", png(160, 90)), "image/png", "s.png"),
                             file(copy("s.pdf", "%PDF"), "application/pdf", "s.pdf"),
                             file(copy("s.mp4", "x"), "video/mp4", "s.mp4"),
                             file(copy("s.jpg", "text"), "image/jpeg", "s.jpg")}};
  const auto make = [&](SharedPayload payload, bool select) {
    // payload and select are captured by value because they are parameters of make, which has
    // returned by the time the builder runs. Capturing them by reference would leave it reading
    // dead variables.
    return [&, payload, select]() -> QWidget* {
      auto* p = new ShareToUserScreen(payload);
      (void)driveUntil(clock, [&] { return !p->controller()->loading(); }, 3000);
      // Selected through the controller, as there is no tap to make on a page that has not been
      // shown yet.
      if (select) p->controller()->toggle("bob");
      clock.advance(Millis(200));  // the check mark at its end
      return p;
    };
  };
  looks.take("sharing_pages", "share_tiles", make(files, true), QSize(520, 760),
             {.parts = {"share-close", "share-title", "share-tile-0", "share-search", "share-list", "share-send"}});
  looks.take("sharing_pages", "share_text", make(SharedPayload{{textItem("A long note to pass on: "
                                                                          "the garage code changed, and the new one is "
                                                                          "on the fridge. Call me when you're in.")}},
                                                false),
             QSize(520, 760), {.parts = {"share-title", "share-text", "share-search", "share-list", "share-caption", "share-send"}});
  // Registered ahead of the last picture, the one that sends. With no answer from the hub, the
  // page stays in its sending state while it is drawn.
  FakeHub hub(backend, QStringLiteral("/ConnectionsChatHub"));
  hub.onInvoke("SendMessage", HubAnswer::none());
  looks.take("sharing_pages", "share_sending", [&]() -> QWidget* {
    auto* p = new ShareToUserScreen(SharedPayload{{textItem("hello")}});
    (void)driveUntil(clock, [&] { return !p->controller()->loading(); }, 3000);
    p->controller()->toggle("ada");
    // Started without waiting for the result, since the hub gives no answer and waiting would hold
    // up the picture. The line after it drives the clock until sending has begun.
    fireAndForget(p->controller()->send(), QStringLiteral("test.send"));
    (void)driveUntil(clock, [&] { return p->controller()->sending(); }, 3000);
    clock.advance(Millis(200));
    return p;
  }, QSize(520, 760), {.parts = {"share-text", "share-list", "share-selection", "share-send"}, .ownTexts = {"hello"}});
}

}  // namespace
