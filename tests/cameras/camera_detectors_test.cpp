// The AI runners tab and a detector model's detail page on the TLS fake
// backend: the models of the user's products, the page's loaders, the form
// prefilled from the assignments, the execution mode and the hub limit,
// saving, and a run now on a scripted runner.

#include "detector_world.h"

#include "core/shared/utils/ordered_json.h"
#include "features/cameras/presentation/controller/ai_runners_state.h"
#include "features/cameras/presentation/controller/local_cameras.h"
#include "l10n/keys/cameras.h"

namespace {

// An entitlement counts by its subscription's isActive flag. The inactive case is written out in
// its test.
QJsonObject activeProduct(const QString& productId) {
  return QJsonObject{{"productId", productId}, {"subscription", QJsonObject{{"isActive", true}}}};
}

QStringList modelIds(const QList<AiModelDto>& models) {
  QStringList out;
  for (const AiModelDto& m : models) out << m.id;
  return out;
}

// Serves both as a row of the loaded label list and as a label inside an assignment. labelId is
// written even when empty, so a label can be given by its text and type, or by its id alone.
QJsonObject labelJson(const QString& label, const QString& type, const QString& labelId = {}) {
  return QJsonObject{{"label", label}, {"type", type}, {"labelId", labelId}};
}

// The handler set by offer reads both hashes when a request arrives, so a test may change
// failingProducts after offer and before load.
class AiRunnersTest : public DetectorWorld {
protected:
  void products(const QJsonArray& entitlements) { backend.on("GET", "/entitlements/me", okList(entitlements)); }
  // One path serves all products, so the handler finds the product in the query and not in its
  // captures. An asked product that was not offered gets an empty list.
  void offer(const QString& productId, const QJsonArray& models) {
    backend.on("GET", "/ai-models/by-product", [this, productId, models](const RecordedRequest& r) {
      const QString asked = r.query.queryItemValue("productId");
      // The failure is looked up first, so it wins over models offered for the same product.
      if (failingProducts.contains(asked)) return failingProducts.value(asked);
      offers.insert(productId, models);
      return okList(offers.value(asked));
    });
    offers.insert(productId, models);
  }
  // Makes a new tab for each call, so models of an earlier load cannot pass for the result of this
  // one. The list is returned by value because the tab ends with the function.
  QList<AiModelDto> load() {
    AiRunnersState tab(unavailable);
    EXPECT_TRUE(runTask(tab.loadModels(), Millis(10000)));
    EXPECT_FALSE(tab.loading());
    // Compares addresses: an equal copy of the set would fail here.
    EXPECT_EQ(&tab.unavailableCameraIds(), &unavailable) << "the screen's own set is handed on";
    return tab.models();
  }
  QHash<QString, QJsonArray> offers;
  QHash<QString, FakeReply> failingProducts;
};

}  // namespace

TEST_F(AiRunnersTest, WithoutAnActiveSubscriptionNoModelIsAsked) {
  products({QJsonObject{{"productId", "p1"}, {"subscription", QJsonObject{{"isActive", false}}}}});
  // The model is on offer, so the empty list comes from the inactive subscription and not from a
  // lack of models.
  offer("p1", {modelJson("m1", "Faces")});
  EXPECT_TRUE(load().isEmpty());
  EXPECT_TRUE(backend.requestsTo("/ai-models/by-product").isEmpty());
}

TEST_F(AiRunnersTest, AModelOfTwoProductsIsListedOnceAtItsFirstPlaceWithItsLastEntry) {
  // Four entitlements hold two usable ids: the second p1 is a repeat and the last id is empty.
  products({activeProduct("p1"), activeProduct("p2"), activeProduct("p1"), activeProduct("")});
  QJsonObject later = modelJson("m1", "Faces", "face", "2.0");
  offer("p1", {modelJson("m1", "Faces", "face", "1.0"), modelJson("m2", "Doorbell video", "")});
  // The lists merge as m1 (1.0), m2, then m3 at the end, while the second m1 replaces the first in
  // place. The order stays m1, m2, m3 and m1 now has version 2.0.
  offer("p2", {modelJson("m3", "Face count"), later});
  const QList<AiModelDto> models = load();
  EXPECT_EQ(modelIds(models), (QStringList{"m1", "m2", "m3"}));
  EXPECT_EQ(models[0].version, "2.0");
  const auto asked = backend.requestsTo("/ai-models/by-product");
  ASSERT_EQ(asked.size(), 2) << "each product once, empty ids dropped";
  EXPECT_EQ(asked[0].query.queryItemValue("productId"), "p1");
  EXPECT_EQ(asked[1].query.queryItemValue("productId"), "p2");
}

TEST_F(AiRunnersTest, OneFailingProductListsNothing) {
  products({activeProduct("p1"), activeProduct("p2")});
  // p1 answers well in every case below, so an empty result shows that its model is held back when
  // p2 fails.
  offer("p1", {modelJson("m1", "Faces")});
  offer("p2", {modelJson("m2", "Video")});
  const std::pair<const char*, FakeReply> failures[] = {
      {"an error answer", FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 500)},
      {"an answer that is not a list", okReply({{"value", QJsonObject{{"id", "m2"}}}})},
      {"data without a value", okReply({{"models", QJsonArray{modelJson("m2", "Video")}}})},
  };
  for (const auto& [what, reply] : failures) {
    SCOPED_TRACE(what);
    // Replaces the failure of the round before, as the hash keeps one reply for each product.
    failingProducts.insert("p2", reply);
    EXPECT_TRUE(load().isEmpty());
  }
}

TEST(AiRunnersFilter, KeepsModelsForFacesOrVideo) {
  // Name and type match neither word, so the runner's name alone decides whether the model is
  // kept.
  const auto withRunner = [](const QString& os, const QString& runner) {
    QJsonObject m{{"id", "m"}, {"modelName", "Plain"}, {"modelType", "object"}};
    m.insert("detectorRunners",
             QJsonArray{QJsonObject{{"os", os}, {"runners", QJsonArray{QJsonObject{{"runnerName", runner}}}}}});
    return AiModelDto::fromMap(m);
  };
  struct Case {
    const char* what;
    AiModelDto model;
    bool kept;
  };
  // The mixed spellings Face, FACE_runner and my-VideoStream show that case is ignored and that a
  // part of the name is enough.
  const Case cases[] = {
      {"type face", AiModelDto::fromMap({{"id", "m"}, {"modelName", "X"}, {"modelType", "Face"}}), true},
      {"no type, Video in the name", AiModelDto::fromMap({{"id", "m"}, {"modelName", "Porch Video"}}), true},
      {"neither", AiModelDto::fromMap({{"id", "m"}, {"modelName", "Plates"}, {"modelType", "ocr"}}), false},
      {"a runner's name on linux", withRunner("linux", "FACE_runner"), true},
      {"a runner's name on windows", withRunner("windows", "my-VideoStream"), true},
      {"runner names neither", withRunner("linux", "plates"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(AiRunnersState::filterSupported(c.model), c.kept) << c.what;

  // The dropped model has "face" in its name, so only its missing id can be what keeps it out.
  const QList<AiModelDto> merged =
      AiRunnersState::mergeById({{AiModelDto::fromMap({{"modelName", "No id face"}})}, {withRunner("linux", "face")}});
  EXPECT_EQ(modelIds(merged), QStringList{"m"}) << "a model without id is not listed";
}

// ---- The detail page ----

namespace {

// A test sets the backend's replies and fills `store`, assignments by camera id, before it calls
// openDetail, which loads the page and prefills the form. Saves go through the same store, so a
// refresh reads back what was written.
class ModelDetailTest : public DetectorWorld {
protected:
  // The camera list is at /cameras, while assignments are under /api/cameras/. The helpers below
  // that look at sent requests match only the second.
  void cameras(const QJsonArray& list) { backend.on("GET", "/cameras", listReply(list)); }
  void labels(const QJsonArray& items) { backend.on("GET", "/pictures/labelsAndTypes", okReply({{"items", items}})); }
  void hubs(const QJsonArray& list) { backend.on("GET", "/Hub/getByUserId", okList(list)); }
  // The connection's id differs from the user's id; recipients are selected by the user's id, such
  // as u2.
  static QJsonObject person(const QString& id, const QString& first) {
    return QJsonObject{{"connectionId", "c-" + id}, {"status", "connected"},
                       {"user", QJsonObject{{"userId", id}, {"firstName", first}}}};
  }
  // n assignments of other models on hub `hub`, spread over camera `camera`.
  void loadHub(const QString& camera, const QString& hub, int n) {
    // Starts from what the camera already has, so the call adds to it. With n = 4 and hub h4 the
    // new ids are h0 to h3, all in mode hub:h4. Their model is "other", so they fill the hub
    // without ticking the camera.
    QJsonArray list = store.value(camera);
    for (int i = 0; i < n; ++i) list.append(assignmentJson(QStringLiteral("h%1").arg(i), "other", "hub:" + hub));
    store.insert(camera, list);
  }
  // Searches from the newest request back. With no match it gives a default request, so the tests
  // check the count from sent first.
  RecordedRequest lastSent(const QString& method) {
    for (qsizetype i = backend.requests().size() - 1; i >= 0; --i)
      if (backend.requests()[i].method == method && backend.requests()[i].path.startsWith("/api/cameras/"))
        return backend.requests()[i];
    return {};
  }
  QJsonObject lastBody(const QString& method) { return lastSent(method).json(); }
  // Counts from the start of the test and not from the last save: after one creating and one
  // updating save, POST is still 1.
  int sent(const QString& method) {
    int n = 0;
    for (const RecordedRequest& r : backend.requests())
      if (r.method == method && r.path.startsWith("/api/cameras/")) ++n;
    return n;
  }
  // Only proves that the save came to an end. Whether it succeeded is read from the snack text and
  // the requests. A failed ASSERT here leaves this helper, not the test that called it.
  void save() { ASSERT_TRUE(runTask(detail->saveAssignment(), Millis(10000))); }
};

}  // namespace

TEST_F(ModelDetailTest, TheLoadersFillThePage) {
  // Two saved webcams, but only cam-a is passed to openDetail as attached, so l2 with cam-z must
  // not be listed.
  cameras({camera("c1", "Porch"), webcam("l1", "Desk", "cam-a", "Desk cam"), webcam("l2", "Gone", "cam-z", "Gone cam", "pc-9")});
  hubs({QJsonObject{{"deviceId", "hub-1"}, {"deviceName", "Attic"}}});
  backend.on("GET", "/connections/list", okList({person("u2", "Ana")}));
  labels({labelJson("Anna", "face")});
  openDetail(model(), {{"cam-a", "Desk cam"}});
  QStringList listed;
  for (const CameraItem& c : detail->allCameras()) listed << c.id;
  EXPECT_EQ(listed, (QStringList{"c1", "l1"})) << "server cameras, then the saved webcams attached here";
  ASSERT_EQ(detail->hubs().size(), 1);
  EXPECT_EQ(detail->hubs()[0].deviceName, "Attic");
  ASSERT_EQ(detail->connectedPeople().size(), 1);
  EXPECT_EQ(backend.requestsTo("/connections/list").last().query.queryItemValue("type"), "connected");
  EXPECT_EQ(detail->labels(), (QList<LabelType>{{"Anna", "face"}}));
  EXPECT_FALSE(detail->connectionsError());
  // Assignments are asked under the normalized ids.
  QStringList asked;
  // Both lists are sorted before they are compared, as the order of these requests is not part of
  // the rule. The server camera c1 keeps its id, and the webcam l1 is asked under its hash.
  for (const RecordedRequest& r : backend.requests())
    if (r.method == "GET" && r.path.startsWith("/api/cameras/")) asked << cameraOfPath(r.path);
  asked.sort();
  QStringList expected{"c1", LocalCameras::hashCameraId("l1")};
  expected.sort();
  EXPECT_EQ(asked, expected);
}

TEST_F(ModelDetailTest, LoaderFailuresShowOnThePage) {
  backend.on("GET", "/connections/list", FakeReply::json(QJsonObject{{"success", false}, {"message", "x"}}, 500));
  backend.on("GET", "/cameras", FakeReply::json(QJsonObject{{"success", false}, {"message", "x"}}, 500));
  openDetail();
  EXPECT_FALSE(detail->loadingCameras()) << "the spinner ends";
  EXPECT_TRUE(detail->allCameras().isEmpty());
  EXPECT_EQ(detail->connectionsError(), texts().text(tx::camerasFailedLoadConnectedPeople));

  // The connections request would still answer 500, so the different text shows that an empty user
  // id is reported as its own case.
  signIn("");
  openDetail();
  EXPECT_EQ(detail->connectionsError(), texts().text(tx::camerasMissingUser));
}

TEST_F(ModelDetailTest, TheFormIsPrefilledFromTheCamerasCarryingTheModel) {
  cameras({camera("A", "Gate"), camera("B", "Yard")});
  QJsonObject a = assignmentJson("x1", "m1", "cloud");
  a.insert("notificationChannels", QJsonObject{{"push", false}, {"email", true}, {"sms", true}});
  a.insert("notificationRecipients", QJsonArray{"u2", "u3"});
  // The second label has only an id. It is split into type face and label Bob, which gives the key
  // face::Bob in the selection below.
  a.insert("labels", QJsonArray{labelJson("Anna", "face"), labelJson("", "", "face::Bob")});
  a.insert("notificationCooldownSeconds", 120);
  store.insert("A", {a});
  // B has an assignment of another model, so it must stay unticked and its hub mode must not reach
  // the form.
  store.insert("B", {assignmentJson("x2", "other", "hub:h")});
  openDetail();
  EXPECT_EQ(detail->selectedCameraIds(), QSet<QString>{"A"});
  EXPECT_EQ(detail->executionMode(), "cloud");
  EXPECT_FALSE(detail->notifyPush());
  EXPECT_TRUE(detail->notifyEmail());
  EXPECT_TRUE(detail->notifySms());
  EXPECT_EQ(detail->selectedRecipientIds(), (QSet<QString>{"u2", "u3"}));
  EXPECT_EQ(detail->selectedLabelKeys(), (QSet<QString>{"face::Anna", "face::Bob"}));
  EXPECT_EQ(detail->cooldownSeconds(), 120);
  EXPECT_EQ(detail->cooldownText(), "120");

  // With no assignment left the page falls back to its defaults: push only, 300 seconds, local,
  // and nothing marked as prefilled.
  store.clear();
  openDetail();
  EXPECT_TRUE(detail->selectedCameraIds().isEmpty());
  EXPECT_TRUE(detail->notifyPush());
  EXPECT_FALSE(detail->notifyEmail() || detail->notifySms());
  EXPECT_EQ(detail->cooldownSeconds(), 300);
  EXPECT_EQ(detail->executionMode(), "local");
  EXPECT_FALSE(detail->prefilled());
}

TEST_F(ModelDetailTest, ExecutionModeFollowsTheLocalCamerasAndTheHubLimit) {
  cameras({camera("c1", "Porch"), camera("c2", "Yard"), camera("c3", "Gate"), webcam("l1", "Desk", "cam-a", "Desk cam")});
  hubs({QJsonObject{{"deviceId", "h4"}, {"deviceName", "Four"}}, QJsonObject{{"deviceId", "h5"}, {"deviceName", "Five"}}});
  labels({labelJson("Anna", "face")});
  loadHub("c3", "h4", 4);
  loadHub("c2", "h5", 5);
  // Makes c3 start ticked. Its mode is local, so h4 still counts 4 and not 5.
  store["c3"].append(assignmentJson("mine", "m1", "local"));
  openDetail(model(), {{"cam-a", "Desk cam"}});
  EXPECT_EQ(detail->hubCounts().value("h4"), 4) << "every model's assignments count";
  EXPECT_EQ(detail->hubCounts().value("h5"), 5);
  EXPECT_EQ(detail->selectedCameraIds(), QSet<QString>{"c3"});

  // Builds the items anew at each call, so a check sees the state after the latest tick or choice.
  // An unknown value gives a default item.
  const auto item = [&](const QString& value) {
    for (const auto& i : detail->executionModeItems())
      if (i.value == value) return i;
    return AiModelDetailState::ModeItem{};
  };
  EXPECT_FALSE(item("hub:h5").enabled) << "a full hub";
  EXPECT_EQ(item("hub:h5").text, texts().text(tx::camerasHubLimitReached, "Five", "5"));
  EXPECT_TRUE(item("hub:h4").enabled);
  EXPECT_EQ(item("hub:h4").text, texts().text(tx::camerasHubCount, "Four", "4", "5"));

  // The mode is chosen before the webcam is ticked, so it is the tick that must move it from cloud
  // back to local.
  detail->chooseExecutionMode("cloud");
  detail->setCameraTicked("l1", true);
  EXPECT_EQ(detail->executionMode(), "local") << "a webcam cannot run in the cloud";
  EXPECT_FALSE(item("cloud").enabled);
  EXPECT_EQ(item("cloud").text, texts().text(tx::camerasExecCloudDisabledLocal));
  detail->chooseExecutionMode("hub:h4");
  EXPECT_EQ(detail->executionMode(), "local") << "ignored while a webcam is ticked";
  // Unticking frees the choice again but does not bring back the earlier cloud mode.
  detail->setCameraTicked("l1", false);

  detail->chooseExecutionMode("hub:h5");
  EXPECT_TRUE(item("hub:h5").enabled) << "the current mode is never disabled";
  // While h5 is the current mode its entry shows the count, 5 of 5, in place of the limit text
  // seen above.
  EXPECT_EQ(item("hub:h5").text, texts().text(tx::camerasHubCount, "Five", "5", "5"));

  // Saving needs a label, so without this the label message would come before the hub check.
  detail->toggleLabel({"Anna", "face"});
  detail->chooseExecutionMode("hub:h4");
  detail->setCameraTicked("c1", true);
  detail->setCameraTicked("c2", true);
  save();
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasHubCapacityReached, "5")) << "4 + 2 new";
  // The limit is checked before anything is sent, so a refused save leaves no camera half changed.
  EXPECT_EQ(sent("POST") + sent("PUT"), 0);
  detail->setCameraTicked("c2", false);
  save();
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasAssignmentsUpdated)) << "c3 carries the model already: 4 + 1 is allowed";
  // c1 is new and is created with POST; c3 already has the model and is updated with PUT.
  EXPECT_EQ(sent("POST"), 1);
  EXPECT_EQ(sent("PUT"), 1);
  EXPECT_EQ(lastBody("PUT").value("executionMode"), "hub:h4");

  // A webcam ticked under a hub keeps the hub.
  openDetail(model(), {{"cam-a", "Desk cam"}});
  // The order is the reverse of the part above: there the ticked webcam blocked the hub, here the
  // hub is chosen first and the tick leaves it alone.
  detail->chooseExecutionMode("hub:h4");
  detail->setCameraTicked("l1", true);
  EXPECT_EQ(detail->executionMode(), "hub:h4");
}

TEST_F(ModelDetailTest, SavingSendsTheFormAndFindsAWebcamAgainUnderItsHash) {
  cameras({webcam("l1", "Desk", "cam-a", "Desk cam")});
  labels({labelJson("Anna", "face"), labelJson("Bob", "face")});
  backend.on("GET", "/connections/list", okList({person("u2", "Ana")}));
  openDetail(model("m1", "Faces", ""), {{"cam-a", "Desk cam"}});
  detail->setCameraTicked("l1", true);
  detail->toggleLabel({"Anna", "face"});
  detail->setRecipient("u2", true);
  detail->setNotifyEmail(true);
  // Below the least cooldown: the save sends 60, and the field shows 60 after the refresh.
  detail->setCooldownText("30");
  save();
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasAssignmentsUpdated));
  ASSERT_EQ(sent("POST"), 1);
  const RecordedRequest post = lastSent("POST");
  // The webcam is saved under the hash of its id, the same id the loaders ask with. Saving under
  // the plain id would leave the refresh without the new assignment.
  EXPECT_EQ(post.path, "/api/cameras/" + LocalCameras::hashCameraId("l1") + "/ai-models");
  EXPECT_EQ(post.query.queryItemValue("userId"), "u1");
  // Compared as text and not as parsed JSON, so the order of the keys is checked as well.
  EXPECT_EQ(QString::fromUtf8(post.body),
            R"({"modelId":"m1","modelName":"Faces","executionMode":"local","labels":[{"label":"Anna","type":"face","labelId":"face::Anna"}],"notificationChannels":{"push":true,"email":true,"sms":false},"notificationRecipients":["u2"],"notificationCooldownSeconds":60})")
      << "no modelVersion for a model without one";
  EXPECT_TRUE(detail->prefilled()) << "the refresh after the save prefilled again";
  EXPECT_EQ(detail->cooldownText(), "60");

  // Anna is still selected after the refresh, so adding Bob makes two labels in the update.
  detail->toggleLabel({"Bob", "face"});
  save();
  EXPECT_EQ(sent("POST"), 1) << "the second save updates";
  ASSERT_EQ(sent("PUT"), 1);
  EXPECT_EQ(lastBody("PUT").value("labels").toArray().size(), 2);
  // One entry after two saves: the update changed the first assignment and did not add another.
  EXPECT_EQ(store.value(LocalCameras::hashCameraId("l1")).size(), 1);

  failUpdates = true;
  save();
  // Compares only the start of the message, so the wording of the error after it is left open.
  EXPECT_TRUE(snacks.lastText().startsWith(texts().text(tx::camerasSaveAssignmentFailed, ""))) << snacks.lastText().toStdString();
  EXPECT_FALSE(detail->saving());
}

TEST_F(ModelDetailTest, SaveChecksComeInOrderAndASecondPressSendsNothing) {
  cameras({camera("c1", "Porch"), webcam("l1", "Desk", "cam-a", "Desk cam")});
  labels({labelJson("Anna", "face")});
  openDetail(model("m1", "Faces", "1.0"), {{"cam-a", "Desk cam"}});
  // Neither a label nor a camera is chosen, and the label message is the one shown. The camera
  // message appears only once a loaded label is selected.
  save();
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasSelectLabelAtLeastOne));
  detail->toggleLabel({"Ghost", "face"});
  save();
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasSelectLabelAtLeastOne)) << "a key that is not loaded is dropped";
  detail->toggleLabel({"Anna", "face"});
  save();
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasSelectCameraAtLeastOne));
  detail->setCameraTicked("c1", true);
  detail->chooseExecutionMode("cloud");
  detail->setCameraTicked("l1", true);
  // Chosen again with the webcam ticked, to show that cloud is refused directly too, and not only
  // undone by the tick.
  detail->chooseExecutionMode("cloud");
  EXPECT_EQ(detail->executionMode(), "local");
  // Leaves c1 as the only ticked camera, so one save means exactly one POST in the count below.
  detail->setCameraTicked("l1", false);

  struct Case {
    const char* text;
    int saved;
  };
  // Text that is no number gives the default 300, and numbers under 60 are raised to 60.
  for (const Case& c : {Case{"abc", 300}, Case{"30", 60}, Case{"60", 60}, Case{"90", 90}}) {
    EXPECT_EQ(AiModelDetailState::cooldownFromText(c.text), c.saved) << c.text;
  }

  // The delay keeps the first save open long enough for the second press to fall inside it.
  backend.on("POST", "/api/cameras/*", okReply({{"id", "z"}}).after(Millis(300)));
  bool first = false;
  // Starts the save without waiting for it. The flag tells later when it has ended.
  QCoro::connect(detail->saveAssignment(), detail.get(), [&] { first = true; });
  // The second save may start only once saving() is true, or it would not test a press during a
  // save.
  ASSERT_TRUE(driveUntil(clock, [&] { return detail->saving(); }));
  ASSERT_TRUE(runTask(detail->saveAssignment()));
  ASSERT_TRUE(driveUntil(clock, [&] { return first; }));
  EXPECT_EQ(sent("POST"), 1) << "a second press while saving sends nothing";
  const QJsonObject body = lastBody("POST");
  EXPECT_EQ(body.value("modelVersion"), "1.0");
  // The cooldown was never edited on this page, so the default is sent.
  EXPECT_EQ(body.value("notificationCooldownSeconds"), 300);
}

TEST(ModelDetailLabels, KeysOfAssignmentLabels) {
  struct Case {
    const char* what;
    CameraAiModelAssignmentLabel in;
    LabelType type;
    QString key;
  };
  // Label and type win over labelId when they are given. Otherwise the id is split at its first
  // "::", so face::Bob::2 is type face with label Bob::2. Without a separator the whole id is the
  // type.
  const Case cases[] = {
      {"label and type", {"Anna", "face", "ignored"}, {"Anna", "face"}, "face::Anna"},
      {"three pieces", {"", "", "face::Bob::2"}, {"Bob::2", "face"}, "face::Bob::2"},
      {"no separator", {"", "", "plate"}, {"Unnamed", "plate"}, "plate::Unnamed"},
      {"nothing", {"", "", ""}, {"Unnamed", "unknown"}, "unknown::Unnamed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AiModelDetailState::labelTypeFromAssignment(c.in), c.type) << c.what;
    // The key is built from the parsed type and label, so an incomplete id does not come back as
    // it was: plate becomes plate::Unnamed.
    EXPECT_EQ(AiModelDetailState::labelKey(c.type), c.key) << c.what;
  }
}
