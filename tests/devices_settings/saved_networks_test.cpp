// The saved Wi-Fi networks page on the fake secure store: adding, editing in
// place, the SSID cleaned, revealing per network across reloads, removing,
// a store that fails or is locked saying so instead of the success text,
// and the password kept out of every message and log.

#include "support/test_world.h"

#include "core/observability/crash_reporter.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/shared/services/saved_networks_service.h"
#include "features/settings/presentation/controller/saved_networks_controller.h"
#include "features/settings/presentation/screens/saved_networks_screen.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <memory>

namespace {

using Op = FakeSecureStore::Op;

// Drives the saved networks controller and screen against a fake secure store, with ports that
// play the user's part. A test queues the editor's answers in entries, sets the reply to the
// remove question, calls the controller and then reads the networks and messages. Store faults are
// set just before the call they should hit, so that loading and setup still succeed. Screen tests
// use the controller the screen makes for itself, and the controller member then stays empty.
class SavedNetworksTest : public TestWorld {
protected:
  // The screen and controller go first, while the fakes they use still exist. Events they leave
  // behind are handled before the base class takes its world down.
  void TearDown() override {
    screen.reset();
    controller.reset();
    QCoreApplication::processEvents();
    TestWorld::TearDown();
  }
  // The lambdas keep a pointer to this test, so whatever holds the ports must be destroyed before
  // it.
  SavedNetworksPorts ports() {
    SavedNetworksPorts p;
    // Notes which network was opened, or "<new>" for an add, and answers with the next queued
    // entry. An empty queue answers with nothing, as a cancelled editor would.
    p.edit = [this](std::optional<SavedNetwork> existing) -> QCoro::Task<std::optional<SavedNetworkEntry>> {
      edited.append(existing ? existing->ssid : QStringLiteral("<new>"));
      if (entries.empty()) co_return std::nullopt;
      // Copied before the pop, which destroys the front entry.
      SavedNetworkEntry e = entries.front();
      entries.pop_front();
      co_return e;
    };
    p.confirmRemove = [this](QString) -> QCoro::Task<bool> { co_return removeAnswer; };
    p.showMessage = [this](const QString& text) { messages.append(text); };
    return p;
  }
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns a reference.
  SavedNetworksController& make() {
    controller = std::make_unique<SavedNetworksController>(ports());
    EXPECT_TRUE(runTask(controller->load()));
    return *controller;
  }
  // Reads the controller member, so make() has to come first.
  QStringList names() const {
    QStringList out;
    for (const SavedNetwork& n : controller->networks()) out << n.ssid;
    return out;
  }

  std::unique_ptr<SavedNetworksController> controller;
  std::unique_ptr<SavedNetworksScreen> screen;
  std::deque<SavedNetworkEntry> entries;
  QStringList edited;
  // The answer to the remove question; true unless a test refuses.
  bool removeAnswer = true;
};

TEST_F(SavedNetworksTest, AddEditAndRemoveKeepPlaceAndDates) {
  SavedNetworksController& c = make();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // The first name has outer spaces and quotes to be cleaned off, while the space inside "Home
  // Net" stays. Cafe has an empty password.
  entries = {{R"(  "Home Net" )", "pw one"}, {"Cafe", ""}};
  taskResult(c.addOrEdit());
  clock.advance(Millis(60000));
  taskResult(c.addOrEdit());
  EXPECT_EQ(names(), (QStringList{"Cafe", "Home Net"})) << "quotes and spaces stripped, newest first";
  EXPECT_EQ(messages, (QStringList{t.text(tx::settingsSavedNetworksSaved), t.text(tx::settingsSavedNetworksSaved)}));
  // The clock is now a minute past this date, so an edit that stamped the network anew would show.
  const QDateTime homeAdded = c.networks()[1].addedAt;

  // When editing, the typed name is not used and the network keeps its own. The spaces around the
  // password must survive, unlike those around a name.
  entries = {{"ignored", " new pw "}};
  taskResult(c.addOrEdit(c.networks()[1]));
  EXPECT_EQ(names(), (QStringList{"Cafe", "Home Net"})) << "edited in place";
  EXPECT_EQ(c.networks()[1].password, " new pw ") << "the password is kept as typed";
  EXPECT_EQ(c.networks()[1].addedAt, homeAdded);
  EXPECT_EQ(messages.last(), t.text(tx::settingsSavedNetworksUpdated));

  // A name that is empty once cleaned: nothing saved, nothing said.
  entries = {{R"( "" )", "x"}};
  // Cleared so that the check below sees only what this call says.
  messages.clear();
  taskResult(c.addOrEdit());
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(names().size(), 2);

  taskResult(c.remove(c.networks()[0]));
  EXPECT_EQ(names(), QStringList{"Home Net"});
  EXPECT_EQ(messages.last(), t.text(tx::settingsSavedNetworksRemoved, QStringLiteral("Cafe")));
  // A refused question must leave the network where it is.
  removeAnswer = false;
  taskResult(c.remove(c.networks()[0]));
  EXPECT_EQ(names(), QStringList{"Home Net"});
}

TEST_F(SavedNetworksTest, RevealingOneNetworkLeavesTheOthersMaskedAcrossReloads) {
  // Both are stored before make(), so its first load finds them. Home is saved later and takes
  // index 0, Open index 1.
  ASSERT_TRUE(runTask(SavedNetworksService::save("Open", "")));
  ASSERT_TRUE(runTask(SavedNetworksService::save("Home", "secret-pw")));
  SavedNetworksController& c = make();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString bullets = QString::fromUtf8(SavedNetworksController::bullets);
  EXPECT_EQ(bullets.size(), 8);
  // The mask is always eight bullets, even for the network without a password, so it gives away
  // neither the length nor that there is none.
  for (const SavedNetwork& n : c.networks()) EXPECT_EQ(c.passwordLine(n), bullets) << n.ssid.toStdString();
  // The reveal is remembered by name: the load on the next line rebuilds the list, and Open must
  // still be shown afterwards.
  c.toggleReveal("Open");
  taskResult(c.load());
  // A revealed network without a password shows a text saying so instead of an empty line.
  EXPECT_EQ(c.passwordLine(c.networks()[1]), t.text(tx::settingsSavedNetworksOpenNetwork));
  EXPECT_EQ(c.passwordLine(c.networks()[0]), bullets);
  c.toggleReveal("Home");
  EXPECT_EQ(c.passwordLine(c.networks()[0]), "secret-pw");
  c.toggleReveal("Home");
  EXPECT_EQ(c.passwordLine(c.networks()[0]), bullets);
}

TEST_F(SavedNetworksTest, AStoreThatDoesNotTakeTheChangeSaysSo) {
  SavedNetworksController& c = make();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // Only writes fail, so the reload after the failed save can still read the store.
  store->failOn(Op::write);
  entries = {{"Home", "pw"}};
  taskResult(c.addOrEdit());
  EXPECT_EQ(messages, QStringList{SavedNetworksController::saveFailed});
  EXPECT_FALSE(messages.contains(t.text(tx::settingsSavedNetworksSaved)));
  EXPECT_TRUE(c.networks().isEmpty()) << "reloaded: the unchanged list";

  // The fault is lifted because the network to be removed must first really be stored.
  store->clearFaults();
  ASSERT_TRUE(runTask(SavedNetworksService::save("Home", "pw")));
  taskResult(c.load());
  store->failOn(Op::write);
  messages.clear();
  // Removing fails on the same write fault as saving, so it too changes the stored data through a
  // write.
  taskResult(c.remove(c.networks()[0]));
  EXPECT_EQ(messages, QStringList{SavedNetworksController::removeFailed});
  EXPECT_EQ(names(), QStringList{"Home"});
}

TEST_F(SavedNetworksTest, ALockedKeyringTimesOutIntoTheFailureText) {
  SavedNetworksController& c = make();
  // The keyring asks the user and nobody answers: the call fails with its time-out.
  store->inject(Op::write, {Millis(5000), FakeSecureStore::Outcome::fail, SecureStoreException::Kind::timeout});
  entries = {{"Home", "pw"}};
  // The failure comes only after five seconds of test time. The call is therefore started without
  // waiting, and driveUntil moves the clock until it has ended.
  bool done = false;
  // Captures nothing, as the closure does not live as long as the suspended coroutine; both
  // references are to locals that do.
  [](SavedNetworksController& ctl, bool& finished) -> QCoro::Task<> {
    co_await ctl.addOrEdit();
    finished = true;
  }(c, done);
  ASSERT_TRUE(driveUntil(clock, [&] { return done; }, kDriveLimitMs, Millis(50)));
  // A time-out ends in the same text as any other failed save.
  EXPECT_EQ(messages, QStringList{SavedNetworksController::saveFailed});
}

TEST_F(SavedNetworksTest, ThePasswordReachesNoMessageBreadcrumbOrReport) {
  // The log service is started before the first password is used, so that its buffer covers the
  // whole run.
  runTask(DiagnosticLogService::instance().init());
  SavedNetworksController& c = make();
  // Both passwords contain "hunter", so one search at the end covers the successful save and the
  // failing edit.
  entries = {{"Home", "hunter2-wifi"}};
  taskResult(c.addOrEdit());
  c.toggleReveal("Home");
  store->failOn(Op::write);
  entries = {{"Home", "hunter3-wifi"}};
  taskResult(c.addOrEdit(c.networks()[0]));
  QString everything = messages.join('\n');
  // Breadcrumb data is searched as well as the message, since a value could be attached there
  // without appearing in the text.
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs())
    everything += b.message + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(b.data)).toJson());
  for (const CrashEvent& e : crashes->events) everything += QString::fromUtf8(QJsonDocument(e.toJson()).toJson());
  // Flushed first so that entries still held in memory are in the file when it is read.
  runTask(DiagnosticLogService::instance().flush());
  QFile buffer(DiagnosticLogService::instance().bufferFilePath());
  if (buffer.open(QIODevice::ReadOnly)) everything += QString::fromUtf8(buffer.readAll());
  EXPECT_FALSE(everything.contains("hunter")) << everything.toStdString();
}

TEST_F(SavedNetworksTest, TheEditorShowsANewPasswordAndMasksASavedOne) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  QWidget context;
  // The editor writes into this shared entry as the user types, so the answer can be read without
  // closing a dialog.
  auto answer = std::make_shared<SavedNetworkEntry>();
  std::unique_ptr<QWidget> adding(SavedNetworksScreen::buildEditor(std::nullopt, answer, &context));
  auto* password = adding->findChild<HalvixTextField*>("saved-network-password");
  ASSERT_TRUE(password);
  auto* edit = qobject_cast<QLineEdit*>(password->editor());
  ASSERT_TRUE(edit);
  // A new password starts out readable, so the eye first offers to hide it; one click turns both
  // the echo mode and the tooltip round.
  EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
  auto* eye = adding->findChild<QToolButton*>("saved-network-eye");
  EXPECT_EQ(eye->toolTip(), t.text(tx::commonHidePassword));
  QTest::keyClicks(edit, "typed");
  EXPECT_EQ(answer->password, "typed");
  eye->click();
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(eye->toolTip(), t.text(tx::commonShowPassword));

  // A saved network starts masked, the opposite of a new one.
  SavedNetwork saved{"Home", "pw", clock.nowUtc(), std::nullopt};
  std::unique_ptr<QWidget> editing(SavedNetworksScreen::buildEditor(saved, answer, &context));
  auto* ssid = editing->findChild<HalvixTextField*>("saved-network-ssid");
  EXPECT_FALSE(ssid->isEnabled()) << "the name of a saved network stays";
  auto* field = editing->findChild<HalvixTextField*>("saved-network-password");
  auto* masked = qobject_cast<QLineEdit*>(field->editor());
  EXPECT_EQ(masked->echoMode(), QLineEdit::Password);
  // The field gives the real password while its inner line edit holds two bullets for two
  // characters. Echo mode alone would not show this, since QLineEdit::text() returns the real
  // contents even in password mode.
  EXPECT_EQ(field->text(), "pw");
  EXPECT_EQ(masked->text(), QString(2, QChar(0x2022))) << "the edit itself holds masks only";
}

TEST_F(SavedNetworksTest, ThePageShowsTheEmptyStateThenTilesWithBullets) {
  // The screen builds its own controller from these ports, so the test reaches it through
  // screen->controller().
  screen = std::make_unique<SavedNetworksScreen>(ports());
  screen->resize(600, 800);
  screen->show();
  // The empty state has to be seen before anything is stored; it also shows that the first load is
  // over.
  ASSERT_TRUE(driveUntil(clock, [&] { return screen->findChild<QWidget*>("saved-networks-empty") != nullptr; }));
  // Saved through the service, behind the page's back, so an explicit load is needed for the tile
  // to appear.
  ASSERT_TRUE(runTask(SavedNetworksService::save("Home", "pw")));
  taskResult(screen->controller()->load());
  auto* secret = screen->findChild<QLabel*>("saved-network-secret");
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->text(), QString::fromUtf8(SavedNetworksController::bullets));
  screen->findChild<QToolButton*>("saved-network-reveal")->click();
  // Looked up again by name, because the label found earlier may belong to a tile that was rebuilt
  // by the click.
  EXPECT_EQ(screen->findChild<QLabel*>("saved-network-secret")->text(), "pw");
}

}  // namespace
