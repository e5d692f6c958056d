// Route generation: which screen each name opens, with which settings and
// what the screen is given, and how the route enters.

#include "core/widgets/dashboard/dashboard_shell.h"
#include "shell/navigation/app_route_table.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Checks AppRouteTable as plain data, without a navigator and without building screens. Each
// GenerationCase holds a request, its name and arguments, beside the target expected back; the
// first test feeds the rows through resolve and compares screen, settings, input and transition.
// The second test uses named, the lookup that may answer nothing, to prove that pairs of names
// share a screen and that dashboard tabs are left out of that lookup.
struct GenerationCase {
  const char* label;
  QString name;
  QVariant arguments;
  QString screen;
  QString settingsName;
  QVariant settingsArguments;
  // Unset means the target must carry no input at all, which differs from an input holding an
  // empty text or an empty map.
  std::optional<QVariant> input;
  // Rows are filled by position, so a row that expects a fade has to spell out its input as well.
  // A row that stops earlier expects the instant transition.
  RouteTransition transition = RouteTransition::instant();
};

std::string show(const QVariant& v) {
  if (!v.isValid()) return "<none>";
  // Maps are handled before the text conversion, because a map has no text form and would print as
  // "". JSON also keeps the types inside apart: the number 123456 prints bare, the text "123456"
  // in quotes.
  if (v.typeId() == QMetaType::QVariantMap)
    return QJsonDocument(QJsonObject::fromVariantMap(v.toMap())).toJson(QJsonDocument::Compact).toStdString();
  return ("\"" + v.toString() + "\"").toStdString();
}

// Holds a real boolean. The row that passes the text "true" instead still expects the fade, so a
// loose conversion to bool in the route code would fail there.
const QVariantMap callRestore{{"callRestore", true}};
const RouteTransition fade = RouteTransition::fade();

TEST(RouteTable, NamesResolveToTheirScreens) {
  // An invalid variant, meaning no arguments. It is not equal to an empty text: the QR row without
  // an id expects "" in its settings, not this value.
  const QVariant none;
  const QString dash = QStringLiteral("/dashboard");
  // Several rows come in pairs that fix an order of matching. "/dashboard/wallet/eur" yields
  // WalletCurrencyScreen with "EUR", yet "/dashboard/wallet/detail" must reach its own screen and
  // not be read as a currency. Adding "?a=1" to the latter matches neither and lands on the
  // dashboard home. The fallback also drops what was passed: "/no/such/route" with {"a": 1}
  // expects "/dashboard" and no arguments.
  const std::vector<GenerationCase> cases = {
      {"splash is the first route", "/", none, "Splash", "/", none},
      {"a named route", "/login", QVariantMap{{"fromAddAccount", true}}, "LoginScreen", "/login",
       QVariantMap{{"fromAddAccount", true}}},
      {"plain camera page is not the tab", "/cameras", none, "CamerasScreen", "/cameras", none},
      // Tab routes fade, unless a call is being restored.
      {"tab", "/dashboard/messages", none, "DashboardShell", "/dashboard/messages", none, QVariant("/dashboard/messages"), fade},
      {"tab with call restore", "/dashboard/messages", callRestore, "DashboardShell", "/dashboard/messages", callRestore,
       QVariant("/dashboard/messages")},
      {"call restore must be the boolean true", "/dashboard/ai", QVariantMap{{"callRestore", "true"}}, "DashboardShell",
       "/dashboard/ai", QVariantMap{{"callRestore", "true"}}, QVariant("/dashboard/ai"), fade},
      {"tab with a query is no tab", "/dashboard/devices?x=1", none, "DashboardShell", dash, none, QVariant(dash), fade},
      // Identifiers in the path.
      {"wallet currency upper-cased", "/dashboard/wallet/eur", none, "WalletCurrencyScreen", "/dashboard/wallet/eur", "EUR"},
      {"wallet detail from the table", "/dashboard/wallet/detail", none, "WalletDetailScreen", "/dashboard/wallet/detail", none},
      {"wallet top-up from the table", "/dashboard/wallet/topup", none, "WalletTopupScreen", "/dashboard/wallet/topup", none},
      {"wallet detail with a query", "/dashboard/wallet/detail?a=1", none, "DashboardShell", dash, none, QVariant(dash), fade},
      {"wallet top-up with a query", "/dashboard/wallet/topup?a=1", none, "DashboardShell", dash, none, QVariant(dash), fade},
      {"camera", "/dashboard/camera/cam-9", none, "CameraViewerScreen", "/dashboard/camera/cam-9",
       QVariantMap{{"cameraId", "cam-9"}}},
      {"extension", "/dashboard/extension/ext-1", none, "ExtensionDetailScreen", "/dashboard/extension/ext-1",
       QVariantMap{{"deviceId", "ext-1"}}},
      {"infrared remote", "/dashboard/ir/ir-2", none, "IRDeviceSettingsScreen", "/dashboard/ir/ir-2",
       QVariantMap{{"irId", "ir-2"}}},
      {"product", "/dashboard/products/p-3", none, "ProductDetailScreen", "/dashboard/products/p-3",
       QVariantMap{{"productId", "p-3"}}},
      {"a fourth segment", "/dashboard/camera/cam-9/live", none, "DashboardShell", dash, none, QVariant(dash), fade},
      {"an empty identifier", "/dashboard/ir/", none, "DashboardShell", dash, none, QVariant(dash), fade},
      // Verification keeps its arguments and hands the screen texts.
      {"verify", "/verify", QVariantMap{{"code", 123456}, {"email", "a@b.c"}, {"next", QVariant()}}, "VerifyCodeScreen",
       "/verify", QVariantMap{{"code", 123456}, {"email", "a@b.c"}, {"next", QVariant()}},
       QVariant(QVariantMap{{"code", "123456"}, {"email", "a@b.c"}, {"next", ""}})},
      {"verify with a text", "/verify", "x", "VerifyCodeScreen", "/verify", "x", QVariant(QVariantMap{})},
      // QR sign-in approval.
      {"qr with a padded sid", "/qr-login?sid=%20%20s-1%20", none, "QrApproveLoginScreen", "/qr-login?sid=%20%20s-1%20",
       "s-1", QVariant("s-1")},
      {"qr with a text argument", "/qr-login", " s-2 ", "QrApproveLoginScreen", "/qr-login", "s-2", QVariant("s-2")},
      {"qr sid wins over the text", "/qr-login?sid=s-3", "s-4", "QrApproveLoginScreen", "/qr-login?sid=s-3", "s-3",
       QVariant("s-3")},
      {"qr without an id still opens", "/qr-login", none, "QrApproveLoginScreen", "/qr-login", "", QVariant("")},
      // Invitations need a token.
      {"invite in the path", "/dashboard/invite/tok-1", none, "InvitationAcceptScreen", "/dashboard/invite/tok-1", "tok-1",
       QVariant("tok-1")},
      {"invite as a text argument", "/dashboard/invite", "tok-2", "InvitationAcceptScreen", "/dashboard/invite", "tok-2",
       QVariant("tok-2")},
      {"invite without a token", "/dashboard/invite", none, "DashboardShell", dash, none, QVariant(dash), fade},
      {"invite with an empty id", "/dashboard/invite", "", "DashboardShell", dash, none, QVariant(dash), fade},
      {"invite with a map", "/dashboard/invite", QVariantMap{{"token", "t"}}, "DashboardShell", dash, none, QVariant(dash),
       fade},
      // Anything else: the dashboard home, named "/dashboard".
      {"unknown", "/no/such/route", QVariantMap{{"a", 1}}, "DashboardShell", dash, none, QVariant(dash), fade},
      {"empty name", "", none, "DashboardShell", dash, none, QVariant(dash), fade},
  };
  // The checks inside are non-fatal, so one wrong row does not hide the results of the rows after
  // it.
  for (const auto& c : cases) {
    // All rows share the same assertion lines, so the label is what tells which row failed.
    SCOPED_TRACE(c.label);
    const RouteTarget t = AppRouteTable::resolve(RouteSettings{c.name, c.arguments});
    EXPECT_EQ(t.screen, c.screen);
    // The name is the requested one, query included, except on fallback, where it becomes
    // "/dashboard". Code that reads the current route's name depends on that difference.
    EXPECT_EQ(t.settings.name, c.settingsName);
    // Arguments may be rewritten on the way: " s-2 " comes back trimmed as "s-2", and the path
    // "/dashboard/ir/ir-2" produces a map with irId.
    EXPECT_EQ(t.settings.arguments, c.settingsArguments) << show(t.settings.arguments);
    EXPECT_EQ(t.input.has_value(), c.input.has_value());
    // The presence check above does not stop the test, so this guard keeps a mismatch from
    // dereferencing an empty optional.
    if (t.input && c.input) {
      // Input can differ from the settings' arguments. For "/verify" the arguments keep the number
      // 123456 while the screen gets the text "123456", and an invalid "next" becomes "". Qt 6
      // does not treat a number and a text as equal, so the conversion is really tested.
      EXPECT_EQ(*t.input, *c.input) << show(*t.input);
    }
    EXPECT_EQ(t.transition, c.transition);
  }
}

// Goes through named because resolve answers unknown names with DashboardShell: two names missing
// from the table would look like matching aliases there. Only the screens are compared, not
// settings or transitions.
TEST(RouteTable, AliasesOpenTheSameScreen) {
  const std::vector<std::pair<QString, QString>> aliases = {
      {"/dashboard/socket/add", "/dashboard/configuration/socket/add"},
      {"/dashboard/device-actions", "/dashboard/actions"},
      {"/dashboard/products", "/products"},
      {"/dashboard/contacts", "/contacts"},
      {"/dashboard/settings", "/settings"},
      {"/dashboard/wallet", "/wallet"},
      {"/dashboard/billing", "/billing"},
      {"/dashboard/camera", "/camera"},
      {"/dashboard/adddevice", "/add-device"},
      {"/forgot-password", "/password/forgot-password"},
      {"/reset-password", "/password/reset-password"},
  };
  for (const auto& [a, b] : aliases) {
    SCOPED_TRACE(a.toStdString());
    const auto first = AppRouteTable::named(RouteSettings{a, {}});
    const auto second = AppRouteTable::named(RouteSettings{b, {}});
    // Must be fatal, since both optionals are dereferenced next. A missing name therefore ends the
    // test before the remaining pairs and the tab loop.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->screen, second->screen);
  }
  // Tabs have to stay out of the named lookup, because the navigator set up in the session routing
  // test asks it first and would then never reach generate for them.
  for (const auto& tab : DashboardShell::tabRoutes()) EXPECT_FALSE(AppRouteTable::named(RouteSettings{tab, {}})) << tab.toStdString();
}

}  // namespace
