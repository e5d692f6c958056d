// The camera detection settings in a real preferences file: camera keys,
// numbers as they are stored and read back, the merges of entries that name
// one camera, the switch, a bad entry among good ones, and one user's
// settings out of another's reach.

#include "support/test_world.h"

#include "core/services/cameras/ai_config_storage.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

using Labels = AIConfigStorage::LabelsByCamera;
using Users = AIConfigStorage::UsersByCamera;
using Numbers = AIConfigStorage::NumberByCamera;

class DetectionSettingsTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
  }
  void save(Labels labels, Numbers thresholds = {}, Numbers cooldowns = {}, Users users = {}, bool enabled = true) {
    taskResult(AIConfigStorage::saveConfig(labels, thresholds, cooldowns, users, enabled));
  }
  QJsonObject stored(const QString& userId = "u1") const {
    return QJsonDocument::fromJson(
               Preferences::instance().getString(AIConfigStorage::configKey(userId)).value_or(QString()).toUtf8())
        .object();
  }
  void storeRaw(const QString& document) {
    ASSERT_TRUE(Preferences::instance().setString(AIConfigStorage::configKey("u1"), document));
  }
  static Labels labels() { return taskResult(AIConfigStorage::loadConfig()); }
  static Users users() { return taskResult(AIConfigStorage::loadNotificationUsers()); }
  static Numbers cooldowns() { return taskResult(AIConfigStorage::loadNotificationCooldownMinutes()); }
  static Numbers thresholds() { return taskResult(AIConfigStorage::loadNotificationConfidenceThresholds()); }
};

TEST_F(DetectionSettingsTest, CameraKeysAreStoredNormalised) {
  struct Case {
    QString given;
    QString stored;  // empty: not stored
  };
  const Case cases[] = {{" Local_AbC ", "abc"}, {"local_", "local_"}, {"LOCAL_/dev/Video0", "/dev/video0"}, {"   ", ""}};
  for (const Case& c : cases) {
    save({{c.given, {"Ann"}}});
    const Labels read = labels();
    if (c.stored.isEmpty()) {
      EXPECT_TRUE(read.isEmpty()) << c.given.toStdString();
    } else {
      EXPECT_EQ(read.keys(), QStringList{c.stored}) << c.given.toStdString();
    }
  }
}

TEST_F(DetectionSettingsTest, OneLabelIsStoredWithTheDefaults) {
  save({{"local_X1", {"Ann"}}});
  const QJsonObject document = stored();
  const QJsonArray expected{QJsonObject{{"cameraId", "x1"},
                                        {"selectedLabels", QJsonArray{"Ann"}},
                                        {"notificationUsers", QJsonArray{}},
                                        {"notificationCooldownMinutes", 5},
                                        {"notificationConfidenceThreshold", 50}}};
  EXPECT_EQ(document.value("cameras").toArray(), expected);
  EXPECT_TRUE(document.value("enabled").toBool());
  EXPECT_TRUE(Preferences::instance().getBool(AIConfigStorage::enabledKey("u1")).value_or(false));
  // Members in their order; the time local, with milliseconds and no zone.
  const QString text = Preferences::instance().getString(AIConfigStorage::configKey("u1")).value_or(QString());
  EXPECT_TRUE(text.startsWith(R"({"cameras":[{"cameraId":"x1","selectedLabels":["Ann"],"notificationUsers":[],)"))
      << text.toStdString();
  EXPECT_TRUE(QRegularExpression(R"("lastUpdated":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}","enabled":true\}$)")
                  .match(text)
                  .hasMatch())
      << text.toStdString();
}

TEST_F(DetectionSettingsTest, NumbersReadBackAsTheyAreAllowed) {
  save({{"a", {"Ann"}}, {"b", {"Ann"}}}, {{"a", 250}, {"b", 0}}, {{"a", 0}, {"b", -3}});
  EXPECT_EQ(stored().value("cameras").toArray()[0].toObject().value("notificationConfidenceThreshold").toInt(), 250);
  EXPECT_EQ(thresholds(), (Numbers{{"a", 100}, {"b", 1}}));
  EXPECT_EQ(cooldowns(), (Numbers{{"a", 5}, {"b", 5}}));

  struct Case {
    const char* cooldown;  // as JSON
    int read;
  };
  const Case cases[] = {{R"("10")", 10}, {"7.5", 5}, {"10.0", 5}, {"true", 5}, {"12", 12}};
  for (const Case& c : cases) {
    storeRaw(QStringLiteral(R"({"cameras":[{"cameraId":"a","selectedLabels":[],"notificationCooldownMinutes":%1}]})")
                 .arg(QLatin1String(c.cooldown)));
    EXPECT_EQ(cooldowns().value("a"), c.read) << c.cooldown;
  }
}

TEST_F(DetectionSettingsTest, EntriesOfOneCameraAreMerged) {
  storeRaw(R"({"cameras":[
    {"cameraId":"Local_Cam","selectedLabels":["Ann","Bo"],"notificationCooldownMinutes":2,"notificationConfidenceThreshold":70,
     "notificationUsers":[{"userId":"U2","userName":"First","watchLabels":["Ann"],"email":true},
                          {"userId":" ","userName":"Nobody","push":true}]},
    {"cameraId":"cam","selectedLabels":["Cy","Ann"],"notificationCooldownMinutes":9,"notificationConfidenceThreshold":10,
     "notificationUsers":[{"userId":" u2 ","userName":"Second","watchLabels":["Cy","Ann"],"push":true,"sms":null},
                          {"userId":"u3","userName":"Third"}]},
    {"cameraId":"quiet","selectedLabels":[]}]})");
  EXPECT_EQ(labels(), (Labels{{"cam", {"Ann", "Bo", "Cy"}}, {"quiet", {}}}));
  const QList<UserNotificationConfig> merged = users().value("cam");
  ASSERT_EQ(merged.size(), 2);
  EXPECT_EQ(merged[0], UserNotificationConfig("U2", "First", {"Ann", "Cy"}, true, false, true));
  EXPECT_EQ(merged[1].userId(), QString("u3"));
  EXPECT_FALSE(users().contains("quiet"));
  EXPECT_EQ(cooldowns().value("cam"), 2);
  EXPECT_EQ(thresholds().value("cam"), 70);
}

TEST_F(DetectionSettingsTest, ABadEntryIsSkippedAndTheOthersKept) {
  struct Case {
    const char* what;
    const char* entry;
  };
  const Case cases[] = {
      {"a number as camera id", R"({"cameraId":7,"selectedLabels":["Ann"]})"},
      {"labels that are not texts", R"({"cameraId":"bad","selectedLabels":[1]})"},
      {"a recipient without a name", R"({"cameraId":"bad","selectedLabels":["Ann"],"notificationUsers":[{"userId":"u2"}]})"},
      {"a flag as text", R"({"cameraId":"bad","selectedLabels":["Ann"],"notificationUsers":[{"userId":"u2","userName":"B","push":"yes"}]})"},
  };
  for (const Case& c : cases) {
    storeRaw(QStringLiteral(R"({"cameras":[%1,{"cameraId":"good","selectedLabels":["Ann"],"notificationCooldownMinutes":3,
      "notificationUsers":[{"userId":"u2","userName":"B","push":true}]},"not an entry"]})")
                 .arg(QLatin1String(c.entry)));
    EXPECT_EQ(labels(), (Labels{{"good", {"Ann"}}})) << c.what;
    EXPECT_EQ(users().value("good").size(), 1) << c.what;
    EXPECT_EQ(cooldowns(), (Numbers{{"good", 3}})) << c.what;
    EXPECT_EQ(thresholds(), (Numbers{{"good", 50}})) << c.what;
  }
  for (const char* unreadable : {"not json", "[1,2]", R"({"cameras":{}})"}) {
    storeRaw(QString::fromLatin1(unreadable));
    EXPECT_TRUE(labels().isEmpty()) << unreadable;
    EXPECT_TRUE(users().isEmpty()) << unreadable;
  }
}

TEST_F(DetectionSettingsTest, TheSwitch) {
  EXPECT_TRUE(taskResult(AIConfigStorage::loadEnabled())) << "on when nothing says otherwise";
  taskResult(AIConfigStorage::saveEnabled(false));
  EXPECT_FALSE(Preferences::instance().contains(AIConfigStorage::configKey("u1")));
  EXPECT_FALSE(taskResult(AIConfigStorage::loadEnabled()));

  ASSERT_TRUE(Preferences::instance().remove(AIConfigStorage::enabledKey("u1")));
  storeRaw(R"({"cameras":[],"enabled":"false"})");
  EXPECT_TRUE(taskResult(AIConfigStorage::loadEnabled())) << "a text is no boolean";
  storeRaw(R"({"cameras":[],"lastUpdated":"x","enabled":false})");
  EXPECT_FALSE(taskResult(AIConfigStorage::loadEnabled()));

  taskResult(AIConfigStorage::saveEnabled(true));
  EXPECT_EQ(Preferences::instance().getString(AIConfigStorage::configKey("u1")).value_or(QString()),
            QString(R"({"cameras":[],"lastUpdated":"x","enabled":true})"));
}

TEST_F(DetectionSettingsTest, OneUsersSettingsAreOutOfAnothersReach) {
  save({{"cam", {"Ann"}}}, {}, {}, {{"cam", {UserNotificationConfig("u9", "Nine", {"Ann"}, true)}}}, false);
  signIn("u2", "access-2", "refresh-2");
  EXPECT_TRUE(labels().isEmpty());
  EXPECT_TRUE(users().isEmpty());
  EXPECT_TRUE(taskResult(AIConfigStorage::loadEnabled()));

  ASSERT_TRUE(runTask(AuthStorage::clear()));
  EXPECT_THROW(save({{"cam", {"Ann"}}}), std::exception) << "nobody signed in";
  EXPECT_TRUE(labels().isEmpty());

  // Settings of older builds that nobody owns go at start-up.
  ASSERT_TRUE(Preferences::instance().setString("ai_detection_config", R"({"cameras":[{"cameraId":"cam","selectedLabels":["Ann"]}]})"));
  ASSERT_TRUE(Preferences::instance().setBool("ai_detection_enabled", true));
  AIConfigStorage::removeUnownedSettings();
  EXPECT_FALSE(Preferences::instance().contains("ai_detection_config"));
  EXPECT_FALSE(Preferences::instance().contains("ai_detection_enabled"));
  EXPECT_TRUE(Preferences::instance().contains(AIConfigStorage::configKey("u1")));
}

}  // namespace
