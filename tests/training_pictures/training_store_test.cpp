// The training pictures' store on a real preferences file: the draft and
// its private file, the queue read entry by entry, and removal by identity.

#include "training_pictures_world.h"

#include "core/services/session/user_data_cleanup.h"
#include "core/services/vision/training_draft_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class TrainingStore : public TrainingWorld {
protected:
  TrainingPendingEntry entry(const QString& label, QByteArray bytes = "img") {
    TrainingPendingEntry e;
    e.label = label;
    e.type = "object";
    e.bytes = bytes;
    e.points = {{1, 2}, {3, 4}};
    e.drawSize = QSizeF(10, 10);
    return e;
  }
  QList<TrainingPendingEntry> loaded() {
    auto out = std::make_shared<QList<TrainingPendingEntry>>();
    auto task = [out]() -> QCoro::Task<> { *out = co_await TrainingPicturesStore::loadPending(); };
    EXPECT_TRUE(runTask(task()));
    return *out;
  }
  QStringList labelsOf(const QList<TrainingPendingEntry>& list) {
    QStringList out;
    for (const auto& e : list) out << (e.readable() ? e.label : QStringLiteral("<raw>"));
    return out;
  }
};

}  // namespace

TEST_F(TrainingStore, ADraftKeepsItsPictureInAPrivateFileAndOnlyOutOfRangeValuesAreDropped) {
  TrainingDraftState s;
  s.label = "door";
  s.type = "object";
  s.bytes = "PICTURE";
  s.points = {{1, 2}};
  s.basis = QSizeF(640, 360);
  s.color = QColor::fromRgba(0xFFF44336);
  ASSERT_TRUE(runTask(TrainingPicturesStore::saveDraft(s)));
  const QJsonObject written = QJsonDocument::fromJson(stored("uploads_draft").toUtf8()).object();
  const QString picture = written.value("imagePath").toString();
  EXPECT_EQ(QFileInfo(picture).absolutePath(), QFileInfo(TrainingDraftFile::folder()).absoluteFilePath());
  EXPECT_EQ(written.value("color").toString(), "#F44336");
  EXPECT_FALSE(written.contains("image"));
  EXPECT_EQ(QFileInfo(TrainingDraftFile::folder()).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(QFile(picture).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  // Stroke 40, mode polygon, opacity 0.95 and basis width 0 leave the current settings.
  QJsonObject odd = written;
  odd["strokeWidth"] = 40;
  odd["drawMode"] = "polygon";
  odd["opacity"] = 0.95;
  odd["basisWidth"] = 0;
  (void)Preferences::instance().setString("uploads_draft", QString::fromUtf8(QJsonDocument(odd).toJson()));
  const std::optional<TrainingDraft> d = TrainingPicturesStore::loadDraft();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bytes, "PICTURE");
  EXPECT_EQ(d->label, "door");
  EXPECT_EQ(d->points, (QList<Point>{{1, 2}}));
  EXPECT_FALSE(d->strokeWidth);
  EXPECT_FALSE(d->drawMode);
  EXPECT_FALSE(d->opacity);
  EXPECT_FALSE(d->basis);

  // Its file gone and no "image": no draft at all.
  QFile::remove(picture);
  EXPECT_FALSE(TrainingPicturesStore::loadDraft());
}

// A picture queued or dropped while its draft was still being written: the
// save that lands late brings neither the draft nor its file back, and an
// older save landing after a newer one does not overwrite it.
TEST_F(TrainingStore, ASaveLandingAfterTheClearOrANewerSaveChangesNothing) {
  TrainingDraftState s;
  s.label = "door";
  s.type = "object";
  s.bytes = "PICTURE";
  s.points = {{1, 2}};
  QCoro::Task<> cleared = TrainingPicturesStore::saveDraft(s);
  TrainingPicturesStore::clearDraft();
  ASSERT_TRUE(runTask(std::move(cleared)));
  EXPECT_FALSE(Preferences::instance().contains("uploads_draft"));
  EXPECT_EQ(QDir(TrainingDraftFile::folder()).entryList(QDir::Files), QStringList{});

  QCoro::Task<> older = TrainingPicturesStore::saveDraft(s);
  TrainingDraftState later = s;
  later.points = {{5, 6}};
  ASSERT_TRUE(runTask(TrainingPicturesStore::saveDraft(later)));
  ASSERT_TRUE(runTask(std::move(older)));
  const std::optional<TrainingDraft> d = TrainingPicturesStore::loadDraft();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->points, (QList<Point>{{5, 6}}));
  EXPECT_EQ(d->bytes, "PICTURE");
  EXPECT_EQ(QDir(TrainingDraftFile::folder()).entryList(QDir::Files).size(), 1) << "the older save's picture went";
}

TEST_F(TrainingStore, AForeignImagePathIsNeitherReadNorDeleted) {
  const QString foreign = dir.filePath("secret.txt");
  QFile f(foreign);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not yours");
  f.close();
  (void)Preferences::instance().setString("uploads_draft",
                                          QString::fromUtf8(QJsonDocument(QJsonObject{{"label", "x"}, {"imagePath", foreign}}).toJson()));
  EXPECT_FALSE(TrainingPicturesStore::loadDraft());
  TrainingPicturesStore::clearDraft();
  EXPECT_TRUE(QFile::exists(foreign));
  EXPECT_FALSE(Preferences::instance().contains("uploads_draft"));
  // A link planted in our file's place is not followed either.
  QDir().mkpath(TrainingDraftFile::folder());
  ASSERT_TRUE(QFile::link(foreign, TrainingDraftFile::path()));
  EXPECT_FALSE(TrainingDraftFile::readIfOurs(TrainingDraftFile::path()));
}

TEST_F(TrainingStore, SignOutTakesTheKeysAndTheDraftFile) {
  TrainingDraftState s;
  s.bytes = "FACE";
  ASSERT_TRUE(runTask(TrainingPicturesStore::saveDraft(s)));
  TrainingPicturesStore::setLastSelection({"bob", "face"});
  ASSERT_FALSE(QDir(TrainingDraftFile::folder()).entryList(QDir::Files).isEmpty());
  auto purge = []() -> QCoro::Task<> {
    const QString user = QStringLiteral("u1");
    (void)co_await UserDataCleanup::purge(user);
  };
  ASSERT_TRUE(runTask(purge()));
  EXPECT_EQ(QDir(TrainingDraftFile::folder()).entryList(QDir::Files), QStringList{});
  EXPECT_FALSE(Preferences::instance().contains("uploads_draft"));
  EXPECT_FALSE(TrainingPicturesStore::lastSelection());
}

TEST_F(TrainingStore, UnreadableAndDetectorEntriesSurviveAnAddByteForByte) {
  const QByteArray malformed = R"({"id":"m1","label":"a","points":[{"x":"left","y":1}]})";
  const QByteArray detector = R"({"label":"door","type":"object","points":[{"x":1.5,"y":2}],"drawWidth":10,"drawHeight":10,"colorHex":"#1E88E5","opacity":0.3,"image":"aW1n","uploading":false})";
  (void)Preferences::instance().setString("uploads_pending_v1", QString::fromUtf8("[" + malformed + "," + detector + "]"));
  const QList<TrainingPendingEntry> first = loaded();
  EXPECT_EQ(labelsOf(first), (QStringList{"<raw>", "door"}));
  EXPECT_EQ(first[1].color.rgba(), 0xFF1E88E5);
  TrainingPicturesStore::addPending(entry("new"));
  waitForWrites();
  const QByteArray text = stored("uploads_pending_v1").toUtf8();
  ASSERT_TRUE(text.startsWith("[" + malformed + "," + detector + ",{\"id\":")) << text.toStdString();
  const std::optional<OrderedJson> doc = OrderedJsonIo::parse(text);
  ASSERT_TRUE(doc && doc->is_array());
  EXPECT_EQ(doc->size(), 3u);
  EXPECT_EQ((*doc)[2]["label"], "new");
  EXPECT_EQ((*doc)[2]["color"], "#00FF00");
  EXPECT_TRUE((*doc)[2]["editingId"].is_null());
}

TEST_F(TrainingStore, IdlessEntriesAreRemovedOneAtATime) {
  const QByteArray a = R"({"label":"a","type":"object","image":""})";
  const QByteArray b = R"({"label":"b","type":"face","image":""})";
  (void)Preferences::instance().setString("uploads_pending_v1", QString::fromUtf8("[" + a + "," + b + "," + a + "]"));
  const QList<TrainingPendingEntry> first = loaded();
  ASSERT_EQ(first.size(), 3);
  EXPECT_NE(first[0].id, first[2].id);
  TrainingPicturesStore::removePending({first[0].id});
  waitForWrites();
  EXPECT_EQ(stored("uploads_pending_v1").toUtf8(), "[" + b + "," + a + "]");
  // New ids stay apart within one millisecond.
  QSet<QString> ids;
  for (int i = 0; i < 50; ++i) ids.insert(TrainingPicturesStore::newId());
  EXPECT_EQ(ids.size(), 50);
}

TEST_F(TrainingStore, TwoWritersInTurnLoseNothing) {
  TrainingPicturesStore::addPending(entry("mine"));
  waitForWrites();
  // Another page writes the whole list its own way, with one more entry.
  const QByteArray theirs = stored("uploads_pending_v1").toUtf8().chopped(1) + R"(,{"label":"theirs","type":"object","image":""}])";
  TrainingPicturesStore::writePendingText(theirs);
  TrainingPicturesStore::addPending(entry("mine again"));
  waitForWrites();
  EXPECT_EQ(labelsOf(TrainingPicturesStore::pending()), (QStringList{"mine", "theirs", "mine again"}));
  TrainingPicturesStore::forget();
  EXPECT_EQ(labelsOf(loaded()), (QStringList{"mine", "theirs", "mine again"}));
}

// An add made while the previous write is still landing is written too.
TEST_F(TrainingStore, AnAddWhileTheListLandsIsWrittenToo) {
  TrainingPicturesStore::addPending(entry("first", QByteArray(3 * 1024 * 1024, 'f')));
  ASSERT_TRUE(driveUntil(clock, [] { return Preferences::instance().writingInBackground("uploads_pending_v1"); }));
  TrainingPicturesStore::addPending(entry("second"));
  waitForWrites();
  Preferences::instance().flushWrites();
  TrainingPicturesStore::forget();
  EXPECT_EQ(labelsOf(loaded()), (QStringList{"first", "second"}));
}

TEST_F(TrainingStore, PruningALabelTakesItsEntriesDraftAndSelection) {
  TrainingPicturesStore::setLabels({{"door", "object"}, {"bob", "face"}});
  TrainingPicturesStore::setLastSelection({"door", "object"});
  TrainingPicturesStore::addPending(entry("door"));
  TrainingPicturesStore::addPending(entry("gate"));
  waitForWrites();
  TrainingPicturesStore::pruneLabel({"door", "object"});
  waitForWrites();
  EXPECT_EQ(TrainingPicturesStore::labels(), (QList<LabelType>{{"bob", "face"}}));
  EXPECT_EQ(labelsOf(loaded()), (QStringList{"gate"}));
  EXPECT_FALSE(TrainingPicturesStore::lastSelection());
}

// A queue stored whole, pictures inline, reads as it always did; the next
// write moves our own pictures to keys of their own and keeps others'
// entries as they were. Readers of the whole text still see it whole.
TEST_F(TrainingStore, AnInlineQueueMovesItsPicturesOutOnTheNextWrite) {
  const QByteArray ours = R"({"id":"100","label":"door","type":"object","points":[{"x":1.0,"y":2.0}],"drawWidth":10.0,"drawHeight":10.0,"shape":"box","color":"#00FF00","opacity":0.3,"image":"aW1n","editingId":null})";
  const QByteArray detector = R"({"label":"door","type":"object","drawWidth":10,"drawHeight":10,"colorHex":"#1E88E5","image":"ZGV0","uploading":false})";
  const QByteArray malformed = R"({"id":"m1","points":[{"x":"left"}]})";
  const QByteArray old = "[" + ours + "," + detector + "," + malformed + "]";
  (void)Preferences::instance().setString("uploads_pending_v1", QString::fromUtf8(old));
  const QList<TrainingPendingEntry> first = loaded();
  ASSERT_EQ(labelsOf(first), (QStringList{"door", "door", "<raw>"}));
  EXPECT_EQ(first[0].bytes, "img");
  EXPECT_EQ(TrainingPicturesStore::pendingText().toUtf8(), old);

  TrainingPicturesStore::addPending(entry("gate", "GATE"));
  waitForWrites();
  const QString newId = TrainingPicturesStore::pending().last().id;
  const QByteArray text = stored("uploads_pending_v1").toUtf8();
  EXPECT_FALSE(text.contains("aW1n")) << text.toStdString();
  EXPECT_TRUE(text.contains("," + detector + "," + malformed + ","));
  const std::optional<OrderedJson> doc = OrderedJsonIo::parse(text);
  ASSERT_TRUE(doc && doc->size() == 4);
  EXPECT_EQ((*doc)[0]["imageRef"], "100");
  EXPECT_FALSE((*doc)[3].contains("image"));
  EXPECT_EQ(stored("uploads_pending_v1:100"), "aW1n");
  EXPECT_EQ(stored("uploads_pending_v1:" + newId), QByteArray("GATE").toBase64());

  // The whole text, as the detector page and the face previews read it.
  const QByteArray whole = TrainingPicturesStore::pendingText().toUtf8();
  EXPECT_TRUE(whole.startsWith(old.chopped(1) + ",{\"id\":")) << whole.toStdString();
  EXPECT_TRUE(whole.contains(QByteArray("\"image\":\"") + QByteArray("GATE").toBase64() + "\""));
  EXPECT_FALSE(whole.contains("imageRef"));
  // Written back whole, it is stored as it was: the pictures stay apart.
  TrainingPicturesStore::writePendingText(whole);
  EXPECT_EQ(stored("uploads_pending_v1").toUtf8(), text);

  // Read afresh, every picture is back; a removed entry's picture goes
  // once the list without it is stored, its key when the queue is next read.
  TrainingPicturesStore::forget();
  const QList<TrainingPendingEntry> again = loaded();
  ASSERT_EQ(again.size(), 4);
  EXPECT_EQ(again[0].bytes, "img");
  EXPECT_EQ(again[3].bytes, "GATE");
  TrainingPicturesStore::removePending({"100"});
  waitForWrites();
  Preferences::instance().flushWrites();
  EXPECT_EQ(stored("uploads_pending_v1:100"), "");
  EXPECT_EQ(stored("uploads_pending_v1:" + newId), QByteArray("GATE").toBase64());
  TrainingPicturesStore::forget();
  EXPECT_EQ(loaded().size(), 3);
  EXPECT_FALSE(Preferences::instance().contains("uploads_pending_v1:100"));

  // Sign-out takes the pictures with the list.
  auto purge = []() -> QCoro::Task<> {
    const QString user = QStringLiteral("u1");
    (void)co_await UserDataCleanup::purge(user);
  };
  ASSERT_TRUE(runTask(purge()));
  EXPECT_TRUE(Preferences::instance().keysWithPrefix("uploads_pending_v1").isEmpty());
}

// The picture is written before the list that names it: a run that ended
// between the two leaves a picture no list names, dropped when next read.
// A listed picture that is gone makes its entry unreadable, carried along.
TEST_F(TrainingStore, APictureWithoutItsListIsDroppedAndAMissingOneLosesNothingElse) {
  TrainingPicturesStore::addPending(entry("door", "DOOR"));
  waitForWrites();
  const QString kept = TrainingPicturesStore::pending().first().id;
  (void)Preferences::instance().setString("uploads_pending_v1:1767139200000", QByteArray("LATE").toBase64());
  TrainingPicturesStore::forget();
  EXPECT_EQ(labelsOf(loaded()), (QStringList{"door"}));
  waitForWrites();
  Preferences::instance().flushWrites();
  EXPECT_EQ(stored("uploads_pending_v1:1767139200000"), "");
  EXPECT_EQ(stored("uploads_pending_v1:" + kept), QByteArray("DOOR").toBase64());

  const QByteArray lost = R"({"id":"7","label":"lost","type":"object","imageRef":"7"})";
  (void)Preferences::instance().setString("uploads_pending_v1", stored("uploads_pending_v1").chopped(1) + "," + lost + "]");
  EXPECT_EQ(labelsOf(loaded()), (QStringList{"door", "<raw>"}));
  TrainingPicturesStore::addPending(entry("gate"));
  waitForWrites();
  EXPECT_TRUE(stored("uploads_pending_v1").toUtf8().contains("," + lost + ","));
  TrainingPicturesStore::forget();
  const QList<TrainingPendingEntry> after = loaded();
  EXPECT_EQ(labelsOf(after), (QStringList{"door", "<raw>", "gate"}));
  EXPECT_EQ(after[0].bytes, "DOOR");
}
