// The link classifier and the open-path whitelist as tables: every host of
// the scheme, the product's web hosts, the dynamic paths, encoded and
// malformed links.

#include "support/test_world.h"

#include "shell/links/app_link_service.h"
#include "core/shared/services/deep_link_parser.h"

#include <QUrl>

#include <vector>

namespace {

class DeepLinkTest : public TestWorld {};

// Turns the kind into the word used in the table, so a mismatch prints readable names. The switch
// has no default, which lets the compiler warn when a new kind is not handled; the final return
// serves values outside the enum.
const char* kindName(DeepLinkKind kind) {
  switch (kind) {
    case DeepLinkKind::verify: return "verify";
    case DeepLinkKind::qrLogin: return "qrLogin";
    case DeepLinkKind::open: return "open";
    case DeepLinkKind::unknown: return "unknown";
  }
  return "?";
}

TEST_F(DeepLinkTest, ParserClassifiesEveryShape) {
  struct Case {
    const char* link;
    const char* kind;
    QVariantMap params;
    // Defaults to false so that rows can leave it out; only the row with the other product's
    // scheme sets it.
    bool otherProduct = false;
  };
  // Parameters are compared as whole maps, so keys that must be dropped are tested too: "other"
  // and "code2" vanish from the verify link. Both uid=u1 and user_id=u2 lead to userId, and u2 is
  // kept, while an empty userid adds no key. A sid of "%20abc%20" is decoded and trimmed to "abc";
  // an empty one makes the link unknown.
  const std::vector<Case> cases = {
      {"halvix://qr-login?sid=%20abc%20", "qrLogin", {{"sid", "abc"}}},
      {"HALVIX://QR-LOGIN?sid=abc", "qrLogin", {{"sid", "abc"}}},
      {"halvix:///qr-login?sid=s1", "qrLogin", {{"sid", "s1"}}},
      {"halvix://qr-login?sid=", "unknown", {}},
      {"halvix://qr-login", "unknown", {}},
      {"halvix://verify?Token=t&code=123&uid=u1&user_id=u2&email=a%40b.c&other=x&code2=9", "verify",
       {{"token", "t"}, {"code", "123"}, {"userId", "u2"}, {"email", "a@b.c"}}},
      {"halvix:///verify?code=1&userid=", "verify", {{"code", "1"}}},
      {"halvix://open?path=/dashboard/devices", "open", {{"path", "/dashboard/devices"}}},
      {"halvix://open", "open", {{"path", "/"}}},
      {"halvix://open?path=", "open", {{"path", "/"}}},
      {"halvix://somewhere/else", "unknown", {}},
      {"halvix://auth?code=c&state=s", "unknown", {}},
      {"orvane://open?path=/dashboard", "unknown", {}, true},
      {"https://halvix.com/dashboard/devices?tab=2#top", "open", {{"path", "/dashboard/devices"}}},
      {"https://WWW.HALVIX.COM/", "open", {{"path", "/"}}},
      {"https://staging.halvix.com", "open", {{"path", "/"}}},
      {"https://halvix.com/verify?code=5", "verify", {{"code", "5"}}},
      {"https://halvix.com/qr-login?sid=q1", "qrLogin", {{"sid", "q1"}}},
      {"https://app.halvix.com/qr-login?sid=q2", "qrLogin", {{"sid", "q2"}}},
      {"https://app.halvix.com/dashboard", "unknown", {}},
      {"https://evil.example/qr-login?sid=q3", "unknown", {}},
      {"http://halvix.com/dashboard", "unknown", {}},
      {"mailto:someone@halvix.com", "unknown", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const DeepLinkTarget t = DeepLinkParser::parse(QUrl(QString::fromLatin1(c.link)));
    EXPECT_STREQ(kindName(t.kind), c.kind);
    EXPECT_EQ(t.params, c.params);
    EXPECT_EQ(t.otherProductScheme, c.otherProduct);
    // Only verify and QR links have a route of their own. An open link carries its target in the
    // path parameter, so an absent route is expected there, read as an empty string.
    const char* route = t.kind == DeepLinkKind::verify ? "/verify" : t.kind == DeepLinkKind::qrLogin ? "/qr-login" : "";
    EXPECT_EQ(t.route.value_or(""), route);
  }
}

TEST_F(DeepLinkTest, OwnWebHostsComeFromTheSettings) {
  EXPECT_TRUE(DeepLinkParser::isOwnWebHost("Halvix.com"));
  EXPECT_FALSE(DeepLinkParser::isOwnWebHost("app.halvix.com")) << "the web app's host only counts for QR links";
  // The current overrides are copied and extended, so setting them back keeps the other entries.
  QJsonObject overrides = BuildSettings::instance().overrides();
  overrides.insert("webSiteHosts", "example.org, www.example.org");
  BuildSettings::instance().setOverrides(overrides);
  // This host follows a space in the list, so entries must be trimmed before they are compared.
  EXPECT_TRUE(DeepLinkParser::isOwnWebHost("www.example.org"));
  // The configured list replaces the earlier hosts instead of adding to them.
  EXPECT_FALSE(DeepLinkParser::isOwnWebHost("halvix.com"));
}

TEST_F(DeepLinkTest, OpenPathsPassOnlyTheWhitelistAndTheDynamicRoutes) {
  struct Case {
    const char* raw;
    // An empty optional means that the path is refused, which differs from falling back to the
    // dashboard as an empty path does.
    std::optional<QString> route;
  };
  // Decoding happens once and before the query is cut: "/dashboard%3Fx%3D1" becomes
  // "/dashboard?x=1" and then "/dashboard". So "a%252Fb" ends as the single segment "a%2Fb" and
  // passes, while "a%2Fb" becomes "a/b", one segment too many. One trailing slash is dropped, two
  // are refused. "%C3%28" is refused because its bytes are not valid UTF-8.
  const std::vector<Case> cases = {
      {"", "/dashboard"},
      {"  /  ", "/dashboard"},
      {"dashboard/devices", "/dashboard/devices"},
      {"%2Fdashboard%2Fwallet%2F", "/dashboard/wallet"},
      {"/dashboard%3Fx%3D1", "/dashboard"},
      {"/dashboard/settings#section", "/dashboard/settings"},
      {"/dashboard/settings//", std::nullopt},
      {"/terms", "/terms"},
      {"/ai/calls/settings", "/ai/calls/settings"},
      {"/dashboard/wallet/usd", "/dashboard/wallet/usd"},
      {"/dashboard/wallet/usdt", std::nullopt},
      {"/dashboard/wallet/u5d", std::nullopt},
      {"/dashboard/camera/cam_1.front-2", "/dashboard/camera/cam_1.front-2"},
      {"/dashboard/camera/a%252Fb", "/dashboard/camera/a%2Fb"},
      {"/dashboard/camera/a%2Fb", std::nullopt},
      {"/dashboard/invite/tok-1", "/dashboard/invite/tok-1"},
      {"/dashboard/products/p1", "/dashboard/products/p1"},
      {"/Dashboard/camera/x", std::nullopt},
      {"/dashboard/logout", std::nullopt},
      {"/dashboard/../dashboard/logout", std::nullopt},
      {"https://evil.example/dashboard", std::nullopt},
      {"/dashboard/%zz", std::nullopt},
      {"/dashboard/%", std::nullopt},
      {"/dashboard/%C3%28", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(AppLinkService::resolveDeepLinkPath(QString::fromLatin1(c.raw)), c.route);
  }
  for (const char* root : {"/dashboard", "/dashboard/devices", "/dashboard/cameras", "/dashboard/messages", "/dashboard/ai",
                           "/dashboard/configuration"})
    EXPECT_TRUE(AppLinkService::isTabRootRoute(root)) << root;
  // The wallet is a permitted path in the table above but no tab root, so the two checks must stay
  // separate.
  EXPECT_FALSE(AppLinkService::isTabRootRoute("/dashboard/wallet"));
}

}  // namespace
