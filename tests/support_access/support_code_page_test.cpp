// The member's support access code page: the code as it is shown and
// copied, the countdown on the app clock, the delivery sentences, deny with
// its dialog, a failed load, and an offline read that must never bring back
// an old code.

#include "support_access_world.h"

#include "features/support/presentation/screens/support_access_code_screen.h"

#include "core/design_system/widgets/halvix_button.h"

#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>

#include <memory>

namespace {

// Opens the real code page on a scripted backend and checks its labels, buttons and controller by
// object name. A test sets its routes first and then calls open(), which shows the page and drives
// the clock and event loop until the first load has ended. After that, tests move the clock for
// the countdown, press buttons and answer the held dialog, or call the controller's load() again.
// The page is owned by the fixture and replaced when open() is called again.
class SupportCodePageTest : public SupportAccessWorld {
protected:
  // Showing the page matters for later checks, because isVisible() is false for a child of a
  // hidden window. A load that doesn't end is reported as a failure here, but the page is still
  // returned.
  SupportAccessCodeScreen* open() {
    page = std::make_unique<SupportAccessCodeScreen>();
    page->resize(480, 900);
    page->show();
    EXPECT_TRUE(drive([this] { return !page->controller()->isLoading(); }));
    return page.get();
  }
  // A missing label gives a text that names it, so a comparison fails with a useful message and
  // not with a null pointer.
  QString text(const QString& name) const {
    auto* label = page->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
  }
  // Gives null when there is no such button, and the tests call through it directly, so a renamed
  // button crashes instead of failing a check.
  HalvixButton* button(const QString& name) const { return page->findChild<HalvixButton*>(name); }

  // Declared in the derived fixture, so it is destroyed before the panels and the presenter of the
  // base class.
  std::unique_ptr<SupportAccessCodeScreen> page;
};

// Only a length of exactly six is split, 3 + 3; five and seven characters stay as they are.
// Minutes are not padded but seconds are: 125 is 2 minutes and 5 seconds, "2:05". Negative values
// are held at "0:00".
TEST(SupportCodeFormat, GroupsOnlySixCharactersAndCountsDownInMinutes) {
  EXPECT_EQ(SupportAccessCodeController::groupedCode(QString("123456")), "123 456");
  EXPECT_EQ(SupportAccessCodeController::groupedCode(QString("1234567")), "1234567");
  EXPECT_EQ(SupportAccessCodeController::groupedCode(QString("12345")), "12345");
  EXPECT_EQ(SupportAccessCodeController::groupedCode(std::nullopt), "");
  const std::vector<std::pair<int, const char*>> times{{125, "2:05"}, {9, "0:09"}, {0, "0:00"}, {-4, "0:00"}, {600, "10:00"}};
  for (const auto& [seconds, shown] : times) EXPECT_EQ(SupportAccessCodeController::minutesSeconds(seconds), shown) << seconds;
}

TEST_F(SupportCodePageTest, ShowsTheFirstRequestAndCopiesTheCodeUngrouped) {
  // Two requests are pending, and the page must settle on the first, g1.
  pending(QJsonArray{request("g1", "123456", 125), request("g2", "654321", 300)});
  open();
  EXPECT_EQ(text("support-code-value"), "123 456");
  EXPECT_EQ(text("support-code-expiry"), "Expires in 2:05");
  EXPECT_EQ(text("support-code-requested-by"), "Requested by: agent@halvix.test");
  EXPECT_EQ(text("support-code-wants"), "Wants to: Look at your device list");
  EXPECT_EQ(page->controller()->grantId(), std::optional<QString>("g1"));

  // Cleared first, so that text left by an earlier test can't satisfy the check.
  QGuiApplication::clipboard()->clear();
  button("support-code-copy")->activate();
  // The space in "123 456" is for reading only; the copied code has none.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "123456");
  EXPECT_EQ(presenter.lastText(), "Code copied");
}

TEST_F(SupportCodePageTest, CountdownFollowsTheClockAndEndsExpired) {
  // The steps below use up all 11 seconds: 2 leave 9, 5 more leave 4, and the last 4 reach zero.
  pending(QJsonArray{request("g1", "1234567", 11)});
  open();
  EXPECT_EQ(text("support-code-value"), "1234567");
  clock.advance(Millis(2000));
  EXPECT_EQ(text("support-code-expiry"), "Expires in 0:09");
  // A loop that stalls for 5 s still shows the right time at its next tick.
  clock.advance(Millis(5000));
  EXPECT_EQ(page->controller()->secondsLeft(), 4);
  clock.advance(Millis(4000));
  EXPECT_EQ(text("support-code-expiry"), "Expired");
  // The countdown has to stop at the end and not run on below zero.
  EXPECT_FALSE(page->controller()->isCountingDown());
  // The code no longer opens anything: it is not shown, and there is nothing left to copy or deny.
  EXPECT_EQ(page->findChild<QLabel*>("support-code-value"), nullptr);
  // The code label is gone from the page altogether, while the buttons still exist and are merely
  // hidden. That is why one check looks for null and the others ask for visibility.
  EXPECT_FALSE(button("support-code-copy")->isVisible());
  EXPECT_FALSE(button("support-code-deny")->isVisible());
  EXPECT_FALSE(page->controller()->canDeny());
}

TEST_F(SupportCodePageTest, CodesSentElsewhereShowTheirSentence) {
  struct Case {
    const char* delivery;
    const char* sentence;
  };
  // An unknown delivery uses the e-mail sentence, so a new kind from the backend still gives the
  // member a readable text.
  const std::vector<Case> cases{
      {"sms", "Your one-time code was texted to you. Read it back only if you asked for help."},
      {"email", "Your one-time code was emailed to you. Read it back only if you asked for help."},
      {"carrier-pigeon", "Your one-time code was emailed to you. Read it back only if you asked for help."},
  };
  for (const Case& c : cases) {
    pending(QJsonArray{request("g1", QJsonValue(), 60, c.delivery)});
    open();
    EXPECT_EQ(text("support-code-delivery"), c.sentence) << c.delivery;
    // There is no code on the page to copy, so the button stays but is disabled.
    EXPECT_TRUE(button("support-code-copy")->isDisabled()) << c.delivery;
  }
}

TEST_F(SupportCodePageTest, WithoutGrantIdDenyIsDisabled) {
  QJsonObject r = request("g1", "123456", 60);
  // Denying needs the grant id to address the revoke call, while copying needs only the code. The
  // two buttons are therefore enabled independently.
  r.remove("grantId");
  pending(QJsonArray{r});
  open();
  EXPECT_TRUE(button("support-code-deny")->isDisabled());
  EXPECT_FALSE(button("support-code-copy")->isDisabled());
}

TEST_F(SupportCodePageTest, DenyAsksFirstAndClearsTheRequestOnSuccess) {
  pending(QJsonArray{request("g1", "123456", 60)});
  backend.on("POST", "/support/access/my-grants/g1/revoke", ok());
  open();

  button("support-code-deny")->activate();
  ASSERT_TRUE(dialogOpen());
  EXPECT_EQ(panels.title(), "Deny this request?");
  answer(false);
  // Gives a request sent by mistake time to reach the log; without it the check that nothing was
  // sent could pass too early.
  settle();
  EXPECT_TRUE(backend.requestsTo("/support/access/my-grants/g1/revoke").isEmpty());
  EXPECT_TRUE(page->controller()->hasRequest());

  // The second press also shows that a declined dialog leaves the button usable.
  button("support-code-deny")->activate();
  ASSERT_TRUE(dialogOpen());
  answer(true);
  ASSERT_TRUE(drive([this] { return !page->controller()->hasRequest(); }));
  // Counts over the whole test, so exactly one revoke went out for two presses.
  EXPECT_EQ(backend.requestsTo("/support/access/my-grants/g1/revoke").size(), 1);
  EXPECT_EQ(presenter.lastText(), "Request denied.");
  EXPECT_EQ(text("support-code-none-title"), "No pending support code");
  EXPECT_FALSE(page->controller()->isCountingDown());
}

TEST_F(SupportCodePageTest, FailedDenyKeepsTheRequest) {
  pending(QJsonArray{request("g1", "123456", 60)});
  // The backend's own message is what the member is shown when a denial fails.
  backend.on("POST", "/support/access/my-grants/g1/revoke", failure("Grant already used", 409));
  open();
  button("support-code-deny")->activate();
  ASSERT_TRUE(dialogOpen());
  answer(true);
  ASSERT_TRUE(drive([this] { return !presenter.shown.empty(); }));
  EXPECT_EQ(presenter.lastText(), "Grant already used");
  // Waited for separately from the message, since the message may appear before the denial has
  // fully ended and the button is enabled again.
  ASSERT_TRUE(drive([this] { return !page->controller()->isDenying(); }));
  // The request may still be open on the server, so the code and the deny button stay available
  // for another try.
  EXPECT_EQ(text("support-code-value"), "123 456");
  EXPECT_FALSE(button("support-code-deny")->isDisabled());
}

TEST_F(SupportCodePageTest, FailedLoadShowsItsTextAndRefreshTriesAgain) {
  backend.on("GET", "/support/access/my-pending-code", failure("Support is down"));
  open();
  EXPECT_EQ(text("support-code-failed-title"), "Couldn't load your code");
  EXPECT_EQ(text("support-code-failed-body"), "Support is down");

  // The answer succeeds, but its list is text. It must be shown as a failed load, because "No
  // pending support code" would be a false statement.
  backend.on("GET", "/support/access/my-pending-code", ok(QJsonObject{{"codes", "soon"}}));
  ASSERT_TRUE(runTask(page->controller()->load()));
  EXPECT_EQ(text("support-code-failed-title"), "Couldn't load your code");

  // An empty list is the genuine "nothing pending" answer, and it replaces the failure from the
  // loads before.
  pending(QJsonArray{});
  ASSERT_TRUE(runTask(page->controller()->load()));
  EXPECT_EQ(text("support-code-none-title"), "No pending support code");
}

TEST_F(SupportCodePageTest, OfflineNeverBringsBackAnOldCode) {
  pending(QJsonArray{request("g1", "918273", 600)});
  open();
  // The code has been on the page, so it had its chance to be stored before the backend goes
  // silent.
  EXPECT_EQ(text("support-code-value"), "918 273");

  // From now on no request is answered in time: each fails in transport.
  goSilent();
  // Started without waiting, because the load can end only when its deadline passes and outwait()
  // has to move the clock for that.
  fireAndForget(page->controller()->load(), "test.load");
  ASSERT_TRUE(outwait([this] { return !page->controller()->isLoading(); }));
  EXPECT_TRUE(page->controller()->failure().has_value());
  // The failed reload must also take down the code already shown, although its 600 seconds had not
  // been used up when loading began.
  EXPECT_EQ(page->findChild<QLabel*>("support-code-value"), nullptr);

  // Neither the preferences nor the offline copies beside them hold the code.
  QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  // Counts the files searched. Without the check at the end, an empty or wrong folder would pass
  // with nothing read.
  int read = 0;
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    ++read;
    // Searches the raw bytes, so the file format doesn't matter as long as the digits are stored
    // as plain text.
    EXPECT_FALSE(file.readAll().contains("918273")) << "the one-time code reached " << file.fileName().toStdString();
  }
  EXPECT_GT(read, 0);
}

}  // namespace
