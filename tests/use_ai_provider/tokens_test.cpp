// The hub's device tokens: the list, a new token shown once and copied, a
// creation without a token, a revocation after the question, the expiry in
// local time, and the token kept out of reports, breadcrumbs and the log.

#include "use_ai_world.h"

#include "core/observability/crash_reporter.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "features/settings/presentation/widgets/hub_device_token_box.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

#include <ctime>

namespace {

// The value is long and unusual on purpose: expectTokenNowhere searches raw bytes for it, so it
// must not turn up in a log or a settings file by chance.
constexpr const char* kToken = "hubtok-7f3a9c2e5b81d4";
// Listing, creating and revoking share this one path and differ by method alone. The h-1 in it has
// to match the deviceId that openBox gives the hub, or the box asks for a path that has no answer
// here.
const QString kPath = QStringLiteral("/AiProvider/hosts/h-1/device-token");

// Builds one entry of the token list. An empty expires leaves the expiresAt key out altogether
// instead of sending an empty string. The pointer is read at its first character, so it must not
// be null.
QJsonObject tokenRow(const char* session, const char* id, const char* name, const char* expires) {
  QJsonObject o{{"sessionId", session}, {"deviceId", id}, {"deviceName", name}};
  if (*expires) o.insert("expiresAt", expires);
  return o;
}

class TokensTest : public UseAiWorld {
protected:
  void SetUp() override {
    // The base comes first because it signs in and sets up the backend that the three routes below
    // are added to. The defaults are an empty list, a creation that yields kToken and a revocation
    // that succeeds; tests replace them one by one.
    UseAiWorld::SetUp();
    listing(QJsonArray{});
    backend.on("POST", kPath, ok(QJsonObject{{"deviceToken", kToken}}));
    backend.on("DELETE", kPath, ok());
  }
  // Registers the list answer again for the same method and path. The tests rely on the newest
  // answer being the one served, so a list can change between two reads.
  void listing(const QJsonArray& tokens) { backend.on("GET", kPath, ok(QJsonObject{{"tokens", tokens}})); }
  // Call listing() before this when the first load should find tokens, since the box reads the
  // list as soon as it has its hub. A failed ASSERT in here returns from the helper and not from
  // the calling test.
  void openBox() {
    box = std::make_unique<HubDeviceTokenBox>();
    box->resize(460, 900);
    box->show();
    AiHost hub;
    hub.deviceId = "h-1";
    hub.name = "Office-Hub-PC";
    box->setHubHost(hub);
    // Not loading is also the state of a box that has not asked yet, so the wait also needs one
    // recorded request before the list counts as read.
    ASSERT_TRUE(drive([&] { return !box->isLoading() && backend.requestsTo(kPath).size() >= 1; }));
    settle();
  }
  // A label that is missing gives an empty string, so a comparison with expected text fails
  // normally instead of crashing on a null pointer.
  QString label(const QString& name) const {
    auto* l = find<QLabel>(box.get(), name);
    return l ? l->text() : QString();
  }
  // Searches the places where a secret could be left behind: crash events, breadcrumbs, the
  // diagnostic log and the preferences file. It is called while the token is on screen, after it
  // is copied and after it is revoked, since each of those steps could write something.
  void expectTokenNowhere() {
    for (const CrashEvent& e : crashes->events)
      EXPECT_FALSE(QJsonDocument(e.toJson()).toJson().contains(kToken));
    for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs()) {
      EXPECT_FALSE(b.message.contains(kToken)) << b.message.toStdString();
      // The data map is turned into JSON first, so a token nested under any key is found and not
      // just one in the message.
      EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(b.data)).toJson().contains(kToken));
    }
    QFile log(DiagnosticLogService::instance().bufferFilePath());
    // A log that cannot be opened, for instance because nothing has been written yet, is passed
    // over without failing the test.
    if (log.open(QIODevice::ReadOnly)) {
      EXPECT_FALSE(log.readAll().contains(kToken));
    }
    QFile prefs(prefsPath());
    if (prefs.open(QIODevice::ReadOnly)) {
      EXPECT_FALSE(prefs.readAll().contains(kToken));
    }
  }
  std::unique_ptr<HubDeviceTokenBox> box;
};

TEST_F(TokensTest, ANewTokenIsShownOnceCopiedAndDroppedAndNeverRecorded) {
  openBox();
  EXPECT_EQ(label("use-ai-hub-tokens-empty"), "No device token yet — this Hub is using your account.");
  // The list changes after the box has loaded its empty one. The single token expected after
  // mint() can therefore only come from a second read.
  listing(QJsonArray{tokenRow("s-1", "h-1", "Office-Hub-PC", "2026-03-01T10:00:00Z")});
  ASSERT_TRUE(runTask(box->mint(), Millis(10000)));
  expectTokenNowhere();
  ASSERT_TRUE(box->hasMinted());
  auto* value = find<QLineEdit>(box.get(), "use-ai-hub-token-value");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->text(), kToken);
  EXPECT_TRUE(value->isReadOnly());
  EXPECT_EQ(box->tokens().size(), 1) << "the list is read again";
  // Compares the whole body: one POST, carrying the hub's name and nothing else.
  EXPECT_EQ(bodiesTo(kPath, "POST"), QStringList{R"({"deviceName":"Office-Hub-PC"})"});
  EXPECT_TRUE(label("use-ai-hub-step-1").contains("HALVIX_HUB_DEVICE_TOKEN"));
  EXPECT_EQ(find(box.get(), "use-ai-hub-tokens-note") != nullptr, true);

  click(find(box.get(), "use-ai-hub-token-copy"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), kToken);
  EXPECT_EQ(snacks.lastText(), "Device token copied");
  expectTokenNowhere();

  // Closing ends the one time the token is visible: hasMinted() turns false and the copy button
  // goes, while the clipboard still has its copy until the clock moves on below.
  box->closeMinted();
  settle();
  EXPECT_FALSE(box->hasMinted());
  EXPECT_EQ(find(box.get(), "use-ai-hub-token-copy"), nullptr);
  // A minute on, the clipboard lets the token go.
  clock.advance(HubDeviceTokenBox::clipboardKeep);
  settle();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(TokensTest, ACreationWithoutATokenSaysItCouldNotBeCreated) {
  openBox();
  // The reply is a success with an empty token. This takes a different path from a failed request:
  // the box shows a fixed sentence here, and "Could not create token: " with a reason for the 500
  // further down.
  backend.on("POST", kPath, ok(QJsonObject{{"deviceToken", ""}}));
  ASSERT_TRUE(runTask(box->mint(), Millis(10000)));
  EXPECT_FALSE(box->hasMinted());
  EXPECT_EQ(box->error(), "The Hub token could not be created. Try again.");
  backend.on("POST", kPath, failure(500));
  ASSERT_TRUE(runTask(box->mint(), Millis(10000)));
  // error() is optional, so it is asserted before being dereferenced.
  ASSERT_TRUE(box->error());
  EXPECT_TRUE(box->error()->startsWith("Could not create token: ")) << box->error()->toStdString();
}

TEST_F(TokensTest, RevokeAsksFirstThenDropsTheMintedTokenAndReadsTheListAgain) {
  // The row has neither a name nor an expiry, so the question has to fall back on the device id,
  // h-1.
  listing(QJsonArray{tokenRow("s-1", "h-1", "", "")});
  openBox();
  ASSERT_TRUE(runTask(box->mint(), Millis(10000)));
  ASSERT_TRUE(box->hasMinted());
  QStringList asked;
  bool answer = false;
  // The callback holds asked and answer by reference. Changing answer later therefore switches the
  // same callback from declining to agreeing, without installing another.
  box->setConfirm([&](QString name) -> QCoro::Task<bool> {
    asked << name;
    co_return answer;
  });
  // Taken as a copy, because revoking reads the list again and may replace the entry that a
  // reference would point to.
  const HubDeviceTokenInfo token = box->tokens().first();
  ASSERT_TRUE(runTask(box->revoke(token), Millis(10000)));
  EXPECT_TRUE(bodiesTo(kPath, "DELETE").isEmpty()) << "declined";
  EXPECT_TRUE(box->hasMinted());
  answer = true;
  // The empty list is in place before the agreed revocation, so the box finds no tokens when it
  // reads again afterwards.
  listing(QJsonArray{});
  ASSERT_TRUE(runTask(box->revoke(token), Millis(10000)));
  // A token without a device name is named by its device id.
  EXPECT_EQ(asked, (QStringList{"h-1", "h-1"}));
  // Two questions but one DELETE: the declined round sent nothing.
  EXPECT_EQ(bodiesTo(kPath, "DELETE").size(), 1);
  EXPECT_FALSE(box->hasMinted());
  EXPECT_TRUE(box->tokens().isEmpty());
  EXPECT_EQ(snacks.lastText(), "Hub token revoked");
  expectTokenNowhere();

  // Now the server refuses. The answer is still yes, so the request goes out and the error comes
  // from the reply and not from the question.
  backend.on("DELETE", kPath, failure(500));
  listing(QJsonArray{tokenRow("s-2", "h-1", "Hub", "")});
  ASSERT_TRUE(runTask(box->refreshTokens(), Millis(10000)));
  ASSERT_TRUE(runTask(box->revoke(box->tokens().first()), Millis(10000)));
  ASSERT_TRUE(box->error());
  EXPECT_TRUE(box->error()->startsWith("Revoke failed: "));
  // The id of the token being revoked is cleared on failure too, so its row does not stay marked
  // as in progress.
  EXPECT_FALSE(box->revokingId());
}

TEST_F(TokensTest, TheExpiryIsTheLocalCalendarDate) {
  // Kept so that the process-wide zone can be put back. A variable that was not set comes back as
  // a null array, which differs from one set to an empty value.
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "Asia/Tehran");
  // The C library keeps its own idea of the zone, so it must be told to read TZ again after each
  // change.
  tzset();
  // Tehran is 3 hours 30 minutes ahead of UTC, so 21:00 on the 9th falls on the next day there. A
  // box that printed the UTC date would show 2026-01-09 and fail.
  listing(QJsonArray{tokenRow("s-1", "h-1", "Hub", "2026-01-09T21:00:00Z"), tokenRow("s-2", "h-1", "Hub", "not a date")});
  openBox();
  QStringList expiries;
  for (QLabel* l : box->findChildren<QLabel*>("use-ai-hub-token-expires"))
    if (l->isVisibleTo(box.get())) expiries << l->text();
  // The zone is restored before the comparison, so a wrong date is reported with the process
  // already back in its own zone. A null value means unsetting the variable, not setting it empty.
  if (oldTz.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  tzset();
  // 00:30 on the 10th in Tehran; an unreadable expiry shows no line.
  EXPECT_EQ(expiries, QStringList{"expires 2026-01-10"});
}

TEST_F(TokensTest, AListThatFailsKeepsTheOldOneAndSaysWhy) {
  listing(QJsonArray{tokenRow("s-1", "h-1", "Hub", "")});
  openBox();
  ASSERT_EQ(box->tokens().size(), 1);
  // The first load has succeeded by now, so the box has a list to lose when this 503 arrives.
  backend.on("GET", kPath, failure(503));
  ASSERT_TRUE(runTask(box->refreshTokens(), Millis(10000)));
  EXPECT_EQ(box->tokens().size(), 1);
  ASSERT_TRUE(box->error());
  EXPECT_TRUE(box->error()->startsWith("Could not load tokens: "));
  // Without a hub the box shows only its no-hub text and keeps the list.
  box->setHubHost(std::nullopt);
  settle();
  EXPECT_NE(find(box.get(), "use-ai-hub-tokens-none"), nullptr);
  EXPECT_EQ(find(box.get(), "use-ai-hub-token-create"), nullptr);
}

}  // namespace
