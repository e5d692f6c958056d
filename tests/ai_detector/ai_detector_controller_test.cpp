// The AI detector page's controller on the TLS fake backend and a real
// preferences store: labels, pictures, offline drafts with their uploads,
// and the training form. The backend refuses a query's userId that is not
// the bearer token's user.

#include "support/test_world.h"

#include "features/ai_models/presentation/controller/ai_detector_controller.h"
#include "features/ai_models/presentation/controller/detector_labels.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/runtime/async.h"

#include <deque>

namespace {

// Runs AiDetectorController through ports that a test scripts beforehand, and judges it by three
// traces: the messages it shows, the requests the backend recorded and the text left in
// Preferences. A test first registers replies or seeds Preferences, then calls start(), which
// builds the controller and waits for its first loads. Later actions go through run(), which
// awaits the task and then waits until loads and draft writes have ended. The ports read the
// fixture's members when they are called, so an answer has to be set before the action that asks
// for it.
FakeReply detectorOk(const QJsonValue& data = QJsonValue()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// One multipart field's value.
QByteArray formField(const QByteArray& body, const QByteArray& name) {
  // The value lies between the blank line that ends the part's headers and the next boundary, and
  // the 4 skips the blank line's own bytes. A part with name="label", a blank line and cup gives
  // "cup". An absent name gives an empty array, and a value that itself held a line break followed
  // by two dashes would be cut there.
  const QByteArray head = "name=\"" + name + "\"";
  qsizetype at = body.indexOf(head);
  if (at < 0) return {};
  at = body.indexOf("\r\n\r\n", at) + 4;
  return body.mid(at, body.indexOf("\r\n--", at) - at);
}

// Holds the controller together with the scripted answers of its ports and a record of what it
// asked them.
class AiDetectorWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1", "access-1");
    // Only requests that carry a userId are checked, and both the id and the bearer token must be
    // those of the signed-in user. Returning nullopt lets the request go on to the registered
    // replies, so a wrong user shows up as a 403 in whichever test caused it.
    backend.setFilter([](const RecordedRequest& r) -> std::optional<FakeReply> {
      if (r.query.hasQueryItem("userId") && (r.query.queryItemValue("userId") != "u1" || r.header("Authorization") != "Bearer access-1"))
        return FakeReply::json(QJsonObject{{"success", false}, {"message", "Forbidden"}}, 403);
      return std::nullopt;
    });
    // The loads that start() waits for need an answer in every test, so the defaults are
    // well-formed but empty lists. A test replaces one by calling on() again with the same method
    // and path.
    backend.on("GET", "/pictures/labelsAndTypes", detectorOk(QJsonObject{{"items", QJsonArray{}}}));
    backend.on("GET", "/pictures/byLabelAndType", detectorOk(QJsonObject{{"pictures", QJsonArray{}}}));
    backend.on("GET", "/ai-models/catalog", detectorOk(QJsonObject{{"items", QJsonArray{}}}));
    // A bare 200 without the success envelope is enough for an upload to count as done.
    backend.on("POST", "/pictures", FakeReply::raw(200));
    for (const char* path : {"/pictures/boundingBox", "/pictures/labelAndType"}) backend.on("PUT", path, detectorOk());
    for (const char* path : {"/pictures/delete", "/pictures/deleteByLabelAndType"}) backend.on("DELETE", path, detectorOk());
  }
  // The ports hold a pointer to this fixture, and c is declared before the answers they read, so
  // plain member destruction would end it after them. Dropping it here ends the controller while
  // everything it can reach still exists.
  void TearDown() override { c.reset(); }

  // Each lambda captures the fixture rather than a value, so one controller can get different
  // answers from one action to the next.
  AiDetectorPorts ports() {
    AiDetectorPorts p;
    p.showMessage = [this](const QString& text) { shown << text; };
    p.chooseSource = [this]() -> QCoro::Task<QString> { QString answer = source;
      co_return answer;
    };
    p.takePhoto = [this]() -> QCoro::Task<std::optional<QByteArray>> { std::optional<QByteArray> answer = photo;
      co_return answer;
    };
    p.pickImage = [this]() -> QCoro::Task<std::optional<QByteArray>> { std::optional<QByteArray> answer = picked;
      co_return answer;
    };
    // Requests are recorded in order and answers are taken from the front of the queue, one for
    // each opening. With the queue empty the answer is an empty map, which the controller takes as
    // an editor closed without a result.
    p.openEditor = [this](PictureEditorRequest r) -> QCoro::Task<QVariantMap> {
      editorRequests.append(r);
      QVariantMap answer;
      if (!editorAnswers.empty()) {
        answer = editorAnswers.front();
        editorAnswers.pop_front();
      }
      co_return answer;
    };
    p.confirm = [this](QString, QString) -> QCoro::Task<bool> { bool answer = confirmAnswer;
      co_return answer;
    };
    // Records whether the controller asked for the type to be locked, then answers with renameTo,
    // which stays set and so serves later calls too.
    p.editLabel = [this](LabelType, bool locked) -> QCoro::Task<std::optional<LabelType>> {
      lockedTypes.append(locked);
      std::optional<LabelType> answer = renameTo;
      co_return answer;
    };
    return p;
  }
  // Replies and stored preferences must be in place before this call, because the controller loads
  // from both as it starts. Calling it again replaces the controller, which gives a test a fresh
  // one over the same stores.
  void start() {
    c = std::make_unique<AiDetectorController>(ports());
    c->start();
    settle();
  }
  // Draft writes are waited for as well as loads, so that stored() reads the finished text and not
  // the one before it.
  void settle() {
    ASSERT_TRUE(driveUntil(clock, [&] { return !c->loadingLabels() && !c->loadingModels() && !c->persistingDrafts(); }));
  }
  // The task's own end is not enough, since an action may set off a reload or a draft write that
  // outlasts it. A failed assertion leaves only this helper, not the test that called it.
  void run(QCoro::Task<> task) {
    ASSERT_TRUE(runTask(std::move(task), Millis(10000)));
    settle();
  }
  // A key that is absent reads as an empty string; use contains() to tell the two apart.
  QString stored(const QString& key) { return Preferences::instance().getString(key).value_or(QString()); }
  // Builds the map the editor answers with when a region is kept as a draft. The bytes carry the
  // label, so "cat" gives PNG-cat and a test can tell them from the picked image. The default
  // points are two opposite corners inside the 100 by 80 drawing space.
  static QVariantMap pendingAnswer(const QString& label, const QString& type, QList<QPointF> points = {{10, 10}, {50, 40}}) {
    QVariantList list;
    for (const QPointF& p : points) list.append(QVariantMap{{"x", p.x()}, {"y", p.y()}});
    return QVariantMap{{"pending", QVariantMap{{"bytes", QByteArray("PNG-" + label.toUtf8())},
                                               {"label", label},
                                               {"type", type},
                                               {"points", list},
                                               {"drawWidth", 100},
                                               {"drawHeight", 80},
                                               {"colorHex", "#00FF00"},
                                               {"opacity", 0.3}}}};
  }
  // Adds a draft to `row` through the gallery and the editor.
  void addDraft(const LabelType& row, const QString& type = {}) {
    source = "gallery";
    picked = QByteArray("picked");
    // One answer is queued for the one editor that addPicture opens, so the queue is as long after
    // the call as before it. The answer must be queued before run(), as the editor port does not
    // wait for one.
    editorAnswers.push_back(pendingAnswer(row.label, type.isEmpty() ? row.type : type));
    run(c->addPicture(row));
  }

  std::unique_ptr<AiDetectorController> c;
  QStringList shown;
  // The tests use "gallery", which leads to pickImage, and "camera", which leads to takePhoto.
  QString source;
  // Without a value the camera counts as unavailable.
  std::optional<QByteArray> photo;
  std::optional<QByteArray> picked;
  std::deque<QVariantMap> editorAnswers;
  QList<PictureEditorRequest> editorRequests;
  bool confirmAnswer = true;
  std::optional<LabelType> renameTo;
  // One entry for each time the label dialog was asked for, in call order.
  QList<bool> lockedTypes;
};

TEST_F(AiDetectorWorld, LabelsComeFromEitherListFormOrTheStoredLabels) {
  struct Case {
    QJsonObject data;
    QString storedLabels;
    QList<LabelType> expected;
  };
  // The first case has capitalised keys and an entry without a type, which is dropped. In the
  // second, two plain lists are joined and the single type serves both labels. With no types at
  // all the label becomes "face". Empty data falls back to the stored labels, where a missing type
  // is kept as an empty one and the number 3 is skipped.
  const QList<Case> cases = {
      {QJsonObject{{"Items", QJsonArray{QJsonObject{{"Label", "cat"}, {"Type", "object"}}, QJsonObject{{"label", "x"}}}}}, {},
       {{"cat", "object"}}},
      {QJsonObject{{"labels", QJsonArray{"bob", "eve"}}, {"types", QJsonArray{"object"}}}, {}, {{"bob", "object"}, {"eve", "object"}}},
      {QJsonObject{{"labels", QJsonArray{"bob"}}}, {}, {{"bob", "face"}}},
      {QJsonObject{}, R"([{"label":"cat","type":"object"},{"label":"bob"},3])", {{"cat", "object"}, {"bob", ""}}},
  };
  for (const Case& k : cases) {
    backend.on("GET", "/pictures/labelsAndTypes", detectorOk(k.data));
    // Written on each pass, also when the case has no stored labels, so that one case's list
    // cannot answer for another.
    ASSERT_TRUE(Preferences::instance().setString("uploads_labels", k.storedLabels));
    start();
    EXPECT_EQ(c->labels(), k.expected);
    // Training starts with the first label alone selected.
    EXPECT_EQ(c->trainLabelSelections(), QStringList{DetectorLabels::keyFor(k.expected.first())});
  }
  EXPECT_EQ(backend.requestsTo("/pictures/labelsAndTypes").last().query.queryItemValue("userId"), "u1");
}

TEST_F(AiDetectorWorld, AFailedLabelLoadKeepsTheDraftedRowsAndSaysNothing) {
  // The draft is the only source of a row here, since the server answers 500 and no labels are
  // stored.
  const QByteArray image = QByteArray("img").toBase64();
  ASSERT_TRUE(Preferences::instance().setString(
      kPendingDraftsKey, QString::fromLatin1(R"([{"label":"dog","type":"object","image":")" + image + R"("}])")));
  backend.on("GET", "/pictures/labelsAndTypes", FakeReply::json(QJsonObject{{"success", false}}, 500));
  start();
  EXPECT_EQ(c->labels(), (QList<LabelType>{{"dog", "object"}}));
  EXPECT_EQ(c->draftsFor({"dog", "object"}).size(), 1);
  // The stored entry names no shape, and for this object label it is read as "region".
  EXPECT_EQ(c->draftsFor({"dog", "object"}).first().shape, "region");
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(AiDetectorWorld, OnlyTheLatestLabelLoadSetsTheList) {
  start();
  // This reply is held back for 2000 ms, so the load asked for first is answered last.
  backend.on("GET", "/pictures/labelsAndTypes",
             detectorOk(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "old"}, {"type", "face"}}}}}).after(Millis(2000)));
  fireAndForget(c->loadPictureLabels(), "test.labels");
  // The first request came from start(), so a count of two means the slow one has reached the
  // backend and has its "old" reply. Replacing the reply any sooner could hand "new" to both
  // loads.
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/pictures/labelsAndTypes").size() == 2; }));
  backend.on("GET", "/pictures/labelsAndTypes",
             detectorOk(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "new"}, {"type", "face"}}}}}));
  run(c->loadPictureLabels());
  EXPECT_EQ(c->labels(), (QList<LabelType>{{"new", "face"}}));
  // Moves the clock past the delay, then gives the event loop real time to deliver the late
  // answer. Without the wait the check below could pass before "old" had arrived at all.
  clock.advance(Millis(2500));
  QTest::qWait(200);
  EXPECT_EQ(c->labels(), (QList<LabelType>{{"new", "face"}}));
  EXPECT_FALSE(c->loadingLabels());
}

TEST_F(AiDetectorWorld, CreatesRenamesAndRetypesLabels) {
  backend.on("GET", "/pictures/labelsAndTypes", detectorOk(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "cat"}, {"type", "object"}}}}}));
  start();
  // Two spaces are blank once trimmed, and "a|||b" contains the separator that joins label and
  // type in a key. Both are refused with the same message.
  for (const QString bad : {"  ", "a|||b"}) {
    c->setNewLabelText(bad);
    c->createEmptyLabel();
  }
  EXPECT_EQ(shown, (QStringList{"Enter a label", "Enter a label"}));
  // Trimmed, this is the pair the server already listed, so no second row appears; the existing
  // one is opened. "Cat" differs in case and becomes a row of its own on top, still with the type
  // "object" chosen before.
  c->setNewLabelText("  cat ");
  c->setNewLabelType("object");
  c->createEmptyLabel();
  c->setNewLabelText("Cat");
  c->createEmptyLabel();
  EXPECT_EQ(c->labels(), (QList<LabelType>{{"Cat", "object"}, {"cat", "object"}}));
  EXPECT_TRUE(c->isExpanded({"cat", "object"}));
  EXPECT_TRUE(c->newLabelText().isEmpty());

  // A blank new name is refused before anything is sent.
  shown.clear();
  renameTo = LabelType{" ", "face"};
  run(c->updateLabelAndType({"cat", "object"}));
  EXPECT_EQ(shown, QStringList{"Enter a label"});
  EXPECT_TRUE(backend.requestsTo("/pictures/labelAndType").isEmpty());

  // The new name is trimmed before it is sent, which the joined query values below show: cat,
  // object, kitty and face with no space between them.
  renameTo = LabelType{" kitty ", "face"};
  run(c->updateLabelAndType({"cat", "object"}));
  const QUrlQuery q = backend.requestsTo("/pictures/labelAndType").last().query;
  EXPECT_EQ(q.queryItemValue("oldLabel") + q.queryItemValue("oldType") + q.queryItemValue("newLabel") + q.queryItemValue("newType"),
            "catobjectkittyface");
  EXPECT_EQ(shown.last(), "Label updated");

  // With pictures loaded the type is kept.
  backend.on("GET", "/pictures/byLabelAndType",
             detectorOk(QJsonObject{{"pictures", QJsonArray{QJsonObject{{"id", "p1"}, {"label", "cat"}, {"type", "object"}}}}}));
  // Whether the row is open or closed at this point, one of the two toggles opens it, and opening
  // loads its pictures.
  run(c->toggleExpand({"cat", "object"}));
  run(c->toggleExpand({"cat", "object"}));
  ASSERT_EQ(c->picturesFor({"cat", "object"}).size(), 1);
  // renameTo still asks for the type "face", but with a picture loaded the dialog is told to lock
  // the type and the request carries "object".
  run(c->updateLabelAndType({"cat", "object"}));
  EXPECT_EQ(lockedTypes, (QList<bool>{false, false, true}));
  // Three dialogs were answered, but the blank name sent nothing, so two requests are right.
  ASSERT_EQ(backend.requestsTo("/pictures/labelAndType").size(), 2) << shown.join("; ").toStdString();
  EXPECT_EQ(backend.requestsTo("/pictures/labelAndType").last().query.queryItemValue("newType"), "object");
}

TEST_F(AiDetectorWorld, DeletingALabelPurgesOnlyThatPairFromEachStore) {
  Preferences& prefs = Preferences::instance();
  const QString image = QString::fromLatin1(QByteArray("i").toBase64());
  // Written out as text so that it can be compared character for character after the purge. It
  // shares the label with the deleted draft and differs only in its type.
  const QString other = R"({"label":"cat","type":"face","image":")" + image + R"(","id":"keep"})";
  // Unreadable on purpose: this step cannot do its work, and the purge has to go on to the other
  // keys.
  ASSERT_TRUE(prefs.setString("uploads_labels", "{not json"));
  ASSERT_TRUE(prefs.setString(kPendingDraftsKey, R"([{"label":"cat","type":"object","image":")" + image + R"("},)" + other + "]"));
  ASSERT_TRUE(prefs.setString("uploads_draft", R"({"label":"cat","type":"object"})"));
  ASSERT_TRUE(prefs.setString("uploads_last", R"({"label":"cat","type":"face"})"));
  start();
  // The server's list is empty, so both rows come from the two drafts.
  ASSERT_EQ(c->labels().size(), 2);
  run(c->deleteLabel({"cat", "object"}));
  EXPECT_EQ(backend.requestsTo("/pictures/deleteByLabelAndType").last().query.queryItemValue("type"), "object");
  // The unreadable labels list is left alone; the other steps still ran.
  EXPECT_EQ(stored("uploads_labels"), "{not json");
  EXPECT_EQ(stored(kPendingDraftsKey), "[" + other + "]");
  // uploads_draft held the deleted pair and goes; uploads_last names the same label as a face and
  // stays.
  EXPECT_FALSE(prefs.contains("uploads_draft"));
  EXPECT_TRUE(prefs.contains("uploads_last"));
  EXPECT_TRUE(c->draftsFor({"cat", "object"}).isEmpty());
  EXPECT_EQ(c->draftsFor({"cat", "face"}).size(), 1);

  // With a readable list the matching pair is removed. The remaining entry is written back with
  // its label and type alone, so "x" is lost, and the 7 is dropped.
  ASSERT_TRUE(prefs.setString("uploads_labels", R"([{"label":"cat","type":"object","x":1},{"label":"cat","type":"face","x":2},7])"));
  AiDetectorController::purgeLocalCachesFor({"cat", "object"});
  EXPECT_EQ(stored("uploads_labels"), R"([{"label":"cat","type":"face"}])");
}

TEST_F(AiDetectorWorld, DraftsKeepOtherWritersEntriesAndSurviveARestart) {
  const QString image = QString::fromLatin1(QByteArray("uploads-screen").toBase64());
  // Its points are a string, so it cannot be shown as a draft, yet the text must stay in the
  // store.
  const QString malformed = R"({"label":"dog","type":"object","image":")" + image + R"(","points":"x"})";
  // A complete entry that gives its colour as "color", a key the reader must accept beside
  // "colorHex".
  const QString foreign = R"({"id":"u9","label":"dog","type":"object","image":")" + image +
                          R"(","points":[{"x":1.5,"y":2}],"drawWidth":10,"drawHeight":10,"shape":"region","color":"#112233","opacity":0.5})";
  ASSERT_TRUE(Preferences::instance().setString(kPendingDraftsKey, "[" + malformed + "," + foreign + "]"));
  start();
  // Two entries are stored but only the readable one becomes a draft.
  ASSERT_EQ(c->draftsFor({"dog", "object"}).size(), 1);
  EXPECT_EQ(c->draftsFor({"dog", "object"}).first().colorHex, "#112233");

  addDraft({"cat", "face"});
  EXPECT_EQ(shown.last(), "Saved as draft");
  ASSERT_EQ(editorRequests.size(), 1);
  EXPECT_EQ(editorRequests[0].shape, "box");
  const QString text = stored(kPendingDraftsKey);
  // Adding a draft rewrites the whole list, so the entries it did not make must come through with
  // their text unchanged, the malformed one included.
  EXPECT_TRUE(text.contains(malformed)) << text.toStdString();
  EXPECT_TRUE(text.contains(foreign)) << text.toStdString();
  const QJsonArray list = QJsonDocument::fromJson(text.toUtf8()).array();
  ASSERT_EQ(list.size(), 3);
  // The new entry sits in the middle of the three, not at the end.
  const QJsonObject mine = list.at(1).toObject();
  // The stored image is what the editor returned, not the bytes picked from the gallery.
  EXPECT_EQ(mine.value("image").toString(), QString::fromLatin1(QByteArray("PNG-cat").toBase64()));
  EXPECT_FALSE(mine.contains("editingId"));
  // Checked on the raw text because QJsonObject sorts its keys and so cannot show the order in
  // which they were written.
  EXPECT_TRUE(text.contains(R"({"label":"cat","type":"face","image":)"));

  // The controller has to go before the app it runs on is restarted. After that only the
  // preferences can bring the drafts back.
  c.reset();
  restartApp();
  signIn("u1", "access-1");
  start();
  EXPECT_EQ(c->draftsFor({"cat", "face"}).size(), 1);
  EXPECT_EQ(c->draftsFor({"dog", "object"}).size(), 1);
  // Drafted labels the server lacks come first, the last stored row on top.
  EXPECT_EQ(c->labels(), (QList<LabelType>{{"cat", "face"}, {"dog", "object"}}));
}

TEST_F(AiDetectorWorld, AnUploadRunRemovesEachDraftOnceItWentThrough) {
  int posts = 0;
  // Only the second POST fails, whichever run sends it.
  backend.on("POST", "/pictures", [&](const RecordedRequest&) {
    ++posts;
    return posts == 2 ? FakeReply::raw(500) : FakeReply::raw(200);
  });
  start();
  const LabelType row{"cup", "object"};
  addDraft(row);
  addDraft(row);
  addDraft(row);
  ASSERT_EQ(c->draftsFor(row).size(), 3);
  run(c->uploadAllPendingForAll());
  // The first draft went through, the second failed and ended the run, and the third was never
  // tried. That makes two posts and leaves two drafts, both on the page and in the store.
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(c->draftsFor(row).size(), 2);
  EXPECT_TRUE(shown.last().startsWith("Upload failed: ")) << shown.last().toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(stored(kPendingDraftsKey).toUtf8()).array().size(), 2);
  EXPECT_FALSE(c->anySendRunning());
  run(c->uploadAllPendingForLabel(row));
  // The second run sends the two that were left, so the count goes from 2 to 4.
  EXPECT_EQ(posts, 4);
  EXPECT_TRUE(c->draftsFor(row).isEmpty());
  EXPECT_EQ(shown.last(), "Uploaded all pending");

  const QByteArray body = backend.requestsTo("/pictures").first().body;
  EXPECT_EQ(formField(body, "label"), "cup");
  EXPECT_EQ(formField(body, "type"), "object");
  EXPECT_TRUE(body.contains("name=\"files\"; filename=\"image.png\""));
  const QJsonObject region = QJsonDocument::fromJson(formField(body, "boundingBoxes")).object();
  EXPECT_EQ(region.value("points").toArray().size(), 3);  // closed: first point again
  EXPECT_EQ(region.value("shape").toString(), "region");
}

TEST_F(AiDetectorWorld, ABoxDraftGoesAsItsFiveCornersAndAnUpdateAsItsRegion) {
  start();
  const LabelType row{"ann", "face"};
  addDraft(row);
  // A draft is addressed by its serial, since several drafts can share one row.
  const quint64 serial = c->draftsFor(row).first().serial;
  run(c->uploadDraft(row, serial));
  EXPECT_EQ(shown.last(), "Uploaded");
  const QJsonObject region = QJsonDocument::fromJson(formField(backend.requestsTo("/pictures").last().body, "boundingBoxes")).object();
  // The two corners of a face box go out as five points, while the same two points in an object's
  // region go out as three.
  EXPECT_EQ(region.value("points").toArray().size(), 5);
  EXPECT_EQ(region.value("shape").toString(), "box");

  // A stored picture's region kept as a draft, then sent as an update.
  const QString url = backend.url("/media/p1.png").toString();
  backend.on("GET", "/media/p1.png", FakeReply::raw(200, "PNGBYTES", "image/png"));
  PictureItem p;
  p.id = "p1";
  p.label = "ann";
  p.type = "face";
  p.imageUrl = url;
  QVariantMap pending = pendingAnswer("ann", "face").value("pending").toMap();
  // Without a label in the answer, the draft must still land under the row being edited.
  pending.remove("label");
  editorAnswers.push_back(QVariantMap{{"pending", pending}});
  run(c->editPicture(row, p));
  // The picture is fetched by its own address, and the session's token must not go along.
  EXPECT_FALSE(backend.requestsTo("/media/p1.png").last().hasHeader("Authorization"));
  ASSERT_EQ(editorRequests.last().bytes, "PNGBYTES");
  // The picture has no recorded size, so its points are taken to lie in a 224 by 224 space.
  EXPECT_EQ(editorRequests.last().imageSize, QSizeF(224, 224));
  ASSERT_EQ(c->draftsFor(row).size(), 1);
  const PendingDraft update = c->draftsFor(row).first();
  EXPECT_EQ(update.editingId, "p1");
  EXPECT_EQ(shown.last(), "Saved update as draft");
  EXPECT_TRUE(stored(kPendingDraftsKey).contains(R"("editingId":"p1")"));

  // Editing that draft and saving directly drops it.
  editorAnswers.push_back(QVariantMap{{"updated", true}});
  run(c->editDraft(row, update.serial));
  EXPECT_TRUE(c->draftsFor(row).isEmpty());

  editorAnswers.push_back(QVariantMap{{"updated", true}});
  // Counted beforehand, so the check below sees exactly one reload after the direct save.
  const int loads = backend.requestsTo("/pictures/byLabelAndType").size();
  run(c->editPicture(row, p));
  EXPECT_EQ(shown.last(), "Region updated");
  EXPECT_EQ(backend.requestsTo("/pictures/byLabelAndType").size(), loads + 1);
}

TEST_F(AiDetectorWorld, PictureSourcesAndInlineImages) {
  start();
  source = "camera";
  // No photo means that the message is shown and the editor stays closed.
  photo.reset();
  run(c->addPicture({"ann", "Face"}));
  EXPECT_EQ(shown.last(), "Camera not available");
  EXPECT_TRUE(editorRequests.isEmpty());

  photo = QByteArray("cam");
  // An empty answer stands for a closed editor: it was opened with the camera's bytes, but no
  // draft is kept.
  editorAnswers.push_back(QVariantMap{});
  run(c->addPicture({"ann", "Face"}));
  ASSERT_EQ(editorRequests.size(), 1);
  // The type is "Face" with a capital, and it still gets the box shape.
  EXPECT_EQ(editorRequests[0].shape, "box");
  EXPECT_EQ(editorRequests[0].bytes, "cam");
  EXPECT_FALSE(c->hasAnyDrafts());

  PictureItem p;
  // The data address prefix is cut off before decoding, which leaves the three bytes "png".
  p.imageBase64 = "data:image/png;base64," + QString::fromLatin1(QByteArray("png").toBase64());
  EXPECT_EQ(AiDetectorController::inlineImage(p), "png");
  // Text that does not decode counts as no image, but an address is enough on its own, even with
  // the bad text still in place.
  p.imageBase64 = "%%%";
  EXPECT_FALSE(AiDetectorController::hasImage(p));
  p.imageUrl = "https://x/p.png";
  EXPECT_TRUE(AiDetectorController::hasImage(p));
}

TEST_F(AiDetectorWorld, TrainingSendsTheRunInOrderAndShowsItsOutcome) {
  backend.on("GET", "/pictures/labelsAndTypes",
             detectorOk(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "cat"}, {"type", "object"}},
                                                         QJsonObject{{"label", "cat"}, {"type", "face"}},
                                                         QJsonObject{{"label", "dog"}, {"type", "object"}}}}}));
  backend.on("GET", "/ai-models/catalog",
             detectorOk(QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "m1"}, {"model", "Yolo"}, {"modelVersion", "8"}}}}}));
  backend.on("POST", "/ai-training/runs", detectorOk(QJsonObject{{"RunId", "r-42"}}));
  start();
  EXPECT_EQ(c->selectedModelId(), "m1");
  // cat as an object is already selected from the start, so the toggles add dog and then cat as a
  // face. The selections keep that order, while the plain label list names cat once and becomes
  // cat, dog.
  c->toggleTrainLabel("dog|||object");
  c->toggleTrainLabel("cat|||face");
  // Blank notes are sent as null, not as spaces.
  c->setTrainNotes("   ");
  run(c->submitTraining());
  const RecordedRequest r = backend.requestsTo("/ai-training/runs").last();
  EXPECT_EQ(r.query.queryItemValue("userId"), "u1");
  // Compared as text, so the order of the keys counts too. labelSelections is a string that itself
  // holds JSON, hence the escaped quotes inside it.
  EXPECT_EQ(r.body,
            R"({"modelId":"m1","labels":["cat","dog"],"trainLocation":"cloud","notes":null,"clientApp":"tavoli-mobile",)"
            R"("metadata":{"labelSelections":"[{\"label\":\"cat\",\"type\":\"object\"},{\"label\":\"dog\",\"type\":\"object\"},{\"label\":\"cat\",\"type\":\"face\"}]",)"
            R"("modelName":"Yolo","modelVersion":"8","ui":"tavoli-mobile"}})");
  EXPECT_EQ(c->trainingMessage(), "Training started. Run ID: r-42");
  EXPECT_FALSE(c->trainingMessageIsWarning());
  EXPECT_EQ(shown.last(), "Training request submitted");

  backend.on("POST", "/ai-training/runs", FakeReply::json(QJsonObject{{"success", false}, {"message", "busy"}}, 500));
  run(c->submitTraining());
  // Only the start is fixed here; what follows depends on how the error is worded.
  EXPECT_TRUE(c->trainingMessage()->startsWith("Failed to submit training request: ")) << c->trainingMessage()->toStdString();
  EXPECT_TRUE(c->trainingMessageIsWarning());
  EXPECT_EQ(shown.last(), "Training failed");
  EXPECT_FALSE(c->submittingTraining());

  // A failed load empties the catalogue, so the model chosen earlier matches nothing and the next
  // submission ends with a message about it.
  backend.on("GET", "/ai-models/catalog", FakeReply::json(QJsonObject{{"success", false}}, 500));
  run(c->loadModels());
  EXPECT_EQ(c->modelsError(), "Failed to load AI models");
  EXPECT_TRUE(c->models().isEmpty());
  run(c->submitTraining());
  EXPECT_EQ(shown.last(), "Selected model is no longer available");
}

}  // namespace
