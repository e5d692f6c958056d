// The face pictures copied into a real folder from the fake backend: what
// lands where, what "metadata.json" says, what pruning removes, and labels
// that would name paths outside the pictures folder if they were used as
// folder names.

#include "support/test_world.h"

#include "core/config/app_paths.h"
#include "core/services/vision/face_pictures_sync_service.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <vector>

namespace {

QByteArray pngOf(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A file that cannot be opened reads as empty, which metadataOf in turn gives back as an empty
// list.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FacePicturesSyncTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    // The map is read when the request arrives, so tests can fill it after set-up. A label missing
    // from it is answered with success and an empty list, not with an error.
    backend.on("GET", "/pictures/byLabelAndType", [this](const RecordedRequest& r) {
      const QString label = r.query.queryItemValue("label", QUrl::FullyDecoded);
      asked << label;
      return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"pictures", pictures.value(label)}}}});
    });
  }
  QString root() const { return QDir(AppPaths::documentsDir()).filePath("pictures"); }
  QJsonArray metadataOf(const QString& folder) const {
    return QJsonDocument::fromJson(readAll(QDir(folder).filePath("metadata.json"))).object().value("items").toArray();
  }
  // The folders directly inside the pictures folder.
  QStringList folders() const {
    // Hidden folders are included, so that a label stored under a name with a leading dot would be
    // seen.
    QStringList names = QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
  }
  void makeFolder(const QString& name, const QString& file = "old.jpg") {
    ASSERT_TRUE(QDir().mkpath(QDir(root()).filePath(name)));
    QFile f(QDir(QDir(root()).filePath(name)).filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  static QJsonObject face(const QString& id, const QString& label, const QByteArray& bytes) {
    return QJsonObject{{"id", id}, {"label", label}, {"type", "face"}, {"imageBase64", QString::fromLatin1(bytes.toBase64())}};
  }
  bool sync(const QStringList& labels) { return runTask(FacePicturesSyncService::syncAllFacePictures("u1", labels), Millis(20000)); }

  QMap<QString, QJsonArray> pictures;
  QStringList asked;
};

TEST_F(FacePicturesSyncTest, OneLabelsPicturesLandWithTheirRegions) {
  const QByteArray png = pngOf(640, 480);
  backend.on("GET", "/media/ann.png", FakeReply::raw(200, png, "image/png"));
  backend.on("GET", "/media/gone.png", FakeReply::raw(404));
  // With neither id nor label, the picture is filed under the label asked for and its place in the
  // list: it is entry 1, so it becomes Ann_1.jpg. It also covers Base64 with a data prefix in
  // front.
  QJsonObject unnamed = face("", "", png);
  unnamed["imageBase64"] = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
  unnamed["boundingBox"] = QJsonObject{{"points", QJsonArray{QJsonArray{1.5, 2}, QJsonArray{30, 40}}}};
  QJsonObject object = face("obj", "Ann", png);
  object["type"] = "object";
  // Label and type differ from the request in case alone, and the address has no port, yet the
  // picture is fetched from the backend.
  QJsonObject fetched{{"id", "web"}, {"label", "ann"}, {"type", "FACE"}, {"imageUrl", "http://localhost/media/ann.png"}};
  QJsonObject missing{{"id", "gone"}, {"label", "Ann"}, {"type", "face"}, {"imageUrl", "/media/gone.png"}};
  missing["imageUrl"] = backend.url("/media/gone.png").toString();
  // Of these eight, the object and Bob's picture are left out for their type and label, the
  // missing one for its 404 and the last for its empty data. Four are written to disk.
  pictures["Ann"] = QJsonArray{face(" a/b:c ", "Ann", png), unnamed, object, face("bob", "Bob", png),
                               face("junk", "Ann", "not a picture"), fetched, missing, face("x", "Ann", "")};
  ASSERT_TRUE(sync({"Ann"}));

  const QString folder = QDir(root()).filePath("Ann");
  QStringList files = QDir(folder).entryList(QDir::Files);
  files.sort();
  EXPECT_EQ(files, QStringList({"Ann_1.jpg", "a_b_c.jpg", "junk.jpg", "metadata.json", "web.jpg"}));
  EXPECT_EQ(readAll(QDir(folder).filePath("a_b_c.jpg")), png);  // a PNG keeps its bytes under ".jpg"
  EXPECT_EQ(readAll(QDir(folder).filePath("Ann_1.jpg")), png);
  EXPECT_EQ(readAll(QDir(folder).filePath("web.jpg")), png);

  const QJsonArray items = metadataOf(folder);
  // Four pictures but three items: junk.jpg is written, but its bytes cannot be read as a picture,
  // so it gets no entry.
  ASSERT_EQ(items.size(), 3);
  const QJsonObject first = items.at(0).toObject();
  EXPECT_EQ(first.keys().size(), 7);
  EXPECT_EQ(first.value("file").toString(), QDir(folder).filePath("a_b_c.jpg"));
  // Without a bounding box the region is the whole picture, its corners running clockwise from the
  // top left.
  EXPECT_EQ(first.value("points").toArray(),
            (QJsonArray{QJsonObject{{"x", 0}, {"y", 0}}, QJsonObject{{"x", 640}, {"y", 0}},
                        QJsonObject{{"x", 640}, {"y", 480}}, QJsonObject{{"x", 0}, {"y", 480}}}));
  EXPECT_EQ(first.value("label").toString(), "Ann");
  EXPECT_EQ(first.value("sourceLabel").toString(), "Ann");
  // The id is kept as it came, spaces included. Only the file name is trimmed and has its slash
  // and colon replaced.
  EXPECT_EQ(first.value("pictureId").toString(), " a/b:c ");
  EXPECT_EQ(first.value("imageWidth").toInt(), 640);
  EXPECT_EQ(first.value("imageHeight").toInt(), 480);
  const QJsonObject second = items.at(1).toObject();
  EXPECT_EQ(second.value("points").toArray(),
            (QJsonArray{QJsonObject{{"x", 1.5}, {"y", 2}}, QJsonObject{{"x", 30}, {"y", 40}}}));
  EXPECT_EQ(items.at(2).toObject().value("pictureId").toString(), "web");
  EXPECT_EQ(items.at(2).toObject().value("label").toString(), "ann");
  // The key order the helper reads is the order written.
  const QByteArray text = readAll(QDir(folder).filePath("metadata.json"));
  // Checked on the raw text because QJsonObject sorts its keys and would hide the order. Sorted
  // keys would put "label" before "points" and "pictureId" before "sourceLabel", the reverse of
  // what is expected here.
  EXPECT_TRUE(text.startsWith("{\"items\":[{\"file\":")) << text.left(40).toStdString();
  EXPECT_LT(text.indexOf("\"points\""), text.indexOf("\"label\""));
  EXPECT_LT(text.indexOf("\"sourceLabel\""), text.indexOf("\"pictureId\""));
}

// The blank label in the first case neither makes a folder nor stops the pruning. The case without
// labels has to come last, because the final check looks at what was asked since asked was last
// cleared.
TEST_F(FacePicturesSyncTest, PruningKeepsTheNamedLabelsAndUnderscoreFolders) {
  struct Case {
    const char* what;
    QStringList labels;
    QStringList remaining;
  };
  const std::vector<Case> cases = {
      {"one camera's labels", {"Ann", " "}, {"_cache", "ann"}},
      {"no labels at all", {}, {"_cache"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from nothing, so that new.jpg from the first case cannot be found in the
    // second.
    FacePicturesSyncService::clearAllPictures();
    makeFolder("ann");
    makeFolder("Zed");
    makeFolder("_cache");
    asked.clear();
    pictures["Ann"] = QJsonArray{face("new", "Ann", pngOf(8, 8))};
    ASSERT_TRUE(sync(c.labels));
    EXPECT_EQ(folders(), c.remaining);
    // A folder that differs from a synced label in case alone takes its new pictures.
    const QString ann = QDir(root()).filePath("ann");
    EXPECT_EQ(QFileInfo::exists(QDir(ann).filePath("new.jpg")), !c.labels.isEmpty());
    // Gone in both cases for different reasons: in the first the folder's contents were replaced,
    // in the second the whole folder was pruned.
    EXPECT_FALSE(QFileInfo::exists(QDir(ann).filePath("old.jpg")));
  }
  EXPECT_TRUE(asked.isEmpty()) << "no labels, nothing asked";
}

// Cup has a picture but none of a face, and Nobody has none at all. The sync still succeeds,
// leaves Cup's old file alone and makes no folder for Nobody. As nothing was written for Cup, it
// has no metadata either.
TEST_F(FacePicturesSyncTest, ALabelWithoutFacePicturesKeepsItsFolder) {
  makeFolder("Cup");
  QJsonObject object = face("o", "Cup", pngOf(4, 4));
  object["type"] = "object";
  pictures["Cup"] = QJsonArray{object};
  ASSERT_TRUE(sync({"Cup", "Nobody"}));
  EXPECT_TRUE(QFileInfo::exists(QDir(root()).filePath("Cup/old.jpg")));
  EXPECT_EQ(folders(), QStringList({"Cup"}));
  EXPECT_FALSE(FacePicturesSyncService::hasMetadataForLabels({"Cup"}));
}

TEST_F(FacePicturesSyncTest, LabelsThatLookLikePathsStayInsideThePicturesFolder) {
  const QString persian = QString::fromUtf8("سارا رضایی");
  const QStringList labels = {"..", "../x", "a/b", "_keep", ".x", "C:", persian, "100%", "tab\there"};
  // Something beside the pictures folder and above it, that no label may reach.
  const QString documents = AppPaths::documentsDir();
  QDir().mkpath(documents);
  // Exactly where "../x" would lead if it were joined to the pictures folder as it stands.
  QFile beside(QDir(documents).filePath("x"));
  ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
  beside.write("mine");
  beside.close();
  const QByteArray png = pngOf(16, 16);
  // The same picture id is used for each label, so only separate folders keep the files apart.
  for (const QString& label : labels) pictures[label] = QJsonArray{face("p", label, png)};

  // The second round meets the folders of the first. Pruning has to match their names to the
  // labels again, or folders would be removed or doubled.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first sync" : "synced again: pruning finds every label");
    ASSERT_TRUE(sync(labels));
    EXPECT_TRUE(FacePicturesSyncService::hasMetadataForLabels(labels));
    const QStringList names = folders();
    // As many folders as labels means that no two labels share one.
    ASSERT_EQ(names.size(), labels.size()) << names.join(" | ").toStdString();
    QStringList decoded;
    for (const QString& name : names) {
      EXPECT_FALSE(name.contains(u'/')) << name.toStdString();
      // Folders with a leading underscore are spared by pruning, so "_keep" stored under its own
      // name could never be removed, and the sync without labels at the end would leave it behind.
      EXPECT_FALSE(name.startsWith(u'.') || name.startsWith(u'_')) << name.toStdString();
      const QJsonArray items = metadataOf(QDir(root()).filePath(name));
      ASSERT_EQ(items.size(), 1) << name.toStdString();
      const QString label = items.at(0).toObject().value("label").toString();
      // The folder name alone has to lead back to the exact label, as pruning and the metadata
      // must agree on it.
      EXPECT_EQ(FacePicturesSyncService::labelForFolderName(name), label);
      EXPECT_TRUE(QFileInfo(items.at(0).toObject().value("file").toString()).isFile());
      decoded << label;
    }
    decoded.sort();
    QStringList expected = labels;
    expected.sort();
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(readAll(QDir(documents).filePath("x")), "mine");
  }
  EXPECT_TRUE(QFileInfo(FacePicturesSyncService::getPicturesDirectoryPath()).isDir());
  for (const QString& label : labels)
    EXPECT_EQ(FacePicturesSyncService::labelForFolderName(FacePicturesSyncService::folderNameForLabel(label)), label);

  // With no labels, every folder made above has to go, while the file beside the pictures folder
  // stays.
  ASSERT_TRUE(sync({}));
  EXPECT_TRUE(folders().isEmpty()) << folders().join(" | ").toStdString();
  EXPECT_EQ(readAll(QDir(documents).filePath("x")), "mine");
}

TEST_F(FacePicturesSyncTest, ALabelFolderThatIsALinkIsReplacedNotFollowed) {
  // Stands for a folder elsewhere on the disk. If the link were followed, the sync would write
  // n.jpg here or clear keep.jpg away.
  const QString outside = dir.filePath("outside");
  ASSERT_TRUE(QDir().mkpath(outside));
  QFile keep(QDir(outside).filePath("keep.jpg"));
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.close();
  QDir().mkpath(root());
  ASSERT_TRUE(QFile::link(outside, QDir(root()).filePath("Ann")));
  pictures["Ann"] = QJsonArray{face("n", "Ann", pngOf(4, 4))};
  ASSERT_TRUE(sync({"Ann"}));
  EXPECT_TRUE(QFileInfo::exists(QDir(outside).filePath("keep.jpg")));
  EXPECT_FALSE(QFileInfo::exists(QDir(outside).filePath("n.jpg")));
  // The link itself is removed and a real folder takes its place.
  EXPECT_FALSE(QFileInfo(QDir(root()).filePath("Ann")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(QDir(root()).filePath("Ann/n.jpg")));
}

TEST_F(FacePicturesSyncTest, CheckingAndClearingTheLocalCopy) {
  // With no labels, or blank ones only, nothing can be missing, so the answer is true. One real
  // label without a folder makes it false.
  EXPECT_TRUE(FacePicturesSyncService::hasMetadataForLabels({}));
  EXPECT_TRUE(FacePicturesSyncService::hasMetadataForLabels({" ", ""}));
  EXPECT_FALSE(FacePicturesSyncService::hasMetadataForLabels({"Ann"}));
  FacePicturesSyncService::clearAllPictures();
  EXPECT_FALSE(QFileInfo::exists(root()));
}

}  // namespace
