// A camera's AI configuration and its model assignments on the fake
// backend: answers of every shape, the bodies in their order, and ids that
// stay one path segment.

#include "support/test_world.h"

#include "core/services/cameras/camera_ai_config_service.h"
#include "core/services/cameras/camera_ai_model_assignments_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class CameraAiConfigTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
  }
  void answer(const QByteArray& data) { answerAll(FakeReply::json(QByteArray(R"({"success":true,"data":)") + data + "}")); }
  void answerBare(const QByteArray& body) { answerAll(FakeReply::json(body)); }
  void answerAll(const FakeReply& reply) {
    for (const char* method : {"GET", "PUT", "POST"}) backend.on(method, "/api/cameras/*", reply);
  }
  CameraAiConfig get() { return taskResult(CameraAiConfigService::get("u1", "cam-1")); }
};

TEST_F(CameraAiConfigTest, ConfigurationsAreReadLeniently) {
  answer("null");
  CameraAiConfig c = get();
  EXPECT_FALSE(c.enabled);
  EXPECT_TRUE(c.notificationChannels.push);
  EXPECT_EQ(c.notificationCooldownSeconds, 300);
  EXPECT_EQ(c.confidenceThreshold, 50);
  EXPECT_FALSE(c.modifiedDate);

  struct Case {
    const char* data;
    bool enabled;
    int threshold;
    QStringList recipients;
    int cooldown;
    CameraAiConfigChannels channels;
  };
  const Case cases[] = {
      {R"({"value":{"Enabled":true,"ConfidenceThreshold":150}})", true, 100, {}, 300, {}},
      {R"({"confidenceThreshold":42.9,"enabled":"true"})", false, 42, {}, 300, {}},
      {R"({"confidenceThreshold":"0","notificationCooldownSeconds":"90"})", false, 1, {}, 90, {}},
      {R"({"notificationRecipients":[null,"",7,"u2"],"notificationCooldownSeconds":-20.7})", false, 50, {"7", "u2"}, -20, {}},
      {R"({"NotificationRecipientIds":["u3"],"notificationChannels":{"Push":true,"email":"true","Sms":true}})", false, 50,
       {"u3"}, 300, {true, false, true}},
  };
  for (const Case& k : cases) {
    answer(k.data);
    c = get();
    EXPECT_EQ(c.enabled, k.enabled) << k.data;
    EXPECT_EQ(c.confidenceThreshold, k.threshold) << k.data;
    EXPECT_EQ(c.notificationRecipients, k.recipients) << k.data;
    EXPECT_EQ(c.notificationCooldownSeconds, k.cooldown) << k.data;
    EXPECT_EQ(c.notificationChannels, k.channels) << k.data;
  }
  answer(R"({"modifiedDate":"2026-01-10T08:30:00.250Z"})");
  ASSERT_TRUE(get().modifiedDate);
  EXPECT_EQ(get().modifiedDate->toUTC(), QDateTime(QDate(2026, 1, 10), QTime(8, 30, 0, 250), Qt::UTC));
  answer(R"({"modifiedDate":"yesterday"})");
  EXPECT_FALSE(get().modifiedDate);

  for (const char* bad : {R"({"notificationRecipients":"u2"})", R"({"notificationChannels":[true]})"}) {
    answer(bad);
    EXPECT_THROW(get(), ApiException) << bad;
  }
  answerAll(FakeReply::json(QJsonObject{{"success", false}, {"message", "nope"}}, 500));
  EXPECT_THROW(get(), ApiException);
}

TEST_F(CameraAiConfigTest, ConfigurationsAreWrittenInOrder) {
  answer("{}");
  const CameraAiConfig c = CameraAiConfig::fromMinutes(0, 2, true, {true, false, true}, {"u2", "u3"});
  EXPECT_EQ(c.confidenceThreshold, 1);
  EXPECT_EQ(c.notificationCooldownSeconds, 120);
  EXPECT_EQ(CameraAiConfig::fromMinutes(150, 0, false, {}, {}).notificationCooldownSeconds, 300);
  EXPECT_EQ(CameraAiConfig::fromMinutes(150, 0, false, {}, {}).confidenceThreshold, 100);
  EXPECT_TRUE(taskResult(CameraAiConfigService::put("u1", "usb/0", c)));
  const RecordedRequest put = backend.requests().last();
  EXPECT_EQ(put.method, QString("PUT"));
  EXPECT_EQ(put.path, QString("/api/cameras/usb%2F0/ai-config"));
  EXPECT_EQ(put.query.queryItemValue("userId"), QString("u1"));
  EXPECT_EQ(put.body, QByteArray(R"({"enabled":true,"confidenceThreshold":1,"notificationRecipients":["u2","u3"],)"
                                 R"("notificationCooldownSeconds":120,"notificationChannels":{"push":true,"email":false,"sms":true}})"));
  EXPECT_THROW(taskResult(CameraAiConfigService::get("u1", "")), ApiException) << "no id, no request";
}

TEST_F(CameraAiConfigTest, AssignmentsAreReadLeniently) {
  answerBare(R"([
    {"Id":12,"ModelId":"m1","labels":[{"label":"cat","type":"object","LabelId":"l1"},"skip",{"Label":"dog"}],
     "notificationChannels":{"Push":true,"email":true},"notificationRecipients":[null,"",7,"u2"],
     "modelName":"ignored","NotificationCooldownSeconds":"90"},
    {"id":"a2","notificationCooldownSeconds":45.5,"executionMode":"hub:h1"},
    {"id":"a3","notificationCooldownSeconds":"soon"},
    "not an assignment"])");
  const QList<CameraAiModelAssignmentDto> listed = taskResult(CameraAiModelAssignmentsService::list("u1", "a b"));
  EXPECT_EQ(backend.requests().last().path, QString("/api/cameras/a%20b/ai-models"));
  ASSERT_EQ(listed.size(), 3);
  EXPECT_EQ(listed[0].id, QString("12"));
  EXPECT_EQ(listed[0].modelId, QString("m1"));
  EXPECT_EQ(listed[0].executionMode, QString("local"));
  ASSERT_EQ(listed[0].labels.size(), 2);
  EXPECT_EQ(listed[0].labels[0].labelId, QString("l1"));
  EXPECT_EQ(listed[0].labels[1].label, QString()) << "\"label\" only, no Pascal form";
  EXPECT_FALSE(listed[0].notificationChannels.push) << "lower-case keys only";
  EXPECT_TRUE(listed[0].notificationChannels.email);
  EXPECT_EQ(listed[0].notificationRecipients, QStringList{"u2"}) << "only texts";
  EXPECT_EQ(listed[0].notificationCooldownSeconds, 90);
  EXPECT_EQ(listed[1].executionMode, QString("hub:h1"));
  EXPECT_EQ(listed[1].notificationCooldownSeconds, 300);
  EXPECT_EQ(listed[2].notificationCooldownSeconds, 300);

  answer(R"({"value":[]})");
  EXPECT_TRUE(taskResult(CameraAiModelAssignmentsService::list("u1", "cam")).isEmpty());
  answer("null");
  EXPECT_TRUE(taskResult(CameraAiModelAssignmentsService::list("u1", "cam")).isEmpty());
  for (const QByteArray& bad : {QByteArray(R"({"id":"x"})"), QByteArray(R"([{"id":"x","labels":{}}])"),
                               QByteArray(R"([{"id":"x","notificationChannels":true}])")}) {
    answerBare(bad);
    EXPECT_THROW(taskResult(CameraAiModelAssignmentsService::list("u1", "cam")), ApiException) << bad.constData();
  }
}

TEST_F(CameraAiConfigTest, AssignmentDetails) {
  answer(R"({"value":[
    {"id":"a1","Camera":{"Id":"c1","name":"Door","streamUrl":"rtsp://x","ip":"10.0.0.2"},
     "model":{"Id":17,"ModelName":"Doors","detectorRunners":{}},"Labels":[{"Label":"cat","Type":"object","labelId":"l1"}],
     "userId":"u1","executionMode":"cloud"},
    {"id":"a2","camera":"not an object"}]})");
  const QList<CameraAiModelAssignmentDetailsDto> details =
      taskResult(CameraAiModelAssignmentsService::details("u1", "usb/0"));
  EXPECT_EQ(backend.requests().last().path, QString("/api/cameras/usb%2F0/ai-models/details"));
  ASSERT_EQ(details.size(), 2);
  EXPECT_EQ(details[0].camera.id, QString("c1"));
  EXPECT_EQ(details[0].camera.streamUrl, QString("rtsp://x"));
  ASSERT_TRUE(details[0].model);
  EXPECT_EQ(details[0].model->id, QString("17"));
  EXPECT_EQ(details[0].model->modelName, QString("Doors"));
  EXPECT_TRUE(details[0].model->detectorRunners.isEmpty());
  ASSERT_EQ(details[0].labels.size(), 1);
  EXPECT_EQ(details[0].labels[0].type, QString("object"));
  EXPECT_EQ(details[1].camera.id, QString());
  EXPECT_FALSE(details[1].model);

  for (const char* bad : {R"({"value":[{"id":"a","notificationChannels":"push"}]})",
                          R"({"value":[{"id":"a","notificationRecipients":{}}]})"}) {
    answer(bad);
    EXPECT_THROW(taskResult(CameraAiModelAssignmentsService::details("u1", "cam")), ApiException) << bad;
  }
}

TEST_F(CameraAiConfigTest, AssignmentsAreCreatedAndUpdated) {
  CameraAiModelAssignmentValues values;
  values.modelId = "m1";
  values.modelName = "Doors";
  values.modelVersion = "";
  values.executionMode = "hub:h1";
  values.labels = {{"cat", "object", "l1"}};
  values.notificationChannels = {true, false, false};
  values.notificationRecipients = {"u2"};
  values.notificationCooldownSeconds = 60;

  answer(R"({"Id":99})");
  EXPECT_EQ(taskResult(CameraAiModelAssignmentsService::create("usb/0", "u1", values)), QString("99"));
  RecordedRequest sent = backend.requests().last();
  EXPECT_EQ(sent.method, QString("POST"));
  EXPECT_EQ(sent.path, QString("/api/cameras/usb%2F0/ai-models"));
  EXPECT_EQ(sent.body, QByteArray(R"({"modelId":"m1","modelName":"Doors","executionMode":"hub:h1",)"
                                  R"("labels":[{"label":"cat","type":"object","labelId":"l1"}],)"
                                  R"("notificationChannels":{"push":true,"email":false,"sms":false},)"
                                  R"("notificationRecipients":["u2"],"notificationCooldownSeconds":60})"));
  answer("{}");
  EXPECT_EQ(taskResult(CameraAiModelAssignmentsService::create("cam", "u1", values)), QString());

  values.modelVersion = "2.1";
  EXPECT_TRUE(taskResult(CameraAiModelAssignmentsService::update("a b", "usb/0", "u1", values)));
  sent = backend.requests().last();
  EXPECT_EQ(sent.method, QString("PUT"));
  EXPECT_EQ(sent.path, QString("/api/cameras/usb%2F0/ai-models/a%20b"));
  EXPECT_EQ(sent.query.queryItemValue("userId"), QString("u1"));
  EXPECT_TRUE(sent.body.startsWith(R"({"modelId":"m1","modelName":"Doors","modelVersion":"2.1","executionMode")"));

  answerAll(FakeReply::json(QJsonObject{{"success", false}, {"message", "refused"}}, 400));
  EXPECT_THROW(taskResult(CameraAiModelAssignmentsService::update("a1", "cam", "u1", values)), ApiException);
}

}  // namespace
