/*
 * Checks which screen a notification opens, from its data and its type. Each RouteCase in the
 * table becomes one test, which passes both to NotificationRouteResolver::resolve and compares the
 * route and the listed arguments. The table also fixes precedence: a route in the data is tried
 * first, and the type decides when that route is missing or not accepted. Some kinds open nothing,
 * which the table writes as an empty route.
 */
#include "core/services/notifications/notification_route_resolver.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Compact JSON of all the arguments, so a failed comparison shows what the resolver returned.
std::string dump(const QVariantMap& m) {
  return QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact).toStdString();
}

// One row of the table. The name becomes part of the test's name, so it has to be unique and may
// hold only letters, digits and underscores.
struct RouteCase {
  const char* name;
  QVariantMap data;
  QString type;
  QString route;          // empty: no route
  // Arguments beyond these do not fail the test. A key listed with an invalid QVariant has to be
  // missing from the result.
  QVariantMap expected;   // these arguments at least
};

class NotificationRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(NotificationRouteTest, Resolves) {
  const RouteCase& c = GetParam();
  const auto got = NotificationRouteResolver::resolve(c.data, c.type);
  // For such a row the absence of a result is the whole check. The route is printed if there was
  // one after all.
  if (c.route.isEmpty()) {
    EXPECT_FALSE(got.has_value()) << (got ? got->route.toStdString() : "");
    return;
  }
  // Has to stop the test here, because the lines below read the result.
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->route.toStdString(), c.route.toStdString());
  for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
    // value() returns an invalid QVariant for a missing key as well, so contains() is needed to
    // tell a missing key from one that was copied empty.
    if (!it.value().isValid()) {
      EXPECT_FALSE(got->arguments.contains(it.key())) << it.key().toStdString() << " in " << dump(got->arguments);
      continue;
    }
    EXPECT_EQ(got->arguments.value(it.key()), it.value()) << it.key().toStdString() << " in " << dump(got->arguments);
  }
}

// A default-constructed QVariant is invalid, which is what the loop in Resolves takes as the sign
// for a missing key.
const QVariant absent;

// A query value beats the data and takes the type found there: socketId=7 over the number 3 gives
// the number 7, while "abc" is no number and leaves 3. agentCall has no counterpart in the data
// and stays the text "yes". The room in an ai-chat path works the other way round: 42 is used only
// if the data has no roomId, so 7 wins. "/admin/wipe" is not accepted, so the type dm decides;
// without a type there is no route. An unknown type still opens device-config if a deviceId is
// there, but ai_support_call does not.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NotificationRouteTest,
    ::testing::Values(
        RouteCase{"gas_alert_with_type", {{"deviceType", "GasDetector"}}, "gas-alert", "/dashboard/detector-actions",
                  {{"detector", "GasDetector"}, {"notificationType", "gas-alert"}}},
        RouteCase{"gas_alert", {}, "gas-alert", "/dashboard/detector-actions", {{"detector", "gas"}}},
        RouteCase{"temperature_alert", {{"deviceId", "t9"}}, "Temperature-Alert", "/dashboard/temperature-actions",
                  {{"temperatureId", "t9"}, {"deviceId", "t9"}}},
        RouteCase{"voicehub_alert", {}, "voicehub-alert", "/dashboard/voicehub-actions", {}},
        RouteCase{"other_alert", {}, "pump-alert", "/dashboard/device-config", {}},
        RouteCase{"ai_chat_route", {{"route", "/dashboard/ai-chat/42"}}, "", "/dashboard/ai-room", {{"roomId", "42"}}},
        RouteCase{"ai_chat_route_keeps_room", {{"route", "/dashboard/ai-chat/42"}, {"roomId", "7"}}, "", "/dashboard/ai-room",
                  {{"roomId", "7"}}},
        RouteCase{"cover_route", {{"route", "/dashboard/Curtain-actions"}}, "", "/dashboard/cover-control", {{"cover", "Curtain"}}},
        RouteCase{"detector_route", {{"Route", "/dashboard/smoke-actions"}}, "", "/dashboard/detector-actions",
                  {{"detector", "smoke"}}},
        RouteCase{"ir_route", {{"route", "/dashboard/irdevice-actions"}}, "", "/dashboard/ir-actions", {}},
        RouteCase{"unknown_actions_route", {{"route", "/dashboard/lamp-actions"}}, "", "/dashboard/device-config", {}},
        RouteCase{"query_with", {{"route", "/dashboard/messages?with=u7"}}, "", "/dashboard/messages",
                  {{"with", "u7"}, {"openUserId", "u7"}}},
        RouteCase{"query_overrides", {{"route", "/dashboard/device-config?deviceId=q"}, {"deviceId", "d"}}, "",
                  "/dashboard/device-config", {{"deviceId", "q"}}},
        RouteCase{"query_keeps_types", {{"route", "/dashboard/device-actions?socketId=7&agentCall=yes&viaAgent=true"},
                                        {"socketId", 3}, {"viaAgent", false}},
                  "", "/dashboard/device-actions", {{"socketId", 7}, {"viaAgent", true}, {"agentCall", "yes"}}},
        RouteCase{"query_of_wrong_type_dropped", {{"route", "/dashboard/device-actions?socketId=abc"}, {"socketId", 3}}, "",
                  "/dashboard/device-actions", {{"socketId", 3}}},
        RouteCase{"route_outside_table_falls_back", {{"route", "/admin/wipe?x=1"}}, "dm", "/dashboard/messages", {}},
        RouteCase{"route_outside_table_no_type", {{"route", "javascript:alert(1)"}}, "", "", {}},
        RouteCase{"unknown_dashboard_route", {{"route", "/dashboard/nowhere"}}, "billing", "/dashboard/billing", {}},
        RouteCase{"call", {}, "call", "", {}},
        RouteCase{"ai_support_call_with_device", {{"deviceId", "d"}}, "ai_support_call", "", {}},
        RouteCase{"unknown_type_with_device", {{"deviceId", "d"}}, "whatever", "/dashboard/device-config", {}},
        RouteCase{"unknown_type", {}, "whatever", "", {}},
        RouteCase{"agent_call", {{"mode", "Announcement"}, {"message", "Hi"}}, "agent_call", "/dashboard/ai-room",
                  {{"agentCall", true}, {"callMode", "announcement"}, {"brief", "Hi"}}},
        RouteCase{"agent_call_default_mode", {{"body", "B"}}, "agent-call", "/dashboard/ai-room",
                  {{"callMode", "conversational"}, {"brief", "B"}}},
        RouteCase{"agent_relay", {{"fromUserId", "u2"}, {"thread", "t1"}}, "agent_relay", "/dashboard/agent-relay",
                  {{"with", "u2"}, {"openUserId", "u2"}, {"thread", "t1"}}},
        RouteCase{"missed_call", {{"caller_id", "c1"}}, "missed_call", "/dashboard/messages", {{"openUserId", "c1"}}},
        RouteCase{"missed_call_other_user_wins", {{"callerId", "c1"}, {"otherUserId", "o1"}}, "missed_call",
                  "/dashboard/messages", {{"openUserId", "o1"}}},
        RouteCase{"ai_with_chat_room", {{"chatRoomId", "r5"}}, "ai", "/dashboard/ai-room", {{"roomId", "r5"}}},
        RouteCase{"ai_without_room", {}, "ai", "/dashboard/ai-rooms", {}},
        RouteCase{"socket", {{"socketId", 3}, {"tab", "timers"}}, "socket", "/dashboard/device-actions",
                  {{"socketId", 3}, {"subTab", "timers"}}},
        RouteCase{"reminder", {}, "Reminder", "/dashboard/messages/schedules", {}},
        RouteCase{"connection", {}, "connection-request", "/dashboard/connections", {}},
        RouteCase{"access", {}, "emergency_access_granted", "/dashboard/access-requests", {}},
        RouteCase{"share", {}, "share_confirm_code", "/dashboard/sharing", {}},
        RouteCase{"security", {}, "security", "/dashboard/device-config", {}},
        RouteCase{"provisioning", {}, "device-provisioning", "/dashboard/devices", {}},
        RouteCase{"wallet", {}, "topup", "/dashboard/wallet", {}},
        RouteCase{"invitation", {}, "company_invitation", "/dashboard/company", {}},
        // The company edition's screens are not in this product.
        RouteCase{"company_task", {{"taskId", "t"}}, "company_task", "", {}},
        RouteCase{"empty_values_not_copied", {{"deviceId", ""}, {"roomId", QVariant()}}, "dm", "/dashboard/messages",
                  {{"deviceId", absent}, {"roomId", absent}}}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
