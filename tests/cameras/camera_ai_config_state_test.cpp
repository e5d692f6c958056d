// The cameras screen's AI configuration on the TLS fake backend, a real
// preferences file and the fake clock: the sync with the backend, the
// prune to the current cameras, the view's callbacks, the pushes and the
// save, and the store's one order of writes.

#include "cameras_world.h"

#include "features/cameras/presentation/controller/camera_ai_config_state.h"
#include "l10n/keys/cameras.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// Fixture for a state built directly over a plain list of cameras, without the whole screen. Tests
// fill the preferences with `store`, set the backend's answers, call `makeState`, and then check
// both the maps in `ai` and what `stored` reads back.
class CameraAiConfigWorld : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    // A default answer for the label route; the test on available labels registers the same route
    // again with its own items.
    backend.on("GET", "/pictures/labelsAndTypes", okReply(QJsonObject{{"items", QJsonArray{}}}));
  }
  void TearDown() override {
    // The state goes first, because its callback reads this fixture and its requests go to the
    // backend that the base class is about to take down.
    ai.reset();
    CamerasWorld::TearDown();
  }
  // A configuration state over `cameras`.
  void makeState(QList<CameraItem> list) {
    cameras = std::move(list);
    // The callback returns the member as it is at the time of the call, so a camera appended later
    // is seen by the next sync. A second makeState drops the old state, and the new one knows only
    // what was stored.
    ai = std::make_unique<CameraAiConfigState>([this] { return cameras; });
  }
  static CameraItem network(const QString& id) {
    CameraItem c;
    c.id = id;
    c.name = id;
    c.type = QStringLiteral("ip");
    return c;
  }
  // A camera on this machine has both an id and a device id. Its settings are found under the
  // device id, as the test with capitals shows, and no AI configuration request is made for it.
  static CameraItem localCam(const QString& id, const QString& device) {
    CameraItem c;
    c.id = id;
    c.name = id;
    c.type = QStringLiteral("local");
    c.localDeviceId = device;
    return c;
  }
  // One value for everything the store holds, so a test can write or compare it in one go. In the
  // brace lists of the tests the order is labels, thresholds, cooldowns, users, switch.
  struct Stored {
    AIConfigStorage::LabelsByCamera labels;
    AIConfigStorage::NumberByCamera thresholds;
    AIConfigStorage::NumberByCamera cooldowns;
    AIConfigStorage::UsersByCamera users;
    bool enabled = true;
  };
  // Returns void because ASSERT_TRUE leaves the function it stands in with a plain return. The
  // switch is written by both calls with the same value.
  void store(const Stored& s) {
    ASSERT_TRUE(runTask(AIConfigStorage::saveConfig(s.labels, s.thresholds, s.cooldowns, s.users, s.enabled)));
    ASSERT_TRUE(runTask(AIConfigStorage::saveEnabled(s.enabled)));
  }
  // Reads the preferences directly and not through `ai`, so a test can tell a saved value from one
  // that is only in the maps.
  Stored stored() {
    Stored s;
    s.labels = taskResult(AIConfigStorage::loadConfig());
    s.users = taskResult(AIConfigStorage::loadNotificationUsers());
    s.cooldowns = taskResult(AIConfigStorage::loadNotificationCooldownMinutes());
    s.thresholds = taskResult(AIConfigStorage::loadNotificationConfidenceThresholds());
    s.enabled = taskResult(AIConfigStorage::loadEnabled());
    return s;
  }
  static FakeReply configReply(const QJsonObject& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // The server counts the cooldown in seconds while the state and the store count minutes. The
  // modified date matters: without it the sync leaves the camera's numbers unset.
  static QJsonObject storedConfig(int cooldownSeconds, bool enabled, int threshold = 50) {
    return QJsonObject{{"enabled", enabled},
                       {"confidenceThreshold", threshold},
                       {"notificationCooldownSeconds", cooldownSeconds},
                       {"notificationRecipients", QJsonArray{}},
                       {"modifiedDate", "2026-03-01T10:00:00.000Z"}};
  }
  // Answers per camera id; a missing one fails with 500.
  void serveConfigs(QMap<QString, QJsonObject> byCamera) {
    // The map is captured by value because the handler runs long after serveConfigs has returned.
    // The whole path is compared, so an id must match exactly, capitals included.
    backend.on("GET", "/api/cameras/*", [byCamera](const RecordedRequest& r) {
      for (auto it = byCamera.cbegin(); it != byCamera.cend(); ++it)
        if (r.path == "/api/cameras/" + it.key() + "/ai-config") return configReply(it.value());
      return FakeReply::raw(500);
    });
  }
  // Picks the AI configuration calls of one method out of the log, in the order they were logged,
  // so label or camera list requests don't disturb the counts.
  QList<RecordedRequest> aiConfigRequests(const QString& method) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requests())
      if (r.method == method && r.path.endsWith("/ai-config")) out << r;
    return out;
  }

  QList<CameraItem> cameras;
  std::unique_ptr<CameraAiConfigState> ai;
};

// Mind the order of the three flags: email, sms, push. Left out, they are all off, which is also
// how a recipient joins through the view.
UserNotificationConfig person(const QString& id, const QString& name, QStringList labels = {}, bool email = false,
                              bool sms = false, bool push = false) {
  return UserNotificationConfig(id, name, std::move(labels), email, sms, push);
}

}  // namespace

// The five network cameras each stand for one case: c1 has recipients on both sides, c2 and c3
// test rounding, c4 fails, and c5 has no modified date. The switch starts stored as off, so that
// turning it on is a visible change.
TEST_F(CameraAiConfigWorld, TheSyncTakesTheServersNumbersAndSwitchAndUnitesTheRecipients) {
  store({{{"c1", {"Ann"}}, {"c4", {"Bo"}}},
         {{"c4", 70}},
         {{"c4", 7}},
         {{"c1", {person("U2", "Bob", {"Ann"}, false, false, true)}}},
         false});
  QJsonObject c1 = storedConfig(30, false, 60);
  // "u2" meets the stored "U2", " u3 " is trimmed and the blank entry is dropped, which leaves two
  // recipients.
  c1.insert("notificationRecipients", QJsonArray{"u2", " u3 ", " "});
  // These channels go to the newcomer u3 only. U2 keeps its own setting, push without email,
  // although the server says the opposite.
  c1.insert("notificationChannels", QJsonObject{{"email", true}, {"push", false}, {"sms", false}});
  // Its threshold of 90 and its 600 seconds must not be taken, but its recipient must: the missing
  // date holds back the numbers alone.
  QJsonObject c5{{"enabled", true},
                 {"confidenceThreshold", 90},
                 {"notificationCooldownSeconds", 600},
                 {"notificationRecipients", QJsonArray{"u9"}},
                 {"notificationChannels", QJsonObject{{"push", true}}}};
  serveConfigs({{"c1", c1}, {"c2", storedConfig(90, false)}, {"c3", storedConfig(0, true)}, {"c5", c5}});
  makeState({network("c1"), network("c2"), network("c3"), network("c4"), network("c5"), localCam("l1", "v1")});
  // The spy has to be in place before loadConfig, since the sync that emits the signal runs inside
  // it.
  QSignalSpy handed(ai.get(), &CameraAiConfigState::backgroundDetectionApplied);
  ASSERT_TRUE(runTask(ai->loadConfig()));

  struct Case {
    const char* key;
    int cooldown;
    int confidence;
  };
  // Seconds become whole minutes: 30 gives 1, 90 gives 2, and 0 is lifted to 1. c4 keeps its local
  // 7 and 70, and c5 falls back to the defaults 5 and 50.
  for (const Case& k : {Case{"c1", 1, 60}, Case{"c2", 2, 50}, Case{"c3", 1, 50}, Case{"c4", 7, 70}, Case{"c5", 5, 50}}) {
    EXPECT_EQ(ai->cooldownMinutesFor(k.key), k.cooldown) << k.key;
    EXPECT_EQ(ai->confidenceFor(k.key), k.confidence) << k.key;
  }
  // The lookup above answered 5 for c5, so only the map itself shows that nothing was written for
  // it.
  EXPECT_FALSE(ai->cooldownMinutesByCamera().contains("c5")) << "no modified date: the numbers stay unset";
  EXPECT_EQ(ai->recipientsFor("c5"), QList<UserNotificationConfig>{person("u9", "", {}, false, false, true)});
  EXPECT_EQ(ai->recipientsFor("c1"),
            (QList<UserNotificationConfig>{person("U2", "Bob", {"Ann"}, false, false, true),
                                           person("u3", "", {}, true, false, false)}))
      << "matched by lower-cased id; the newcomer takes the server's channels";
  EXPECT_EQ(ai->labelsFor("c4"), QStringList{"Bo"}) << "a failing GET keeps the camera's local values";
  EXPECT_TRUE(ai->backgroundAiEnabled()) << "c3 is stored enabled";
  ASSERT_EQ(handed.size(), 1);
  EXPECT_TRUE(handed.first().first().toBool());
  // c4 counts as well, since it was asked and failed.
  EXPECT_EQ(aiConfigRequests("GET").size(), 5) << "the local camera is never asked";
  EXPECT_EQ(aiConfigRequests("GET").first().query.queryItemValue("userId"), "u1");

  // Polled and not read once, so the check also holds if the sync's write lands after loadConfig
  // has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return stored().cooldowns.value("c2") == 2; }, 3000));
  EXPECT_TRUE(stored().enabled);
  EXPECT_EQ(stored().users.value("c1").size(), 2);
}

TEST_F(CameraAiConfigWorld, ASyncAskedWhileAnotherReadsTheSameCamerasWaitsForItsAnswers) {
  // Every answer is held until `answer` completes.
  Completer<bool> answer;
  // The copies of `answer` in the handler and in the coroutine share one completion with the local
  // variable, so a single complete() releases all requests held so far.
  backend.on("GET", "/api/cameras/*", [answer](const RecordedRequest& r) {
    // Worked out before the coroutine starts, so the reference to the request isn't needed across
    // the wait.
    const bool second = r.path == "/api/cameras/c2/ai-config";
    return FakeReply::deferred([answer, second]() -> QCoro::Task<FakeReply> {
      (void)co_await answer.future();
      co_return second ? configReply(storedConfig(180, true)) : FakeReply::raw(404);
    });
  });
  makeState({network("c1"), network("c2")});
  std::vector<QCoro::Task<>> syncs;
  // A QCoro task runs at once up to its first suspension, so both syncs are under way before
  // either is awaited.
  syncs.push_back(ai->syncFromServer());
  syncs.push_back(ai->syncFromServer());
  // Two syncs over two cameras make 2 requests and not 4, because the second one joined the first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return aiConfigRequests("GET").size() == 2; }, 3000));
  // Another camera: a sync of its own, which a third one joins.
  cameras.append(network("c3"));
  // The list now differs from the one being read, so this sync asks for all three cameras: 2 + 3 =
  // 5. The fourth sync finds the same list in progress and adds none; on its own it would bring
  // the count to 8.
  syncs.push_back(ai->syncFromServer());
  syncs.push_back(ai->syncFromServer());
  ASSERT_TRUE(QTest::qWaitFor([&] { return aiConfigRequests("GET").size() == 5; }, 3000));
  // The wait above ends the moment five requests are there. This pause gives an unwanted sixth the
  // time to show up.
  QTest::qWait(50);
  EXPECT_EQ(aiConfigRequests("GET").size(), 5);
  answer.complete(true);
  ASSERT_TRUE(runTask(waitAll(std::move(syncs))));
  // 180 seconds are 3 minutes. c1 got a 404, which doesn't stop c2's answer from being used.
  EXPECT_EQ(ai->cooldownMinutesFor("c2"), 3) << "the joined sync's answers are taken";

  // Once the syncs are over, the next one asks again.
  ASSERT_TRUE(runTask(ai->syncFromServer()));
  // Three cameras asked once more: 5 + 3 = 8. The completer is already done, so these answers are
  // no longer held back.
  EXPECT_EQ(aiConfigRequests("GET").size(), 8);
}

// The switch is on in the store and on at the server. The signal reports a change made by the
// sync, so here it must stay silent.
TEST_F(CameraAiConfigWorld, ASyncWhoseSwitchStaysTheSameHandsNothingOver) {
  store({{{"c1", {"Ann"}}}, {}, {}, {}, true});
  serveConfigs({{"c1", storedConfig(300, true)}});
  makeState({network("c1")});
  QSignalSpy handed(ai.get(), &CameraAiConfigState::backgroundDetectionApplied);
  ASSERT_TRUE(runTask(ai->loadConfig()));
  EXPECT_TRUE(ai->backgroundAiEnabled());
  EXPECT_EQ(handed.size(), 0);
}

TEST_F(CameraAiConfigWorld, PruningKeepsTheCurrentCamerasOnly) {
  // No camera known yet: nothing is pruned.
  store({{{"gone", {"Ann"}}}, {}, {}, {}, true});
  makeState({});
  // An empty list can mean that the cameras haven't been loaded yet. Pruning against it would wipe
  // every stored entry.
  ASSERT_TRUE(runTask(ai->pruneToCurrentCameras()));
  EXPECT_EQ(stored().labels.keys(), QStringList{"gone"});

  // A gone camera leaves store and maps; one with recipients but no labels gets an empty list.
  store({{{"gone", {"Ann"}}, {"c1", {"Bo"}}},
         {{"gone", 80}},
         {{"c2", 3}},
         {{"c2", {person("u2", "Bob")}}},
         false});
  // "C2 " is written with a capital and a trailing space on purpose: its key is the trimmed,
  // lower-cased "c2", which matches the stored recipients and cooldown.
  makeState({network("c1"), network("C2 ")});
  ASSERT_TRUE(runTask(ai->loadConfig()));
  // Loading alone doesn't prune. The entry has to be in the maps here, or the checks after the
  // prune would prove nothing.
  ASSERT_TRUE(ai->labelsByCamera().contains("gone"));
  ASSERT_TRUE(runTask(ai->pruneToCurrentCameras()));
  const Stored after = stored();
  EXPECT_EQ(after.labels, (AIConfigStorage::LabelsByCamera{{"c1", {"Bo"}}, {"c2", {}}}));
  EXPECT_FALSE(after.thresholds.contains("gone"));
  EXPECT_EQ(after.cooldowns.value("c2"), 3);
  // Pruning rewrites the store, and the switch must come through that with its old value.
  EXPECT_FALSE(after.enabled);
  EXPECT_EQ(ai->labelsByCamera().keys(), (QStringList{"c1", "c2"}));
  EXPECT_FALSE(ai->confidenceByCamera().contains("gone"));
  EXPECT_EQ(ai->recipientsFor(" C2").size(), 1) << "every form of the key finds the entry";
  EXPECT_FALSE(ai->backgroundAiEnabled());
}

// Goes through the whole cameras state, since it is the camera list's reload that loads and prunes
// the configuration. The edit must survive in the maps without leaking into the store.
TEST_F(CameraAiConfigWorld, AnUnsavedEditSurvivesACameraListReload) {
  store({{{"c1", {"Ann"}}, {"c2", {"Bo"}}}, {}, {}, {}, true});
  backend.on("GET", "/api/cameras/*", FakeReply::raw(404));
  backend.on("GET", "/cameras", listReply({camera("c1", "Porch"), camera("c2", "Gate")}));
  startState();
  CameraAiConfigState& cfg = state->aiConfig();
  // Waits until the stored labels have arrived, so the edits below are made on loaded maps and not
  // overtaken by the first load.
  ASSERT_TRUE(QTest::qWaitFor([&] { return cfg.labelsFor("c2") == QStringList{"Bo"}; }, 3000));
  cfg.toggleLabel("c1", "Cy");
  cfg.setConfidence("c1", 77);
  ASSERT_TRUE(cfg.hasUnsavedEdits());

  // The second list lacks c2, so the same reload has to prune one camera and leave the other's
  // edit alone.
  backend.on("GET", "/cameras", listReply({camera("c1", "Porch")}));
  ASSERT_TRUE(runTask(state->load(), Millis(15000)));
  EXPECT_EQ(cfg.labelsFor("c1"), (QStringList{"Ann", "Cy"}));
  EXPECT_EQ(cfg.confidenceFor("c1"), 77);
  EXPECT_FALSE(cfg.labelsByCamera().contains("c2")) << "the gone camera leaves the maps";
  const Stored after = stored();
  // The prune writes back what the store held for c1, which is "Ann" without the unsaved "Cy".
  // Writing the maps instead would save the edit behind the user's back.
  EXPECT_EQ(after.labels, (AIConfigStorage::LabelsByCamera{{"c1", {"Ann"}}})) << "the store keeps its own entries";

  // Once saved, a reload takes the store again.
  backend.on("PUT", "/api/cameras/*", okReply());
  ASSERT_TRUE(runTask(cfg.save()));
  EXPECT_FALSE(cfg.hasUnsavedEdits());
  ASSERT_TRUE(runTask(state->load(), Millis(15000)));
  EXPECT_EQ(stored().labels.value("c1"), (QStringList{"Ann", "Cy"}));
}

TEST_F(CameraAiConfigWorld, TheViewsCallbacksEditTheMaps) {
  makeState({network("c1")});
  // The steps build on each other: all of them run in order on one state, so moving or removing
  // one changes what the later ones find.
  struct Step {
    const char* what;
    std::function<void(CameraAiConfigState&)> act;
    std::function<bool(const CameraAiConfigState&)> holds;
  };
  // The steps read recipients with value(0), which gives a default entry for an empty list, so a
  // missing recipient fails the check and doesn't crash. Camera keys match in any form, but
  // recipient ids must match exactly here: "U2" doesn't find "u2".
  const auto rec = [](const CameraAiConfigState& s) { return s.recipientsFor("c1"); };
  const Step steps[] = {
      {"a label is appended", [](auto& s) { s.toggleLabel("c1", "Ann"); },
       [](const auto& s) { return s.labelsFor("c1") == QStringList{"Ann"}; }},
      {"a second label, by another form of the key", [](auto& s) { s.toggleLabel(" C1", "Bo"); },
       [](const auto& s) { return s.labelsFor("c1") == (QStringList{"Ann", "Bo"}); }},
      {"a held label is removed", [](auto& s) { s.toggleLabel("c1", "Ann"); },
       [](const auto& s) { return s.labelsFor("c1") == QStringList{"Bo"}; }},
      {"a recipient joins with every channel off", [](auto& s) { s.toggleRecipient("c1", "u2", "Bob"); },
       [&](const auto& s) { return rec(s) == QList<UserNotificationConfig>{person("u2", "Bob")}; }},
      {"a recipient label", [](auto& s) { s.toggleRecipientLabel("c1", "u2", "Bo"); },
       [&](const auto& s) { return rec(s).value(0).watchLabels() == QStringList{"Bo"}; }},
      {"the label of an unknown recipient", [](auto& s) { s.toggleRecipientLabel("c1", "U2", "Cy"); },
       [&](const auto& s) { return rec(s).value(0).watchLabels() == QStringList{"Bo"}; }},
      {"email and push", [](auto& s) { s.toggleChannel("c1", "u2", "email"); s.toggleChannel("c1", "u2", "push"); },
       [&](const auto& s) { return rec(s).value(0).email() && rec(s).value(0).push() && !rec(s).value(0).sms(); }},
      {"an unknown channel", [](auto& s) { s.toggleChannel("c1", "u2", "fax"); },
       [&](const auto& s) { return rec(s) == QList<UserNotificationConfig>{person("u2", "Bob", {"Bo"}, true, false, true)}; }},
      {"an unknown recipient's channel", [](auto& s) { s.toggleChannel("c1", "u9", "sms"); },
       [&](const auto& s) { return rec(s).size() == 1 && !rec(s).value(0).sms(); }},
      {"cooldown 0 is 5", [](auto& s) { s.setCooldownMinutes("c1", 0); },
       [](const auto& s) { return s.cooldownMinutesByCamera().value("c1") == 5; }},
      {"cooldown 12", [](auto& s) { s.setCooldownMinutes("c1", 12); },
       [](const auto& s) { return s.cooldownMinutesFor("c1") == 12; }},
      {"confidence 0 is 1", [](auto& s) { s.setConfidence("c1", 0); },
       [](const auto& s) { return s.confidenceFor("c1") == 1; }},
      {"confidence 150 is 100", [](auto& s) { s.setConfidence("c1", 150); },
       [](const auto& s) { return s.confidenceFor("c1") == 100; }},
      {"the recipient leaves", [](auto& s) { s.toggleRecipient("c1", "u2", "Bob"); },
       [&](const auto& s) { return rec(s).isEmpty(); }},
  };
  for (const Step& step : steps) {
    step.act(*ai);
    EXPECT_TRUE(step.holds(*ai)) << step.what;
  }
  EXPECT_TRUE(ai->hasUnsavedEdits());
  EXPECT_TRUE(stored().labels.isEmpty()) << "edits reach the store only on save";
}

TEST_F(CameraAiConfigWorld, PushesCarryEachCamerasNumbersAndRecipients) {
  // Zeros in the store are no usable numbers. The push must turn the threshold into 1 and the
  // cooldown into the default 5 minutes, sent as 300 seconds.
  store({{}, {{"c1", 0}}, {{"c1", 0}, {"c2", 3}}, {}, false});
  backend.on("PUT", "/api/cameras/*", okReply());
  makeState({network("c1"), network("c2"), localCam("l1", "v1")});
  ASSERT_TRUE(runTask(ai->loadConfig()));
  ai->toggleRecipient("c1", " u2 ", "Bob");
  ai->toggleChannel("c1", " u2 ", "email");
  // The map compares ids as written, so "u2" joins as a second entry beside " u2 " and doesn't
  // remove it. The push trims both and sends a single "u2".
  ai->toggleRecipient("c1", "u2", "Bob again");
  ai->toggleChannel("c1", "u2", "sms");
  // A blank id may sit in the map, but the push drops it together with its channel, which is why
  // push stays false in c1's body.
  ai->toggleRecipient("c1", " ", "Nobody");
  ai->toggleChannel("c1", " ", "push");
  ai->toggleRecipient("c1", "u3", "Cy");
  ai->setConfidence("c2", 150);
  // Turning the switch pushes at once, without a save. The local camera gets no request, so two
  // PUTs are expected.
  ai->setBackgroundAiEnabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return aiConfigRequests("PUT").size() == 2; }, 3000));
  // Keyed by path, so the comparison doesn't depend on which camera is pushed first.
  QMap<QString, QJsonObject> bodies;
  for (const RecordedRequest& r : aiConfigRequests("PUT")) bodies.insert(r.path, r.json());
  // The server holds one set of channels per camera, so those of its recipients are joined: email
  // from " u2 " and sms from "u2" make both true.
  EXPECT_EQ(bodies.value("/api/cameras/c1/ai-config"),
            (QJsonObject{{"enabled", true},
                         {"confidenceThreshold", 1},
                         {"notificationRecipients", QJsonArray{"u2", "u3"}},
                         {"notificationCooldownSeconds", 300},
                         {"notificationChannels", QJsonObject{{"push", false}, {"email", true}, {"sms", true}}}}));
  EXPECT_EQ(bodies.value("/api/cameras/c2/ai-config"),
            (QJsonObject{{"enabled", true},
                         {"confidenceThreshold", 100},
                         {"notificationRecipients", QJsonArray{}},
                         {"notificationCooldownSeconds", 180},
                         {"notificationChannels", QJsonObject{{"push", false}, {"email", false}, {"sms", false}}}}))
      << "unsaved edits ride along with the switch";
  ASSERT_TRUE(QTest::qWaitFor([&] { return stored().enabled; }, 3000)) << "the switch is stored at once";
}

TEST_F(CameraAiConfigWorld, OnlyLocalCamerasOrNoUserIdNeverReachTheBackend) {
  makeState({localCam("l1", "v1"), localCam("l2", "v2")});
  ASSERT_TRUE(runTask(ai->loadConfig()));
  ai->setBackgroundAiEnabled(false);
  ASSERT_TRUE(runTask(ai->save()));
  EXPECT_FALSE(ai->backgroundAiEnabled());
  EXPECT_TRUE(aiConfigRequests("GET").isEmpty());
  EXPECT_TRUE(aiConfigRequests("PUT").isEmpty());

  signIn("");
  makeState({network("c1")});
  // Clears the log of what came before, so the last check can demand that no request of any kind
  // was made.
  backend.clearLog();
  ASSERT_TRUE(runTask(ai->loadAvailableLabels()));
  ASSERT_TRUE(runTask(ai->loadConfig()));
  ASSERT_TRUE(runTask(ai->pushToServer()));
  EXPECT_TRUE(ai->availableLabels().isEmpty());
  EXPECT_TRUE(backend.requests().isEmpty());
}

// The type plays no part: "Ann" is there as a face and as an object and is listed once, and "Cat"
// is listed though it is no face.
TEST_F(CameraAiConfigWorld, TheAvailableLabelsAreTheDistinctLabelsOfThePictures) {
  backend.on("GET", "/pictures/labelsAndTypes",
             okReply(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "Ann"}, {"type", "face"}},
                                                      QJsonObject{{"label", ""}, {"type", "face"}},
                                                      QJsonObject{{"label", "Cat"}, {"type", "object"}},
                                                      QJsonObject{{"label", "Ann"}, {"type", "object"}}}}}));
  makeState({});
  ASSERT_TRUE(runTask(ai->loadAvailableLabels()));
  EXPECT_EQ(ai->availableLabels(), (QStringList{"Ann", "Cat"}));
}

TEST_F(CameraAiConfigWorld, ASaveSaysWhetherTheServerTookIt) {
  makeState({network("c1"), network("c2")});
  ai->toggleLabel("c1", "Ann");
  backend.on("PUT", "/api/cameras/*", FakeReply::raw(500));
  QSignalSpy changes(ai.get(), &CameraAiConfigState::changed);
  // The task runs up to its first suspension within this call, so isSaving is already true on the
  // next line, before the event loop has turned.
  auto saving = ai->save();
  EXPECT_TRUE(ai->isSaving());
  ASSERT_TRUE(runTask(std::move(saving)));
  EXPECT_FALSE(ai->isSaving());
  // The number in the message is the count of cameras whose PUT failed: 2 here, and 1 below where
  // only c2 fails.
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasSavedServerSyncFailed, 2));
  EXPECT_EQ(stored().labels.value("c1"), QStringList{"Ann"}) << "the local save stays";

  backend.on("PUT", "/api/cameras/*", [](const RecordedRequest& r) {
    return r.path.contains("c2") ? FakeReply::raw(500) : okReply();
  });
  ASSERT_TRUE(runTask(ai->save()));
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasSavedServerSyncFailed, 1));

  backend.on("PUT", "/api/cameras/*", okReply());
  ASSERT_TRUE(runTask(ai->save()));
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasConfigSaved));

  signIn("");
  ASSERT_TRUE(runTask(ai->save()));
  // Only the start is compared, which leaves room for whatever the message adds after it.
  EXPECT_TRUE(snacks.lastText().startsWith(texts().text(tx::camerasSaveConfigFailed, ""))) << snacks.lastText().toStdString();
}

// Keys are trimmed and lower-cased, while the request path keeps the capitals and loses only the
// leading space. If saving and loading formed the key differently, the labels would be pruned or
// show up as a second entry.
TEST_F(CameraAiConfigWorld, ACameraIdWithCapitalsKeepsItsLabelsAcrossAReload) {
  backend.on("PUT", "/api/cameras/*", okReply());
  const CameraItem porch = network(" Porch-A");
  const CameraItem desk = localCam("LOCAL_Desk", "Video-Dev-2");
  makeState({porch, desk});
  ai->toggleLabel(CameraAiConfigState::cameraKey(porch), "Ann");
  ai->toggleLabel(CameraAiConfigState::cameraKey(desk), "Bo");
  ASSERT_TRUE(runTask(ai->save()));
  EXPECT_EQ(aiConfigRequests("PUT").first().path, "/api/cameras/Porch-A/ai-config") << "the server keeps the id";

  // A fresh state with empty maps, so the labels found below can only have come from the store.
  makeState({porch, desk});
  ASSERT_TRUE(runTask(ai->loadConfig()));
  ASSERT_TRUE(runTask(ai->pruneToCurrentCameras()));
  EXPECT_EQ(ai->labelsFor(CameraAiConfigState::cameraKey(porch)), QStringList{"Ann"});
  EXPECT_EQ(ai->labelsFor("Video-Dev-2"), QStringList{"Bo"}) << "as the face loop looks it up";
  EXPECT_EQ(ai->labelsByCamera().size(), 2) << "no second entry";
}

// Both tasks are started before either is awaited, and they are awaited in reverse, so the result
// must come from the store's own queue. A prune that read too early would write c1 back without
// "Bo", and a save that wrote last could bring "gone" back.
TEST_F(CameraAiConfigWorld, ASaveAndAPruneStartedTogetherLeaveTheLaterWrite) {
  store({{{"c1", {"Ann"}}, {"gone", {"Old"}}}, {}, {}, {}, true});
  backend.on("PUT", "/api/cameras/*", okReply());
  makeState({network("c1")});
  ASSERT_TRUE(runTask(ai->loadConfig()));
  ai->toggleLabel("c1", "Bo");
  auto saving = ai->save();
  auto pruning = ai->pruneToCurrentCameras();
  ASSERT_TRUE(runTask(std::move(pruning)));
  ASSERT_TRUE(runTask(std::move(saving)));
  EXPECT_EQ(stored().labels, (AIConfigStorage::LabelsByCamera{{"c1", {"Ann", "Bo"}}}))
      << "the prune read what the save wrote";
}
