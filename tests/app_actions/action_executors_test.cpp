// The executors that change the app itself: theme, design, language and the
// user's settings on the backend, each answering what it did.

#include "core/voice_assist/app_action_executors.h"

#include "support/device_screen_world.h"
#include "support/run_task.h"

#include "core/i18n/locale_controller.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

// Runs the installed executors through the registry and checks both the answer and what the action
// left behind, be it theme state or a recorded request. SetUp prepares the device world first and
// then fills the registry, which is new for each test. Theme, design and locale live outside that
// registry, so the test that changes them also puts them back.
class ActionExecutors : public DeviceScreenWorld {
protected:
  // The empty braces mean no confirmation callback. The userCommand road lets the settings below
  // run without one; an action that still needed approval would come back refused.
  ClientActionResult perform(const QString& name, const QJsonObject& args) {
    ActionContext context;
    context.road = ActionRoad::userCommand;
    return taskResult(registry.perform(name, args, {}, context));
  }
  static QJsonObject bodyOf(const RecordedRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

  AppActionRegistry registry;
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    installAppActionExecutors(registry);
  }
};

}  // namespace

// Each answer names the value in force before the change, so the second call must report what the
// first one set: "system" and then "dark".
TEST_F(ActionExecutors, LookAndLanguageAnswerWhatWasThereBefore) {
  ClientActionResult result = perform("set_theme_mode", QJsonObject{{"mode", "dark"}});
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(*result.value, QJsonValue(QJsonObject{{"previous", "system"}}));
  EXPECT_EQ(AppTheme::mode(), HalvixThemeMode::dark);
  result = perform("set_theme_mode", QJsonObject{{"mode", "system"}});
  EXPECT_EQ(*result.value, QJsonValue(QJsonObject{{"previous", "dark"}}));

  result = perform("set_design", QJsonObject{{"design", "frost"}});
  EXPECT_EQ(*result.value, QJsonValue(QJsonObject{{"previous", "tidal"}}));
  EXPECT_EQ(AppTheme::design(), HalvixDesign::frost);
  runTask(AppTheme::setDesign(HalvixDesign::tidal));

  // Clearing the chosen locale first makes the next answer predictable: with nothing chosen,
  // previous is present as JSON null, not left out.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  result = perform("set_language", QJsonObject{{"lang", "zh-Hans"}});
  EXPECT_TRUE(result.ok) << result.error.value_or("").toStdString();
  EXPECT_EQ(*result.value, QJsonValue(QJsonObject{{"previous", QJsonValue::Null}}));
  result = perform("set_language", QJsonObject{{"lang", "en"}});
  EXPECT_EQ(*result.value, QJsonValue(QJsonObject{{"previous", "zh-Hans"}}));
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(ActionExecutors, SettingsAreSavedForTheSignedInUser) {
  struct Case {
    const char* key;
    const char* path;
    const char* field;
  };
  // The key selects the endpoint. A null field means that the row checks only the path and the
  // user id, not the body.
  const std::vector<Case> cases = {
      {"allowSearch", "/Setting/update-allow-search-option", "AllowSearch"},
      {"trackUserLocation", "/Setting/update-track-user-location-option", nullptr},
      {"allowChatNotification", "/Setting/update-chat-notification-option", nullptr},
  };
  for (const Case& c : cases) {
    backend.on("PUT", c.path, FakeReply::json(QJsonObject{{"success", true}}));
    const ClientActionResult result = perform("toggle_setting", QJsonObject{{"key", c.key}, {"value", true}});
    EXPECT_TRUE(result.ok) << c.key << " " << result.error.value_or("").toStdString();
    EXPECT_EQ(*result.value, QJsonValue(QJsonObject{{"key", c.key}, {"value", true}}));
    const QList<RecordedRequest> sent = backend.requestsTo(c.path);
    // Exactly one request may go out, and front() below needs at least one.
    ASSERT_EQ(sent.size(), 1) << c.key;
    // The user id travels in the query; for allowSearch the body is exactly {"AllowSearch": true}
    // and holds no id.
    EXPECT_EQ(sent.front().query.queryItemValue("userId"), "u1") << c.key;
    if (c.field) {
      EXPECT_EQ(bodyOf(sent.front()), (QJsonObject{{c.field, true}}));
    }
  }
  // A refused save fails the action with the client's error.
  backend.on("PUT", "/Setting/update-save-log-option", FakeReply::json(QJsonObject{{"success", false}}, 500));
  const ClientActionResult refused = perform("toggle_setting", QJsonObject{{"key", "saveLog"}, {"value", false}});
  EXPECT_FALSE(refused.ok);
  // Only the prefix is fixed here, since the rest is the client's own error text.
  EXPECT_TRUE(refused.error->startsWith("toggle_setting failed: ")) << refused.error->toStdString();
}

TEST_F(ActionExecutors, SignedOutSettingsAreRefused) {
  // SetUp leaves u1 signed in, so the session is cleared afterwards. The refusal has to come
  // before a request is sent.
  taskResult(AuthStorage::clear());
  const ClientActionResult result = perform("toggle_setting", QJsonObject{{"key", "allowPush"}, {"value", true}});
  EXPECT_EQ(result.error, "toggle_setting failed: Bad state: not signed in");
  EXPECT_TRUE(backend.requestsTo("/Setting/update-push-notification-option").isEmpty());
}
