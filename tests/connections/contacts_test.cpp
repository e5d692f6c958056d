// The contacts page's state: the split by label, changes whose failures are
// reported and leave the list alone, both removals of all, the Google import
// opened for the session's own id with one reload when the window comes back,
// and the page's own layout of the two kinds.

#include "support/recording_url_launcher.h"
#include "support/run_task.h"
#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/comm.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/connections/presentation/controller/contacts_controller.h"
#include "features/connections/presentation/screens/contacts_screen.h"
#include "platform/app_lifecycle.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QUrlQuery>

#include <memory>

namespace {

// Runs ContactsController and ContactsScreen against a fake backend that answers the /contacts
// routes with canned replies. The fixture signs in u1 and registers a list of four contacts; a
// test then replaces single replies with backend.on, runs the controller's tasks to their end
// through taskResult, and reads the lists, the message signal and the recorded requests. The
// backend remembers earlier requests of the same test, so request checks look at the last one or
// compare with a count taken before the step under test.
FakeReply contactsData(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
// A refusal says no twice, with success false in the body and with status 500.
FakeReply contactsRefused() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "nope"}}, 500); }

// The label is a QJsonValue rather than a text so that a contact can carry a JSON null, as Ned
// does. An empty email leaves the key out of the object instead of sending an empty text.
QJsonObject contact(const QString& id, const QString& name, const QJsonValue& label, const QString& email = {}) {
  QJsonObject c{{"id", id}, {"name", name}, {"label", label}};
  if (!email.isEmpty()) c.insert("email", email);
  return c;
}

class ContactsTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    // The four labels cover what the split has to handle: GOOGLE and google differ only in case
    // and both count as Google, while api and null both count as own. The two kinds are
    // interleaved, so the expected names also show that each half keeps the order of the reply.
    backend.on("GET", "/contacts",
               contactsData(QJsonObject{{"total", 4},
                                        {"items", QJsonArray{contact("g1", "Gus", "GOOGLE", "gus@x.io"),
                                                             contact("a1", "Ann", "api"), contact("n1", "Ned", QJsonValue()),
                                                             contact("g2", "Gil", "google")}}}));
  }
  QStringList names(const QList<Contact>& list) const {
    QStringList out;
    for (const Contact& c : list) out << c.name;
    return out;
  }
  // A QSignalSpy is a list of argument lists, oldest first. Comparing the result with a list
  // therefore checks the order and number of the messages as well as their text.
  QStringList said(const QSignalSpy& spy) const {
    QStringList out;
    for (const auto& args : spy) out << args.at(0).toString();
    return out;
  }
  // Expected messages are looked up by key in the current language, so the checks do not depend on
  // one translation.
  const AppLocalizations& t() const { return AppLocalizationScope::instance().current(); }
};

TEST_F(ContactsTest, ContactsSplitByLabelAndTheCacheShowsFirst) {
  ContactsController page;
  taskResult(page.load());
  EXPECT_EQ(names(page.googleContacts()), QStringList({"Gus", "Gil"}));
  EXPECT_EQ(names(page.ownContacts()), QStringList({"Ann", "Ned"}));

  // From here the list request gets no answer, so the four items the second controller shows must
  // have been kept from the first load.
  backend.on("GET", "/contacts", FakeReply::never());
  ContactsController again;
  // The load is started without waiting for its end, which would not come. Items being there while
  // loading() is still true is the state under test.
  auto loading = startVoid(again.load());
  ASSERT_TRUE(driveUntil(clock, [&] { return again.items().size() == 4; }));
  EXPECT_TRUE(again.loading());
}

TEST_F(ContactsTest, FailedChangesAreReportedAndLeaveTheList) {
  ContactsController page;
  taskResult(page.load());
  QSignalSpy spy(&page, &ContactsController::message);
  backend.on("POST", "/contacts", contactsRefused());
  backend.on("PUT", "/contacts/a1", contactsRefused());
  backend.on("DELETE", "/contacts/a1", contactsRefused());
  // A copy, not a reference: ann is used again after the controller's list has changed.
  const Contact ann = page.ownContacts()[0];
  taskResult(page.add({"Zed", "z@x.io", ""}));
  taskResult(page.edit(ann, {"Anna", "", ""}));
  taskResult(page.remove(ann));
  EXPECT_EQ(page.items().size(), 4);
  // Adding and editing share one failure text and deleting has its own, so three refusals give the
  // same text twice and then another.
  EXPECT_EQ(said(spy), QStringList({t().text(tx::commConnContactSaveFailed), t().text(tx::commConnContactSaveFailed),
                                    t().text(tx::commConnContactDeleteFailed)}));

  backend.on("POST", "/contacts", contactsData(contact("z1", "Zed", "api")));
  backend.on("PUT", "/contacts/a1", contactsData(contact("a1", "Anna", "api")));
  taskResult(page.add({" Zed ", "", ""}));
  taskResult(page.edit(ann, {"Anna", "", ""}));
  // A new contact goes to the front and an edited one keeps its place: Gus, Ann, Ned, Gil becomes
  // Zed, Gus, Anna, Ned, Gil.
  EXPECT_EQ(names(page.items()), QStringList({"Zed", "Gus", "Anna", "Ned", "Gil"}));
  EXPECT_EQ(backend.requestsTo("/contacts").last().query.queryItemValue("userId"), "u1");
}

TEST_F(ContactsTest, RemovingAllOfOneKindKeepsTheOther) {
  ContactsController page;
  taskResult(page.load());
  QSignalSpy spy(&page, &ContactsController::message);
  // The Google kind has its own route, so refusing it does not touch the removal of the own
  // contacts further down.
  backend.on("DELETE", "/contacts/google", contactsRefused());
  taskResult(page.removeAllGoogle());
  EXPECT_EQ(page.googleContacts().size(), 2);
  backend.on("DELETE", "/contacts", contactsData(QJsonValue()));
  taskResult(page.removeAllUser());
  // Ned leaves together with Ann, because a null label counts as own. The GET reply still lists
  // all four contacts, so this shorter list cannot be the result of a reload.
  EXPECT_EQ(names(page.items()), QStringList({"Gus", "Gil"}));
  const auto own = backend.requestsTo("/contacts");
  EXPECT_EQ(own.last().method, "DELETE");
  // The path names the whole collection, so the label is the part of the request that says which
  // kind is to go.
  EXPECT_EQ(own.last().query.queryItemValue("label"), "api");
  EXPECT_EQ(said(spy), QStringList({t().text(tx::commConnRemoveGoogleFailed), t().text(tx::commConnRemovedAllManual)}));
}

TEST_F(ContactsTest, GoogleImportOpensTheOwnIdAndReloadsOnceWhenTheWindowIsActiveAgain) {
  auto launcher = std::make_unique<RecordingUrlLauncher>(true);
  // The raw pointer has to be taken before the move, which leaves the unique_ptr empty. It may be
  // read only while this launcher is installed, that is until setInstance(nullptr) at the end.
  RecordingUrlLauncher* opened = launcher.get();
  UrlLauncher::setInstance(std::move(launcher));
  ContactsController page;
  taskResult(page.load());
  // Counted after the first load, so the difference at the end belongs to the import alone.
  const int loadsBefore = backend.requestsTo("/contacts").size();
  taskResult(page.syncGoogle());
  ASSERT_EQ(opened->opened.size(), 1);
  EXPECT_EQ(opened->opened[0].path(), "/contacts/login");
  EXPECT_EQ(QUrlQuery(opened->opened[0]).queryItemValue("userId"), "u1");
  EXPECT_TRUE(page.awaitingGoogleReturn());

  // Inactive followed by resumed plays the user going to the browser and coming back.
  AppLifecycle::instance().report(AppLifecycleState::inactive);
  AppLifecycle::instance().report(AppLifecycleState::resumed);
  ASSERT_TRUE(driveUntil(clock, [&] { return !page.loading(); }));
  // The second return must find the wait already used up. Processing events afterwards gives a
  // queued reload the chance to show up in the count.
  AppLifecycle::instance().report(AppLifecycleState::inactive);
  AppLifecycle::instance().report(AppLifecycleState::resumed);
  QCoreApplication::processEvents();
  EXPECT_EQ(backend.requestsTo("/contacts").size(), loadsBefore + 1);
  // The launcher is a shared instance and would otherwise stay in place for later tests.
  UrlLauncher::setInstance(nullptr);
}

TEST_F(ContactsTest, ABrowserThatDoesNotOpenArmsNoReload) {
  UrlLauncher::setInstance(std::make_unique<RecordingUrlLauncher>(false));
  ContactsController page;
  QSignalSpy spy(&page, &ContactsController::message);
  taskResult(page.syncGoogle());
  EXPECT_FALSE(page.awaitingGoogleReturn());
  EXPECT_EQ(said(spy), QStringList{t().text(tx::commConnCouldNotOpenGoogle)});
  UrlLauncher::setInstance(nullptr);
}

TEST_F(ContactsTest, ThePageListsGoogleContactsInThePanelAndOwnOnesBelow) {
  ContactsScreen screen;
  screen.resize(480, 800);
  screen.show();
  ASSERT_TRUE(driveUntil(clock, [&] { return !screen.controller()->loading(); }));
  // Five steps of 20 ms, 100 ms in all, let timers and posted events run before the widgets are
  // looked up.
  for (int i = 0; i < 5; ++i) {
    clock.advance(Millis(20));
    QCoreApplication::processEvents();
  }
  QWidget* google = screen.findChild<QWidget*>("contacts-google");
  QWidget* own = screen.findChild<QWidget*>("contacts-own");
  ASSERT_TRUE(google && own);
  EXPECT_TRUE(google->findChild<QWidget*>("contact-row-g1"));
  EXPECT_TRUE(own->findChild<QWidget*>("contact-row-n1"));
  // Gil's label is the lower-case google, so he must not turn up among the own contacts.
  EXPECT_FALSE(own->findChild<QWidget*>("contact-row-g2"));
  EXPECT_TRUE(screen.findChild<QWidget*>("contacts-remove-all-google"));
  EXPECT_TRUE(screen.findChild<QWidget*>("contacts-sync-google"));
}

}  // namespace

// A contact needs something to keep: the sheet's Save waits for a name, an
// e-mail or a phone (blanks do not count), and the page sends no contact
// whose fields are all blank.
TEST_F(ContactsTest, AContactWithEveryFieldEmptyIsNeitherOfferedForSavingNorSent) {
  auto* holder = new QWidget;
  const ContactsScreen::ContactSheet sheet = ContactsScreen::contactSheet(nullptr, holder);
  std::unique_ptr<QWidget> panel(HalvixDialog::buildPanel("Add Contact", sheet.content, "Save", {}, [](bool) {}));
  // Qt deletes children with their parent, so the holder may go only once the panel has taken over
  // the content. The sheet's fields are still used below.
  delete holder;
  auto* save = panel->findChild<QWidget*>("halvix-dialog-confirm");
  ASSERT_TRUE(save);
  panel->show();
  EXPECT_FALSE(save->isEnabled()) << "an empty sheet";
  // The rows run in order on one sheet and build on each other. The name is emptied before the
  // phone is tried, and the phone before the e-mail, so each true comes from a single filled
  // field.
  struct Typed {
    HalvixTextField* field;
    QString text;
    bool saves;
  } typed[] = {{sheet.name, "   ", false}, {sheet.name, "Ann", true}, {sheet.name, "", false},
               {sheet.phone, "+1 555 0100", true}, {sheet.phone, "", false}, {sheet.email, "a@x.io", true}};
  // Inside this loop t is the row and hides the fixture's t().
  for (const Typed& t : typed) {
    auto* edit = qobject_cast<QLineEdit*>(t.field->editor());
    ASSERT_TRUE(edit);
    edit->setText(t.text);
    EXPECT_EQ(save->isEnabled(), t.saves) << t.field->objectName().toStdString() << " '" << t.text.toStdString() << "'";
  }

  ContactsController page;
  taskResult(page.load());
  const qsizetype before = page.ownContacts().size();
  // This calls the controller directly, without the sheet, so the blank check must exist there too
  // and not only in the Save button.
  taskResult(page.add(ContactFields{" ", "", "  "}));
  EXPECT_EQ(page.ownContacts().size(), before);
  // The list load goes to the same path with GET, so the check is on the method and not on the
  // number of requests.
  for (const RecordedRequest& r : backend.requestsTo("/contacts")) EXPECT_NE(r.method, "POST") << "an empty contact was sent";
}
