// The new conversation and new call dialogs offscreen on the TLS fake
// backend: the filters, contacts reaching a chat or a call only through a
// connection, the request panel's search and request, and their pictures.

#include "messages_home_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/domain/people_filter.h"
#include "features/messages/presentation/widgets/new_call_dialog.h"
#include "features/messages/presentation/widgets/new_conversation_dialog.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"
#include "l10n/keys/comm.h"
#include "support/painted_runs.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Builds one connection in the map shape the dialogs take. The tests later tell people apart by
// userId alone, so each id has to be unique. An omitted status means connected, while an empty one
// passed in stays empty, as for u2 and u3.
QVariantMap connection(const QString& id, const QString& first, const QString& last, const QString& email,
                       const QString& status = "connected") {
  return {{"userId", id}, {"firstName", first}, {"lastName", last}, {"email", email}, {"pictureUrl", ""},
          {"status", status}};
}

// An absent e-mail (nullopt) and an empty one are different inputs here: the label rules checked
// further down treat them differently, so pass QString("") only when the empty case is meant.
Contact contact(const QString& name, std::optional<QString> email, std::optional<QString> phone = std::nullopt) {
  Contact c;
  c.name = name;
  c.email = std::move(email);
  c.phone = std::move(phone);
  return c;
}

// The order is part of the expectations. u1 has every text field filled, u2 has no status yet can
// still be chosen and rung, and u3 has nothing but its id, which tests the fallback name and the
// empty e-mail.
const QVariantList people = {connection("u1", "Ana", "Lima", "ana@example.com"),
                             connection("u2", "Ben", "Okafor", "ben@example.com", ""),
                             connection("u3", "", "", "", "")};
// Tiles are found by position, contact:0 to contact:3, so an entry added anywhere but at the end
// shifts the tests. The first matches u1 by e-mail despite its capitals and trailing blank, Bob
// has a phone only, the third has nothing at all, and Cleo's e-mail belongs to no connection.
const QList<Contact> book = {contact("Ana from work", QString("ANA@Example.com "), QString("+1 555 0101")),
                             contact("Bob", std::nullopt, QString("+1 555 0199")), contact("", std::nullopt),
                             contact("Cleo", QString("cleo@elsewhere.org"))};

class PeopleDialogs : public MessagesHomeWorld {
protected:
  void SetUp() override {
    MessagesHomeWorld::SetUp();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    // Setting the mode is a task, so it is run to its end here. Each test then starts in light
    // mode, whatever the one before it left behind.
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    settle();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of setup: the dialog goes while the theme root and the
    // base world still stand.
    dialog.reset();
    themeRoot.reset();
    MessagesHomeWorld::TearDown();
  }
  // Two kinds of time have to pass: the test clock moves a second at once, then the real event
  // loop runs for 40 ms so that queued events and repaints are handled.
  void settle() {
    clock.advance(Millis(1000));
    QTest::qWait(40);
  }

  NewConversationDialog* openConversation() {
    NewConversationDialog::Options o;
    o.title = "New Message";
    o.connections = people;
    o.contacts = book;
    o.onSelect = [this](QVariantMap c) { selected.append(c.value("userId").toString()); };
    // Closing is only counted. The dialog stays alive after it asks to close, so a test can still
    // read it and take its picture.
    o.close = [this] { ++closes; };
    o.showMessage = [this](QString text) { said.append(text); };
    auto* d = new NewConversationDialog(std::move(o));
    // The fixture owns the dialog. Opening another deletes this one, and with it every widget
    // pointer a test took from it.
    dialog.reset(d);
    d->show();
    QTest::qWait(10);
    return d;
  }
  NewCallDialog* openCall() {
    NewCallDialog::Options o;
    o.connections = people;
    o.contacts = book;
    // Each ring is kept as the id and the kind in one string: a video call to u2 becomes u2/video.
    // A group call has no id and becomes group/video or group/voice.
    o.onCall = [this](QVariantMap c, bool video) { rang.append(c.value("userId").toString() + (video ? "/video" : "/voice")); };
    o.onGroupCall = [this](bool video) { rang.append(video ? "group/video" : "group/voice"); };
    o.showMessage = [this](QString text) { said.append(text); };
    auto* d = new NewCallDialog(std::move(o));
    dialog.reset(d);
    d->show();
    QTest::qWait(10);
    return d;
  }
  // Looks through all descendants, hidden ones too, so a non-null result does not mean the user
  // sees the widget; isShown answers that. The result is null when the name is absent or belongs
  // to a widget of another type. Without a parent argument a dialog must be open.
  template <typename T = QWidget>
  T* find(const QString& name, QWidget* in = nullptr) const {
    return (in ? in : dialog.get())->findChild<T*>(name);
  }
  QString textIn(const QString& tile, const char* label = "tile-title") const {
    auto* w = find(tile);
    auto* l = w ? w->findChild<QLabel*>(label) : nullptr;
    // A missing tile or label gives a marker text, so the comparison fails readably instead of
    // crashing, and a missing label is not mistaken for an empty one.
    return l ? l->text() : QString("<none>");
  }
  // Replaces the whole text and does not press Return. A failed ASSERT leaves this helper but not
  // the calling test, which carries on.
  void type(const char* field, const QString& text) {
    auto* f = find<QLineEdit>(field);
    ASSERT_TRUE(f);
    f->setText(text);
    QTest::qWait(5);
  }
  bool isShown(const QString& name) const {
    auto* w = find(name);
    // Visibility is asked relative to the dialog: a widget counts as shown when neither it nor a
    // parent below the dialog is hidden.
    return w && w->isVisibleTo(dialog.get());
  }
  void press(const QString& name, QWidget* in = nullptr) {
    auto* w = find(name, in);
    ASSERT_TRUE(w) << name.toStdString();
    // click() does nothing on a disabled button, just as for a user. Anything else gets a real
    // mouse click near its left edge at half height, away from buttons further along the row.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->click();
    else
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, w->height() / 2));
  }

  // Saves three pictures of the open dialog; new_call_list gives new_call_list_light.png,
  // new_call_list_dark.png and new_call_list_rtl.png. The test checks that they were written, not
  // how they look. Without HALVIX_SHOT_DIR they go under the temporary directory.
  void shotsOf(const QString& name) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("messages_calls"));
    QDir().mkpath(dir.path());
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settle();
      EXPECT_TRUE(dialog->grab().save(
          dir.filePath(QStringLiteral("%1_%2.png").arg(name, mode == HalvixThemeMode::light ? "light" : "dark"))));
    }
    // The loop ends in dark mode, so light has to be set again before the Arabic picture.
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    dialog->setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_TRUE(dialog->grab().save(dir.filePath(name + QStringLiteral("_rtl.png"))));
    // Locale and direction are put back because tests go on after a picture and compare English
    // texts.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    dialog->setLayoutDirection(Qt::LeftToRight);
    settle();
  }

  // Wraps the users in the data field of a search answer. With an empty list it is a successful
  // search that found nobody, which is not the same as failing().
  static FakeReply found(const QJsonArray& users) { return ok(QJsonObject{{"data", users}}); }

  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<QWidget> dialog;
  // These grow in call order and are not cleared within a test, so an expectation names everything
  // recorded since the test began.
  QStringList selected, said, rang;
  int closes = 0;
};

}  // namespace

TEST(PeopleFilterRules, FiltersAreTrimmedCaseBlindAndKeepTheGivenOrder) {
  struct Case {
    const char* query;
    QStringList connections;
    QStringList contacts;
  };
  // The empty query keeps even the entries without a name. For "a l", "Ana Lima" contains the
  // letters across its blank, while "Ana from work" has "a f" there and drops out.
  const QList<Case> cases = {
      {"", {"u1", "u2", "u3"}, {"Ana from work", "Bob", "", "Cleo"}},
      {"an", {"u1"}, {"Ana from work"}},
      {"  AN  ", {"u1"}, {"Ana from work"}},
      {"a l", {"u1"}, {}},                   // "first last" with its blank
      {"example.com", {"u1", "u2"}, {"Ana from work"}},
      {"0199", {}, {"Bob"}},                 // a contact by phone
      {"elsewhere", {}, {"Cleo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const QString needle = PeopleFilter::needle(c.query);
    QStringList conns, names;
    for (const QVariant& v : PeopleFilter::connections(people, needle)) conns << v.toMap().value("userId").toString();
    for (const Contact& k : PeopleFilter::contacts(book, needle)) names << k.name;
    EXPECT_EQ(conns, c.connections);
    EXPECT_EQ(names, c.contacts);
  }
  EXPECT_EQ(PeopleFilter::matchConnection(book[0], people)->value("userId").toString(), "u1");
  EXPECT_FALSE(PeopleFilter::matchConnection(book[1], people));
  // u3 has an empty e-mail as well, so a plain comparison of the two would wrongly pair this
  // contact with u3.
  EXPECT_FALSE(PeopleFilter::matchConnection(contact("X", QString("")), people)) << "an empty e-mail matches no one";
  // The blank name is passed over and the e-mail is used because it is present, though empty. The
  // fallback text is for a contact with no e-mail at all, as contact:2 shows in the dialog.
  EXPECT_EQ(PeopleFilter::contactLabel(contact("  ", QString("")), "Unnamed contact"), "") << "an e-mail, even empty";
  // The subtitle drops the trailing blank of the stored e-mail but keeps its capitals.
  EXPECT_EQ(PeopleFilter::contactSubtitle(book[0]), "ANA@Example.com • +1 555 0101");
}

TEST_F(PeopleDialogs, AContactStartsAChatOnlyThroughAConnectionWithItsEmail) {
  openConversation();
  EXPECT_EQ(dialog->size(), QSize(500, 600));
  EXPECT_EQ(textIn("conn:u3"), "Unknown") << "no name, no e-mail";
  EXPECT_EQ(textIn("contact:2"), "Unnamed contact");
  ASSERT_TRUE(find("contact:2")->findChild<PeopleAvatar*>());
  EXPECT_EQ(find("contact:2")->findChild<PeopleAvatar*>()->initial(), "") << "the person icon";

  press("contact:0");
  // What is handed on is the connection's id, found through the e-mail, not anything of the
  // contact itself.
  EXPECT_EQ(selected, QStringList{"u1"}) << "the e-mail in another letter case and with a blank";
  press("contact:1");
  press("contact:3");
  EXPECT_EQ(said, (QStringList{"Contact Bob is not a connected user.", "Contact Cleo is not a connected user."}));
  press("conn:u2");
  EXPECT_EQ(selected, (QStringList{"u1", "u2"}));

  type("new-conversation-search", "zzz");
  EXPECT_TRUE(isShown("new-conversation-no-connections"));
  // find also returns hidden widgets, so null proves that the filtered row is gone from the dialog
  // and not merely hidden.
  EXPECT_FALSE(find("conn:u1"));
}

// A Latin query in an Arabic window reads left to right and stands at the
// field's right, beside the lens, where the hint stood; the lens stays at
// the right and the clear button at the left.
TEST_F(PeopleDialogs, SearchFieldsStandALatinQueryAtAnArabicWindowsReadingStart) {
  // Each pass opens a fresh dialog. The key picks the dialog and is also the stem of the names of
  // the field's lens and clear button.
  for (const char* key : {"new-conversation-search", "new-conversation-request-field", "new-call-search"}) {
    if (QByteArray(key) == "new-call-search")
      openCall();
    else
      openConversation();
    dialog->setLayoutDirection(Qt::RightToLeft);
    type(key, "bob@example.com");
    auto* field = find<QLineEdit>(key);
    EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight) << key;
    // Qt mirrors AlignRight inside a right-to-left widget. The flag means the real right edge only
    // together with the left-to-right direction checked just above.
    EXPECT_TRUE(field->alignment() & Qt::AlignRight) << key << " " << int(field->alignment());
    auto* lens = find(QString::fromLatin1(key) + "-lens");
    auto* clear = find(QString::fromLatin1(key) + "-clear");
    ASSERT_TRUE(clear) << key;
    EXPECT_TRUE(clear->isVisibleTo(field));
    EXPECT_LT(clear->geometry().center().x(), field->width() / 2) << key;
    // The request field is not required to have a lens, so a null lens is accepted there.
    if (QByteArray(key) != "new-conversation-request-field") {
      ASSERT_TRUE(lens) << key;
      EXPECT_GT(lens->geometry().center().x(), field->width() / 2) << key;
    }
  }
}

// A connection's row says its state in the reader's words, never the
// server's, and its Latin name stands beside the avatar at an Arabic row's
// reading side.
TEST_F(PeopleDialogs, AConnectionsRowNamesItsStateAndStandsItsNameAtTheReadingSide) {
  openConversation();
  dialog->setLayoutDirection(Qt::RightToLeft);
  settle();
  auto* tile = find("conn:u1");
  ASSERT_TRUE(tile);
  QStringList shown;
  for (QLabel* label : tile->findChildren<QLabel*>()) shown << label->text();
  const QString connected = PeopleDialogParts::texts(dialog.get()).text(tx::commConnStatusConnected);
  EXPECT_TRUE(shown.contains(QStringLiteral("• ") + connected)) << shown.join(" | ").toStdString();
  // The comparison is case-sensitive: a translated "Connected" passes, while the raw status
  // "connected" fails. The check above wants one whole label, this one searches the joined text of
  // all labels.
  EXPECT_FALSE(shown.join(" ").contains("connected")) << shown.join(" | ").toStdString();
  const QRectF row(QPointF(0, 0), QSizeF(tile->size()));
  // The row's rectangle is in the tile's own coordinates, starting at 0,0. An empty list means the
  // painted name has no reading problem.
  EXPECT_EQ(PaintedRuns::readingProblems(PaintedRuns::of(tile), textIn("conn:u1"), row, Qt::RightToLeft), QStringList());
}

TEST_F(PeopleDialogs, TheRequestPanelSearchesAndShowsWhatCameBack) {
  backend.on("GET", "/connections/search",
             found({QJsonObject{{"firstName", "Dana"}, {"lastName", "Cruz"}, {"email", "dana@example.com"},
                                {"status", "pending"}},
                    QJsonObject{{"phone", "+1 555 0142"}}}));
  openConversation();
  EXPECT_FALSE(isShown("new-conversation-request-panel"));
  press("new-conversation-request-toggle");
  ASSERT_TRUE(isShown("new-conversation-request-panel"));
  auto* search = find<HalvixButton>("new-conversation-request-search");
  EXPECT_TRUE(search->isDisabled());
  type("new-conversation-request-field", "   ");
  EXPECT_TRUE(search->isDisabled()) << "blank is empty";
  // Return is a second way to start a search besides the button, so the disabled button alone does
  // not prove that a blank query is held back.
  QTest::keyClick(find("new-conversation-request-field"), Qt::Key_Return);
  QTest::qWait(20);
  EXPECT_TRUE(backend.requestsTo("/connections/search").isEmpty());
  EXPECT_FALSE(isShown("new-conversation-no-users")) << "nothing before the first search";

  type("new-conversation-request-field", " dana ");
  EXPECT_FALSE(search->isDisabled());
  QTest::keyClick(find("new-conversation-request-field"), Qt::Key_Return);
  // Waiting for the second row means that both have arrived before either is read.
  ASSERT_TRUE(driveUntil(clock, [&] { return find("result:1") != nullptr; }));
  EXPECT_EQ(backend.requestsTo("/connections/search").last().query.queryItemValue("q"), "dana");
  EXPECT_EQ(textIn("result:0"), "Dana Cruz");
  EXPECT_EQ(textIn("result:0", "tile-status"), "• Pending") << "the server's word in the reader's language";
  EXPECT_EQ(textIn("result:1", "tile-status"), "• None");
  EXPECT_FALSE(find<HalvixButton>("tile-connect", find("result:0"))->isDisabled());
  // A connection request names its target by e-mail, so a person without one cannot be asked.
  EXPECT_TRUE(find<HalvixButton>("tile-connect", find("result:1"))->isDisabled()) << "found by phone only";
  shotsOf("new_conversation_results");

  // A failed search says so and keeps what was found.
  backend.on("GET", "/connections/search", failing());
  press("new-conversation-request-search");
  ASSERT_TRUE(driveUntil(clock, [&] { return said.contains("Search failed. Please try again."); })) << said.join("|").toStdString();
  ASSERT_TRUE(driveUntil(clock, [&] { return find("result:0") != nullptr; }));

  // A successful but empty answer clears the old rows, unlike the failure before it, which left
  // them standing.
  backend.on("GET", "/connections/search", found({}));
  press("new-conversation-request-search");
  ASSERT_TRUE(driveUntil(clock, [&] { return isShown("new-conversation-no-users"); }));
  EXPECT_FALSE(find("result:0"));
  shotsOf("new_conversation_no_result");
}

TEST_F(PeopleDialogs, AConnectionRequestClosesTheDialogOnlyWhenItWasSent) {
  backend.on("GET", "/connections/search", found({QJsonObject{{"firstName", "Dana"}, {"email", "dana@example.com"}}}));
  backend.on("POST", "/connections/request", failing());
  openConversation();
  press("new-conversation-request-toggle");
  type("new-conversation-request-field", "dana");
  press("new-conversation-request-search");
  ASSERT_TRUE(driveUntil(clock, [&] { return find("result:0") != nullptr; }));
  press("tile-connect", find("result:0"));
  ASSERT_TRUE(driveUntil(clock, [&] { return !said.isEmpty(); }));
  EXPECT_EQ(said, QStringList{"Could not send the request. Please try again."});
  EXPECT_EQ(closes, 0);
  // The row is looked up anew on every round, so the check does not hold a pointer to a row that
  // may have been rebuilt in the meantime.
  ASSERT_TRUE(driveUntil(clock, [&] {
    auto* tile = find("result:0");
    return tile && !tile->findChild<HalvixButton*>("tile-connect")->isDisabled();
  })) << "Connect comes back";

  // An answer without content still counts as sent; success does not hang on a body.
  backend.on("POST", "/connections/request", ok(QJsonValue()));
  press("tile-connect", find("result:0"));
  ASSERT_TRUE(driveUntil(clock, [&] { return closes == 1; }));
  EXPECT_EQ(said.last(), "Connection request sent");
  shotsOf("new_conversation_request_sent");
  EXPECT_EQ(backend.requestsTo("/connections/request").last().json().value("targetEmail").toString(),
            "dana@example.com");
}

TEST_F(PeopleDialogs, TheCallDialogRingsConnectionsAndExplainsContactsThatAreNot) {
  openCall();
  EXPECT_EQ(dialog->size(), QSize(500, 600));
  press("tile-video", find("conn:u2"));
  // Contact 0 is rung as u1, the connection that shares its e-mail.
  press("tile-voice", find("contact:0"));
  press("new-call-group-video");
  EXPECT_EQ(rang, (QStringList{"u2/video", "u1/voice", "group/video"}));

  EXPECT_EQ(textIn("contact:0", "tile-subtitle"), "ANA@Example.com • +1 555 0101");
  EXPECT_EQ(textIn("contact:1", "tile-subtitle"), "+1 555 0199 • Not on Halvix");
  EXPECT_EQ(textIn("contact:2", "tile-subtitle"), "Not on Halvix");
  EXPECT_EQ(find<QAbstractButton>("tile-voice", find("contact:1"))->toolTip(), "Contact not connected");
  press("tile-voice", find("contact:1"));
  press("tile-video", find("contact:2"));
  // The contact without a name gets a sentence of its own, so no message starts with a blank.
  EXPECT_EQ(said, (QStringList{"Bob is not a connected user yet.", "This contact is not a connected user yet."}));
  EXPECT_EQ(rang.size(), 3) << "nothing rang";
  shotsOf("new_call_list");

  type("new-call-search", "nobody at all");
  EXPECT_TRUE(isShown("new-call-group")) << "the group call stays";
  EXPECT_TRUE(isShown("new-call-no-connections"));
  shotsOf("new_call_no_result");
}

TEST_F(PeopleDialogs, AGroupCallNeedsSomeoneBesidesTheUser) {
  backend.on("GET", "/connections/list",
             ok(QJsonObject{{"data", QJsonArray{QJsonObject{{"status", "connected"}, {"user", QJsonObject{{"userId", "me"}}}}}}}));
  makeHome();
  QVariantList picked;
  MessagesHomeController::Ports ports;
  ports.showMessage = [this](const QString& text) { MessagesScreenWorld::shown.append(text); };
  ports.pickAndStartGroupCall = [&](QVariantList candidates, bool) { picked = candidates; };
  controller->setPorts(std::move(ports));
  ASSERT_TRUE(startAndSettle());
  // The list does hold one entry, the signed-in user. The refusal below therefore comes from
  // leaving that user out, not from an empty list.
  ASSERT_EQ(controller->connections().size(), 1);
  controller->startGroupCallFromPicker(true);
  EXPECT_EQ(MessagesScreenWorld::shown, QStringList{"Add a connection first to start a group call."});
  EXPECT_TRUE(picked.isEmpty());
}
