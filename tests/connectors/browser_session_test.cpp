// The browser sign-in waits for the app's return link: the link service
// hands such a link over only while a sign-in waits, only for its own host
// and path, and only once; Cancel and the ten-minute limit end the wait as
// cancelled; the browser is asked once, and only for a secure address.

#include "connectors_world.h"

#include "support/recording_url_launcher.h"

#include "features/settings/data/connectors_api.h"
#include "features/settings/presentation/widgets/browser_sign_in_wait.h"
#include "platform/url_launcher.h"
#include "shell/links/app_link_service.h"

#include <QLabel>

namespace {

// Starts browser sign-ins through ConnectorOAuthLauncher::authorize with a launcher that records
// addresses instead of opening them, then ends the wait by a return link, a cancel, the clock or a
// newer sign-in. start() hands back a Run whose result stays empty while the sign-in waits, and
// link() feeds an address through AppLinkService. Both settle before they return, so a test can
// check the result straight after. The session is one shared instance, so a second start() ends
// the first wait.
class BrowserSessionTest : public ConnectorsWorld {
protected:
  void SetUp() override {
    ConnectorsWorld::SetUp();
    // The unique_ptr handed to setInstance owns the launcher and the fixture keeps a plain pointer
    // for reading. That pointer must not be used once a test installs another launcher.
    launcher = new RecordingUrlLauncher;
    UrlLauncher::setInstance(std::unique_ptr<UrlLauncher>(launcher));
  }
  struct Run {
    std::optional<ConnectorAuthResult> result;
  };
  // The Run is shared between the test and the task, so a task that ends after the test has let go
  // of it still writes to a live object.
  std::shared_ptr<Run> start(const QString& url = QStringLiteral("https://id.example/auth?state=s1")) {
    auto run = std::make_shared<Run>();
    // The lambda captures nothing and takes its values as parameters. A coroutine copies its
    // parameters into its own frame, while captures would live in the temporary lambda and be gone
    // after the first suspension.
    fireAndForget(
        [](std::shared_ptr<Run> out, QString address) -> QCoro::Task<> {
          out->result = co_await ConnectorOAuthLauncher::authorize(address);
        }(run, url),
        "test.authorize");
    settle();
    return run;
  }
  void link(const QString& text) {
    (void)runTask(AppLinkService::instance().handleUri(QUrl(text)));
    settle();
  }
  RecordingUrlLauncher* launcher = nullptr;
};

TEST_F(BrowserSessionTest, OnlyTheWaitingSignInGetsItsReturnAndOnlyOnce) {
  // Nothing waits: the link does nothing, and is not kept for later.
  link("halvix://connectors-callback?status=linked");
  EXPECT_FALSE(OAuthBrowserSession::instance().isPending());

  auto run = start();
  ASSERT_EQ(launcher->opened.size(), 1);
  EXPECT_EQ(launcher->opened.first(), QUrl("https://id.example/auth?state=s1"));
  EXPECT_TRUE(OAuthBrowserSession::instance().isPending());
  EXPECT_FALSE(run->result);
  // Each address is wrong in one part: the host, the path, then the scheme. All carry
  // status=linked, so looking at the query alone would end the wait wrongly.
  for (const char* other : {"halvix://other-host?status=linked", "halvix://connectors-callback/more?status=linked",
                            "elsewhere://connectors-callback?status=linked"}) {
    SCOPED_TRACE(other);
    link(other);
    EXPECT_FALSE(run->result) << "not its return";
  }
  link("halvix://connectors-callback?status=linked");
  ASSERT_TRUE(run->result);
  EXPECT_EQ(run->result->status, ConnectorAuthStatus::linked);
  EXPECT_FALSE(OAuthBrowserSession::instance().isPending());
  // This asks the session itself, without the link service in between.
  EXPECT_FALSE(OAuthBrowserSession::instance().deliverCallback(QUrl("halvix://connectors-callback?status=linked")))
      << "a second return finds nothing waiting";
  EXPECT_EQ(launcher->opened.size(), 1) << "the browser was asked once";
}

TEST_F(BrowserSessionTest, CancelTheTimeLimitAndANewerSignInEndTheWaitAsCancelled) {
  auto cancelled = start();
  OAuthBrowserSession::instance().cancel();
  settle();
  ASSERT_TRUE(cancelled->result);
  EXPECT_EQ(cancelled->result->status, ConnectorAuthStatus::cancelled);

  auto timed = start();
  // The wait is checked one second before the limit; the further 1.5 seconds then carry the clock
  // half a second past it.
  clock.advance(OAuthBrowserSession::timeout - Millis(1000));
  settle();
  EXPECT_FALSE(timed->result) << "still waiting just before ten minutes";
  clock.advance(Millis(1500));
  settle();
  ASSERT_TRUE(timed->result);
  EXPECT_EQ(timed->result->status, ConnectorAuthStatus::cancelled);

  auto first = start();
  // Nothing cancels the first sign-in by hand: starting the second is enough, and the link that
  // follows goes to the second.
  auto second = start();
  ASSERT_TRUE(first->result);
  EXPECT_EQ(first->result->status, ConnectorAuthStatus::cancelled);
  link("halvix://connectors-callback?status=denied");
  ASSERT_TRUE(second->result);
  EXPECT_EQ(second->result->status, ConnectorAuthStatus::failed);
  EXPECT_EQ(second->result->detail, QString("denied"));
  // The four waits ended by cancel, time limit, replacement and return, so this covers the
  // clean-up of each way out.
  EXPECT_EQ(clock.pendingCount(), 0) << "no time limit is left running";
}

TEST_F(BrowserSessionTest, TheWaitingDialogsCancelEndsTheSignIn) {
  // The dialog is installed before start(), since the panel is expected as soon as the sign-in
  // waits.
  OAuthBrowserSession::instance().setWaitingUi(std::make_unique<BrowserSignInWait>());
  auto run = start();
  ASSERT_TRUE(panel());
  auto* text = visible<QLabel>(panel(), "browser-sign-in-wait-text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "Waiting for sign-in in your browser…");
  click(visible(panel(), "browser-sign-in-wait-cancel"));
  settle();
  ASSERT_TRUE(run->result);
  EXPECT_EQ(run->result->status, ConnectorAuthStatus::cancelled);
  EXPECT_FALSE(panel()) << "the dialog closed";

  // The same installed dialog serves a second sign-in after it was closed by Cancel.
  auto linked = start();
  ASSERT_TRUE(panel());
  link("halvix://connectors-callback?status=linked");
  ASSERT_TRUE(linked->result);
  EXPECT_FALSE(panel()) << "the return closes the dialog too";
}

TEST_F(BrowserSessionTest, OnlyASecureAddressGoesToTheBrowser) {
  // The last address has the right scheme but an empty host: after three slashes, nohost is the
  // path.
  for (const char* address : {"http://id.example/auth", "file:///etc/passwd", "javascript:alert(1)", "https:///nohost"}) {
    SCOPED_TRACE(address);
    auto run = start(QString::fromLatin1(address));
    ASSERT_TRUE(run->result);
    EXPECT_EQ(run->result->status, ConnectorAuthStatus::failed);
    EXPECT_EQ(run->result->detail, QString("session_error"));
  }
  // Read before the next line replaces the launcher this pointer belongs to.
  EXPECT_TRUE(launcher->opened.isEmpty());
  UrlLauncher::setInstance(std::make_unique<RecordingUrlLauncher>(false));
  // The default address is acceptable, so this failure comes from the launcher's false answer, and
  // the wait must be cleared then as well.
  auto refused = start();
  ASSERT_TRUE(refused->result);
  EXPECT_EQ(refused->result->detail, QString("session_error")) << "no browser could open it";
  EXPECT_FALSE(OAuthBrowserSession::instance().isPending());
}

}  // namespace
