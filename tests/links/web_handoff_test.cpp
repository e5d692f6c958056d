// Opening the web site signed in: the target path, the hand-off code and the
// plain address when no code can be had.

#include "links_test_support.h"

#include "features/auth/services/web_handoff.h"
#include "platform/url_launcher.h"
#include "support/recording_url_launcher.h"

#include <memory>
#include <vector>

namespace {

class WebHandoffTest : public LinkWorld {
protected:
  // The move hands the launcher over to UrlLauncher, and the raw pointer kept here lets a test
  // read what was opened. It may be used only until TearDown takes the instance away.
  void SetUp() override {
    LinkWorld::SetUp();
    auto l = std::make_unique<RecordingUrlLauncher>();
    launcher = l.get();
    UrlLauncher::setInstance(std::move(l));
  }
  void TearDown() override {
    UrlLauncher::setInstance(nullptr);
    LinkWorld::TearDown();
  }
  QString web() const { return backend.baseUrl().toString() + "/web"; }
  RecordingUrlLauncher* launcher = nullptr;
};

TEST_F(WebHandoffTest, TargetPaths) {
  struct Case {
    const char* path;
    std::optional<WebQuery> extra;
    const char* target;
  };
  // A bare path gains its leading slash, and several slashes become one. From a full address only
  // path and query stay, so a foreign host cannot become the target. Extra query items are
  // form-encoded (a space as +, & as %26) and go after an existing query but before the fragment,
  // as in /pay?...#done.
  const std::vector<Case> cases = {
      {"wallet/topup", std::nullopt, "/wallet/topup"},
      {"  https://evil.example/checkout?plan=pro#x ", std::nullopt, "/checkout?plan=pro"},
      {"///double", std::nullopt, "/double"},
      {"/checkout?plan=pro", WebQuery{{"ref", "a b"}}, "/checkout?plan=pro&ref=a+b"},
      {"/pay#done", WebQuery{{"k&y", "v=1"}, {"z", "2"}}, "/pay?k%26y=v%3D1&z=2#done"},
      {"/plain", WebQuery{}, "/plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(WebHandoff::targetPath(c.path, c.extra), c.target) << c.path;
}

TEST_F(WebHandoffTest, SignedOutOpensThePlainAddress) {
  EXPECT_TRUE(runTask(openWebAuthed("wallet/topup")).value_or(false));
  ASSERT_EQ(launcher->opened.size(), 1);
  EXPECT_EQ(launcher->opened[0].toString(), web() + "/wallet/topup");
  EXPECT_TRUE(backend.requestsTo("/Token/HandoffCode").isEmpty());
}

TEST_F(WebHandoffTest, ASignedInUserGoesThroughTheHandOffPage) {
  signIn();
  backend.enqueue("POST", "/Token/HandoffCode",
                  FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"value", "h c"}}}}));
  // The target is encoded twice. "a b" becomes a+b inside /checkout?plan=pro&ref=a+b, and when
  // that whole path becomes the redirect value its + turns into %2B, while the code "h c" is
  // encoded once, to h+c.
  EXPECT_TRUE(runTask(openWebAuthed("/checkout?plan=pro", WebQuery{{"ref", "a b"}})).value_or(false));
  ASSERT_EQ(launcher->opened.size(), 1);
  EXPECT_EQ(launcher->opened[0].toString(QUrl::FullyEncoded),
            web() + "/auth/handoff?code=h+c&redirect=%2Fcheckout%3Fplan%3Dpro%26ref%3Da%2Bb");
  const auto requests = backend.requestsTo("/Token/HandoffCode");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].json(), (QJsonObject{{"refreshToken", "refresh-1"}}));
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer access-1");

  // The first queued reply is used up by now, so this 401 answers the second call. The result is
  // still true, because the plain address was opened.
  backend.enqueue("POST", "/Token/HandoffCode", FakeReply::json(QJsonObject{{"success", false}}, 401));
  EXPECT_TRUE(runTask(openWebAuthed("/x")).value_or(false));
  EXPECT_EQ(launcher->opened.last().toString(), web() + "/x") << "no code: the plain address";
  EXPECT_TRUE(session().token) << "a refused code leaves the session alone";
}

}  // namespace
