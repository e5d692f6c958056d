// The AI Config tab: the face chips with their picture caches and region
// painter, the previews' cache, drafts, cloud pictures and image downloads
// on the TLS fake backend, and the real cameras screen's tab driven by
// clicks and typing.

#include "cameras_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "features/cameras/presentation/controller/ai_config_previews.h"
#include "features/cameras/presentation/screens/cameras_screen.h"
#include "features/cameras/presentation/widgets/ai_config_view.h"
#include "features/cameras/presentation/widgets/face_label_chip.h"
#include "l10n/keys/cameras.h"
#include "support/peer_addresses.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPainter>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

namespace {

// Encodes a one-colour image in memory as PNG and returns it as base64 text. PNG is lossless, so
// the colour decides the content: the tests tell a draft from a cloud picture, or an old picture
// from a changed one, just by comparing these strings.
QString pngBase64(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

// The id doubles as the label and no size is set, so a test that depends on the picture's width or
// height has to fill those fields itself.
PictureItem picture(const QString& id, const QString& base64, QList<Point> points = {}) {
  PictureItem p;
  p.id = id;
  p.label = id;
  p.type = "face";
  p.imageBase64 = base64;
  p.points = std::move(points);
  return p;
}

// One picture as the fake backend serves it. With base64 the image comes inside the reply; with an
// empty base64 and a url it has to be downloaded in a second request.
QJsonObject cloudPicture(const QString& label, const QString& base64, const QString& url = {}) {
  return QJsonObject{{"id", "p-" + label}, {"label", label}, {"type", "face"}, {"imageBase64", base64}, {"imageUrl", url}};
}

}  // namespace

// The face caches are reached through static functions and so outlive a single test. They are
// emptied before each one, because the tests compare entry counts with exact numbers such as 1 or
// 0.
class FaceChipTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    FaceImageCaches::clear();
  }
};

TEST_F(FaceChipTest, HexColoursAndCrops) {
  struct Colour {
    const char* text;
    QColor expected;
  };
  // Surrounding blanks and the # or 0x prefix are dropped, and then six digits are RRGGBB and
  // eight are AARRGGBB: " 0x801E88E5 " gives alpha 0x80 and the same blue as "#1E88E5". Anything
  // else falls back to green: a colour name, five digits, an empty text or a digit that is not
  // hex.
  for (const Colour& c : {Colour{"#1E88E5", QColor(0x1E, 0x88, 0xE5)}, Colour{" 0x801E88E5 ", QColor(0x1E, 0x88, 0xE5, 0x80)},
                          Colour{"##ff0000", QColor(255, 0, 0)}, Colour{"red", QColor(Qt::green)},
                          Colour{"#12345", QColor(Qt::green)}, Colour{"", QColor(Qt::green)},
                          Colour{"#GG0000", QColor(Qt::green)}})
    EXPECT_EQ(parseHexColor(c.text), c.expected) << c.text;

  struct Crop {
    const char* what;
    QList<Point> points;
    std::optional<QRect> rect;
  };
  const QSize size(100, 80);
  // Fractions are dropped from the corners before the size is taken: 10.7 and 40.9 become 10 and
  // 40, so the width is 30. In a picture 100 wide the last column is 99, so a region starting at x
  // = 100 has no pixel in it and gives no rectangle, while one that merely sticks out is cut to
  // the picture.
  const Crop crops[] = {
      {"a box", {{10.7, 20.2}, {40.9, 50.5}}, QRect(10, 20, 30, 30)},
      {"clamped to the picture", {{-5, -5}, {150, 150}}, QRect(0, 0, 100, 80)},
      {"a single point is one pixel", {{30, 30}}, QRect(30, 30, 1, 1)},
      {"right of the picture", {{100, 10}, {120, 20}}, std::nullopt},
      {"below the picture", {{10, 90}, {20, 95}}, std::nullopt},
  };
  for (const Crop& c : crops) EXPECT_EQ(FaceImageCaches::cropRect(c.points, size), c.rect) << c.what;

  PictureItem sized = picture("a", "");
  EXPECT_EQ(FullPictureDialog::pictureSizeOf(sized), QSizeF(224, 224)) << "a missing size reads 224";
  // Each side falls back by itself: with only the width set to 640, the height still reads 224.
  sized.imageWidth = 640;
  EXPECT_EQ(FullPictureDialog::pictureSizeOf(sized), QSizeF(640, 224));

  // A region right of the picture: the chip's face stays the grey placeholder.
  const PictureItem outside = picture("out", pngBase64(QSize(50, 50), Qt::red), {{60, 10}, {70, 20}});
  // The region spans x from 60 to 70 in a picture 50 wide, so there is nothing to cut out. The
  // caller gets a null image, and no crop entry is kept for it.
  EXPECT_TRUE(taskResult(FaceImageCaches::face(outside)).isNull());
  EXPECT_EQ(FaceImageCaches::cropEntries(), 0);
}

TEST_F(FaceChipTest, ThePainterDrawsTheRegionWhereTheFittedPictureIs) {
  // A single point spans no box here, so nothing is drawn. This differs from cropRect, which turns
  // a single point into one pixel.
  EXPECT_FALSE(FaceBoundingBoxPainter::boxFor({{10, 10}}, QSizeF(400, 200), QSizeF(200, 200)));
  // A square picture in a wide area: scaled by 1, 100 px of band on each side.
  const auto box = FaceBoundingBoxPainter::boxFor({{20, 40}, {60, 10}}, QSizeF(400, 200), QSizeF(200, 200));
  ASSERT_TRUE(box);
  // The two points are the bottom left and top right corners, so the box has to be put in order
  // first: x from 20 to 60, y from 10 to 40. The band of 100 px then moves only x, which gives 120
  // to 160.
  EXPECT_EQ(*box, QRectF(QPointF(120, 10), QPointF(160, 40)));

  QImage grab(400, 200, QImage::Format_ARGB32);
  grab.fill(Qt::black);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
    QPainter p(&grab);
    FaceBoundingBoxPainter::paint(p, QSizeF(400, 200), {{20, 40}, {60, 10}}, QColor(255, 0, 0), 0.0, QSizeF(200, 200));
  }
  // Row 25 lies midway between the top edge at 10 and the bottom edge at 40, so along it only the
  // left and right edges can be red. The ground is black, so a red value of 0 means that nothing
  // was painted there.
  EXPECT_EQ(qRed(grab.pixel(120, 25)), 255) << "the left edge";
  EXPECT_EQ(qRed(grab.pixel(160, 25)), 255) << "the right edge";
  EXPECT_EQ(qRed(grab.pixel(140, 25)), 0) << "inside, opacity 0 fills nothing";
  EXPECT_EQ(qRed(grab.pixel(40, 25)), 0) << "not where the unfitted picture would be";
}

// Face pictures are the account's: the next account starts without any, and
// a decode the last account began and that ends after the switch keeps
// nothing for the next one.
TEST_F(FaceChipTest, TheNextAccountSeesNoneOfTheLastAccountsFacePictures) {
  signIn("u1");
  const PictureItem ann = picture("ann", pngBase64(QSize(64, 64), Qt::blue), {{8, 8}, {40, 40}});
  // A picture with points fills both caches: one entry for the whole decoded picture and one for
  // the face cut out of it.
  EXPECT_FALSE(taskResult(FaceImageCaches::face(ann)).isNull());
  ASSERT_EQ(FaceImageCaches::fullEntries(), 1);
  ASSERT_EQ(FaceImageCaches::cropEntries(), 1);

  const PictureItem late = picture("late", pngBase64(QSize(64, 64), Qt::red), {{8, 8}, {40, 40}});
  // The task is started but not awaited. A QCoro task runs at once up to its first suspension, so
  // this decode belongs to u1 although it ends under u2.
  QCoro::Task<QImage> decoding = FaceImageCaches::face(late);
  signIn("u2", "access-2", "refresh-2");
  EXPECT_EQ(FaceImageCaches::fullEntries(), 0) << "at once after the switch";
  EXPECT_EQ(FaceImageCaches::bytes(), 0);
  // Awaiting the task lets the old decode finish after the switch. The result must reach its
  // caller and still stay out of the caches, which the next two checks confirm.
  EXPECT_FALSE(taskResult(std::move(decoding)).isNull()) << "the one who asked still gets the picture";
  EXPECT_EQ(FaceImageCaches::fullEntries(), 0) << "a late decode of the last account";
  EXPECT_EQ(FaceImageCaches::cropEntries(), 0);

  // This picture has no points, so only the cache of whole pictures is checked.
  const PictureItem bo = picture("bo", pngBase64(QSize(64, 64), Qt::green));
  EXPECT_FALSE(taskResult(FaceImageCaches::face(bo)).isNull());
  EXPECT_EQ(FaceImageCaches::fullEntries(), 1) << "the next account keeps its own";
}

TEST_F(FaceChipTest, OnePictureOnThreeChipsIsDecodedOnce) {
  const QString base64 = pngBase64(QSize(64, 64), Qt::blue);
  const PictureItem ann = picture("ann", base64, {{8, 8}, {40, 40}});
  // The decode counter is compared by difference, because other work in the same process may
  // already have raised it.
  const int decodedBefore = FaceImageCaches::decodes();
  QWidget host;
  QList<FaceLabelChip*> chips;
  // All three chips are made before the event loop runs again, so none can count on a finished
  // picture from another. A single decode therefore means that they share the one under way. Only
  // the first chip is selected, which must not matter to the cache.
  for (int i = 0; i < 3; ++i) chips << new FaceLabelChip("Ann", i == 0, ann, [] {}, &host);
  host.show();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return std::all_of(chips.begin(), chips.end(), [](FaceLabelChip* c) { return c->faceImage()->hasImage(); });
  }, 5000));
  EXPECT_EQ(FaceImageCaches::decodes() - decodedBefore, 1);
  EXPECT_EQ(FaceImageCaches::fullEntries(), 1);
  EXPECT_EQ(FaceImageCaches::cropEntries(), 1);

  // Only the image data changes; id, label and points stay the same. A cache keyed by id alone
  // would return the old blue picture here. The old entry is not replaced, which is why the count
  // of whole pictures rises to 2.
  PictureItem changed = ann;
  changed.imageBase64 = pngBase64(QSize(64, 64), Qt::yellow);
  EXPECT_FALSE(taskResult(FaceImageCaches::face(changed)).isNull());
  EXPECT_EQ(FaceImageCaches::decodes() - decodedBefore, 2);
  EXPECT_EQ(FaceImageCaches::fullEntries(), 2) << "a changed picture is a new entry";

  CamerasScreen::clearImageCaches();
  EXPECT_EQ(FaceImageCaches::fullEntries(), 0);
  EXPECT_EQ(FaceImageCaches::cropEntries(), 0);

  // Without a picture the chip has its plain circle and a tap there toggles it.
  int taps = 0;
  FaceLabelChip plain("Bo", false, picture("bo", ""), [&] { ++taps; }, &host);
  EXPECT_EQ(plain.faceImage(), nullptr);
  QTest::mouseClick(&plain, Qt::LeftButton, {}, plain.faceRect().center());
  EXPECT_EQ(taps, 1);
}

// Runs the previews without a screen. The recognizer is replaced by a recorder, so a test can read
// from synced how often a sync was asked for and with which labels.
class PreviewsWorld : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    makePreviews();
  }
  // Kept apart from SetUp so that a test can start again with a fresh object that remembers
  // nothing from an earlier load. Each sync adds one entry to synced, the labels joined by commas
  // in the order they were passed.
  void makePreviews() {
    previews = std::make_unique<AiConfigPreviews>();
    previews->setRecognizerSync({[this](QString, QStringList labels) -> QCoro::Task<> {
                                   synced << labels.join(",");
                                   co_return;
                                 },
                                 []() -> QCoro::Task<bool> { co_return true; }});
  }
  void TearDown() override {
    // The recorder writes to synced, which is declared after previews and would be destroyed
    // before it. Resetting here means that no callback can find the list already gone.
    previews.reset();
    CamerasWorld::TearDown();
  }
  // The handler keeps its own copy of the map, because it answers requests long after this call
  // has returned. A label that is not in the map gets a successful reply with an empty list, not
  // an error. The match is exact, including case.
  void serveCloud(QMap<QString, QJsonObject> byLabel) {
    backend.on("GET", "/pictures/byLabelAndType", [byLabel](const RecordedRequest& r) {
      const QString label = r.query.queryItemValue("label", QUrl::FullyDecoded);
      QJsonArray list;
      if (byLabel.contains(label)) list.append(byLabel.value(label));
      return okReply(QJsonObject{{"pictures", list}});
    });
  }
  // The stored cache of account u1 as JSON. A missing or unreadable entry gives an empty object,
  // so a test can look up keys without checking first.
  QJsonObject cache() {
    return QJsonDocument::fromJson(Preferences::instance().getString(AiConfigPreviews::cacheKey("u1")).value_or("").toUtf8())
        .object();
  }
  // Idle is waited for twice, with 20 ms between, so that a load which starts just after the first
  // one ends is waited for as well. A failed ASSERT in here returns only from this helper, and the
  // test itself goes on.
  void loadWith(QStringList labels) {
    previews->setLabels(labels);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !previews->isLoading(); }, 10000));
    QTest::qWait(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !previews->isLoading(); }, 10000));
  }
  std::unique_ptr<AiConfigPreviews> previews;
  QStringList synced;
};

TEST_F(PreviewsWorld, CachedPreviewsNeedNoRequest) {
  const QString ann = pngBase64(QSize(8, 8), Qt::red);
  // The stored keys differ from the labels in case and blanks: "ann" and " BO " have to match Ann
  // and Bo. "gone" is not among the labels and "bad" is not an object, so neither may appear in
  // the result. Bo has only an address, and even that counts as cached.
  Preferences::instance().setString(
      AiConfigPreviews::cacheKey("u1"),
      QString::fromUtf8(QJsonDocument(QJsonObject{{"ann", QJsonObject{{"imageBase64", ann}, {"imageUrl", ""}}},
                                                  {" BO ", QJsonObject{{"imageBase64", ""}, {"imageUrl", "https://x/b.png"}}},
                                                  {"gone", QJsonObject{{"imageBase64", ann}}},
                                                  {"bad", "not an object"}})
                            .toJson()));
  loadWith({"Ann", "Bo"});
  EXPECT_TRUE(backend.requestsTo("/pictures/byLabelAndType").isEmpty());
  EXPECT_EQ(previews->previews().keys(), (QStringList{"Ann", "Bo"})) << "under the list's spelling";
  EXPECT_EQ(previews->previews().value("Ann")->imageBase64, ann);
  EXPECT_TRUE(synced.isEmpty()) << "nothing loaded, nothing synced";
}

TEST_F(PreviewsWorld, APictureReadBeforeTheLabelsCameIsTheLabelsOwnOnceTheyDo) {
  const QString ann = pngBase64(QSize(8, 8), Qt::red);
  Preferences::instance().setString(
      AiConfigPreviews::cacheKey("u1"),
      QString::fromUtf8(QJsonDocument(QJsonObject{{"ann", QJsonObject{{"imageBase64", ann}, {"imageUrl", ""}}}}).toJson()));
  // The cache is read while no labels are set, so the picture can only be known under its stored
  // spelling "ann". When Ann arrives, the entry has to move to the new spelling; adding a second
  // one would give two keys.
  ASSERT_TRUE(runTask(previews->prime()));
  loadWith({"Ann"});
  EXPECT_EQ(previews->previews().keys(), (QStringList{"Ann"})) << "one picture, under the list's spelling";
  EXPECT_TRUE(backend.requestsTo("/pictures/byLabelAndType").isEmpty());
}

TEST_F(PreviewsWorld, DraftsCloudAndDownloads) {
  const QString draft = pngBase64(QSize(8, 8), Qt::green);
  const QString cloud = pngBase64(QSize(8, 8), Qt::blue);
  // Each draft stands for one case. The first entry is no object and must not stop the others from
  // being read. Ann is complete, and Bo also has a cloud picture. Cy and Di have none, so if they
  // are missing from the result, their drafts were refused: one for its image, the other because x
  // is the text "1" and not a number.
  const QJsonArray drafts{
      "not an object",
      QJsonObject{{"label", "Ann"}, {"type", "face"}, {"image", draft}, {"points", QJsonArray{QJsonObject{{"x", 1}, {"y", 2}}}}},
      QJsonObject{{"label", "Bo"}, {"type", "face"}, {"image", draft}},
      QJsonObject{{"label", "Cy"}, {"type", "face"}, {"image", "%%% not base64"}},
      QJsonObject{{"label", "Di"}, {"type", "face"}, {"image", draft}, {"points", QJsonArray{QJsonObject{{"x", "1"}, {"y", 2}}}}},
  };
  Preferences::instance().setString("uploads_pending_v1", QString::fromUtf8(QJsonDocument(drafts).toJson()));
  // The raw bytes behind the cloud text are served as a file. A finished download of Eve's picture
  // must therefore give the same base64 text again.
  const QByteArray served = QByteArray::fromBase64(cloud.toLatin1());
  backend.on("GET", "/media/eve.png", FakeReply::raw(200, served, "image/png"));
  backend.on("GET", "/media/slow.png", FakeReply::never());
  backend.on("GET", "/media/huge.png", FakeReply::raw(200, QByteArray(11 * 1024 * 1024, 'x'), "image/png"));
  serveCloud({{"Bo", cloudPicture("Bo", cloud)},
              {"Eve", cloudPicture("Eve", "", backend.url("/media/eve.png").toString())},
              {"Fay", cloudPicture("Fay", "", backend.url("/media/slow.png").toString())},
              {"Gus", cloudPicture("Gus", "", backend.url("/media/huge.png").toString())},
              {"Hal", cloudPicture("Hal", "", "file:///etc/hostname")}});
  // Set before the labels, because setting them starts the load.
  previews->setDownloadTimeLimit(Millis(2000));
  previews->setLabels({"Ann", "Bo", "Cy", "Di", "Eve", "Fay", "Gus", "Hal"});
  // The clock may move only once the slow request has arrived. Advanced earlier, it could pass
  // before the download began to count its limit, and since that reply never comes, the load would
  // not end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requestsTo("/media/slow.png").size() == 1; }, 10000));
  clock.advance(Millis(2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !previews->isLoading(); }, 15000));

  const auto& p = previews->previews();
  // Ann has no cloud picture, so her draft is what is left, with an id made of "draft_" and the
  // label.
  EXPECT_EQ(p.value("Ann")->id, "draft_Ann");
  EXPECT_EQ(p.value("Ann")->points, (QList<Point>{{1, 2}}));
  EXPECT_EQ(p.value("Bo")->imageBase64, cloud) << "the cloud picture replaces the draft";
  EXPECT_FALSE(p.contains("Cy")) << "an image that is not base64";
  EXPECT_FALSE(p.contains("Di")) << "a point without numbers";
  EXPECT_EQ(p.value("Eve")->imageBase64, cloud);
  const RecordedRequest fetched = backend.requestsTo("/media/eve.png").first();
  EXPECT_FALSE(fetched.hasHeader("Authorization")) << "a plain GET";

  // Pictures whose address gives no image keep the address in the cache.
  const struct {
    const char* label;
    const char* path;  // on the backend, when it is asked at all
    const char* why;
  } unloaded[] = {
      {"Fay", "/media/slow.png", "no answer within the limit"},
      {"Gus", "/media/huge.png", "a body over 10 MiB"},
      {"Hal", nullptr, "a file: address"},
  };
  for (const auto& row : unloaded) {
    SCOPED_TRACE(row.why);
    const QString label = QString::fromLatin1(row.label);
    ASSERT_TRUE(p.contains(label));
    EXPECT_TRUE(p.value(label)->imageBase64.isEmpty());
    // The cache is keyed by the label in lower case, so Fay is looked up as "fay".
    const QString cached = cache().value(label.toLower()).toObject().value("imageUrl").toString();
    if (row.path) {
      EXPECT_TRUE(cached.endsWith(QLatin1String(row.path))) << cached.toStdString();
      // One request in total: a download that failed is not tried again during the load.
      EXPECT_EQ(backend.requestsTo(QString::fromLatin1(row.path)).size(), 1);
    } else {
      // Read onto the API's scheme and port, it names no host: nothing is asked.
      EXPECT_TRUE(cached.endsWith("/etc/hostname")) << cached.toStdString();
      EXPECT_TRUE(QUrl(cached).host().isEmpty()) << cached.toStdString();
      EXPECT_TRUE(backend.requestsTo("/etc/hostname").isEmpty());
    }
  }
  // There is one sync for the whole load, not one per picture. It names all eight labels,
  // including Cy and Di, which ended without a preview.
  EXPECT_EQ(synced, QStringList{"Ann,Bo,Cy,Di,Eve,Fay,Gus,Hal"});
}

// A picture's address is moved onto the API's origin when it is read, so a
// second origin is asked through the download itself: through the peer
// check, without the token, and only over https.
TEST_F(PreviewsWorld, ADownloadElsewhereGoesThroughThePeerCheck) {
  PeerAddresses::Rig rig(backend);
  const QByteArray served = QByteArray::fromBase64(pngBase64(QSize(8, 8), Qt::blue).toLatin1());
  int n = 0;
  for (const PeerAddresses::Case& c : PeerAddresses::cases(rig.lan.port())) {
    SCOPED_TRACE(c.name);
    // Each case has its own path, /elsewhere/1.png, /elsewhere/2.png and so on, so requests
    // recorded for one case cannot count for another.
    const QString at = QStringLiteral("/elsewhere/%1.png").arg(++n);
    rig.arrange(c, backend, at, FakeReply::raw(200, served, "image/png"));
    const std::optional<QByteArray> got = taskResult(AiConfigPreviews::download(QUrl(rig.link(at)), Millis(2000), 1024 * 1024));
    EXPECT_EQ(got.has_value(), c.reached);
    if (c.reached) {
      EXPECT_EQ(*got, served);
      ASSERT_EQ(backend.requestsTo(at).size(), 1);
      EXPECT_FALSE(backend.requestsTo(at).first().hasHeader("Authorization")) << "a plain GET";
    }
    // One lookup is expected whether the case is reached or refused.
    EXPECT_EQ(rig.lookups(), 1);
    EXPECT_TRUE(rig.lan.requests().isEmpty()) << "the user's network was reached";
  }
  // These addresses are refused before any name is looked up. The recorded lookups are cleared
  // each time, so that the count of 0 speaks for this address alone.
  for (const char* other : {"http://localhost/a.png", "file:///etc/hostname"}) {
    SCOPED_TRACE(other);
    rig.resolver.lookups.clear();
    EXPECT_FALSE(taskResult(AiConfigPreviews::download(QUrl(other), Millis(1000), 1024)));
    EXPECT_EQ(rig.lookups(), 0);
  }
}

TEST_F(PreviewsWorld, DraftsThatAreNotAListAreSkipped) {
  const QString cloud = pngBase64(QSize(8, 8), Qt::blue);
  const QString draft = pngBase64(QSize(8, 8), Qt::green);
  serveCloud({{"Bo", cloudPicture("Bo", cloud)}});
  const QJsonObject ann{{"label", "Ann"}, {"type", "face"}, {"image", draft}};
  // The first value is a draft that would be valid inside a list but stands alone, so it shows
  // that the outer list is required. The last one is an array cut off before its end.
  const struct {
    const char* name;
    QString value;
  } cases[] = {
      {"an object", QString::fromUtf8(QJsonDocument(ann).toJson())},
      {"a number", "3"},
      {"text that is not JSON", "[{\"label\": \"Ann\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before stored Bo's picture. Without removing it, and without a new previews
    // object, the next round could pass without asking the cloud at all.
    Preferences::instance().remove(AiConfigPreviews::cacheKey("u1"));
    Preferences::instance().setString("uploads_pending_v1", c.value);
    makePreviews();
    loadWith({"Ann", "Bo"});
    EXPECT_FALSE(previews->previews().contains("Ann")) << "no draft read";
    ASSERT_TRUE(previews->previews().contains("Bo"));
    EXPECT_EQ(previews->previews().value("Bo")->imageBase64, cloud) << "the cloud pictures still load";
  }
}

TEST_F(PreviewsWorld, TheRecognizerIsSyncedOncePerLabelSetAndOnRefresh) {
  serveCloud({{"Ann", cloudPicture("Ann", pngBase64(QSize(4, 4), Qt::red))}});
  loadWith({"Ann", "Bo"});
  EXPECT_EQ(synced.size(), 1);
  // Order, case and surrounding blanks do not count, so " bo" and "ANN" are the same set as Ann
  // and Bo, and no second sync follows.
  loadWith({" bo", "ANN"});
  EXPECT_EQ(synced.size(), 1) << "the same set";
  // The argument tells a plain load from a refresh: false leaves the count at 1, true raises it to
  // 2 although the labels are unchanged.
  ASSERT_TRUE(runTask(previews->load(false)));
  EXPECT_EQ(synced.size(), 1);
  ASSERT_TRUE(runTask(previews->load(true)));
  EXPECT_EQ(synced.size(), 2) << "a refresh syncs again";
  EXPECT_TRUE(AiConfigPreviews::sameLabelSet({"A", " b"}, {"B", "a"}));
  // Repeats count: two times A is not the same as one A, so comparing the distinct names would not
  // be enough.
  EXPECT_FALSE(AiConfigPreviews::sameLabelSet({"A", "A"}, {"A"}));
}

TEST_F(PreviewsWorld, WithoutAUserIdNothingIsLoadedOrCached) {
  signIn("");
  serveCloud({{"Ann", cloudPicture("Ann", pngBase64(QSize(4, 4), Qt::red))}});
  int loaded = 0;
  QObject::connect(previews.get(), &AiConfigPreviews::previewsLoaded, [&] { ++loaded; });
  // The wait inside needs the load to end even though there is nothing to do; otherwise it would
  // run into its time limit.
  loadWith({"Ann"});
  EXPECT_TRUE(backend.requestsTo("/pictures/byLabelAndType").isEmpty());
  EXPECT_TRUE(previews->previews().isEmpty());
  EXPECT_FALSE(previews->isLoading());
  EXPECT_EQ(loaded, 1) << "the load still ends as every load does";
  // Searching by prefix also finds an entry stored under an empty user id, which a look at one
  // account's key would miss.
  EXPECT_TRUE(Preferences::instance().keysWithPrefix("ai_label_previews_v1_").isEmpty());
}

// Drives the real screen against a backend with two cameras, two face labels and one connection.
// The card tests depend on these counts.
class AiConfigTabTest : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    backend.on("GET", "/cameras", listReply({camera("c1", "Porch"), camera("c2", "Gate")}));
    backend.on("GET", "/pictures/labelsAndTypes",
               okReply(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "Ann"}, {"type", "face"}},
                                                        QJsonObject{{"label", "Bo"}, {"type", "face"}}}}}));
    backend.on("GET", "/pictures/byLabelAndType", okReply(QJsonObject{{"pictures", QJsonArray{}}}));
    backend.on("GET", "/User/get", okReply(QJsonObject{{"firstName", "Uma"}, {"email", "uma@example.com"}}));
    backend.on("GET", "/connections/list",
               okReply(QJsonObject{{"data", QJsonArray{QJsonObject{
                                                       {"connectionId", "k1"},
                                                       {"status", "connected"},
                                                       {"user", QJsonObject{{"userId", "u2"}, {"firstName", "Bob"}}}}}}}));
    // No camera has a stored configuration, so the values checked later come from the tab's
    // defaults and from the test's own input.
    backend.on("GET", "/api/cameras/*", FakeReply::raw(404));
    // The answer to a save is held back for a second of the test clock, which leaves time to look
    // at the tab while it is saving.
    backend.on("PUT", "/api/cameras/*", okReply().after(Millis(1000)));
    screen = std::make_unique<CamerasScreen>(webcams({}));
    screen->resize(1000, 800);
    screen->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return !screen->state().loading(); }, 15000));
    auto* tabs = screen->findChild<QTabBar*>("cameras-tabs");
    tabs->setCurrentIndex(2);
    view = screen->findChild<AiConfigView*>("cameras-ai-config");
    ASSERT_TRUE(view);
    // The labels arrive some time after the tab is opened. They are waited for first, so that a
    // card opened by a test already has its two chips.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state().aiConfig().availableLabels().size() == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->cardFor("c1") != nullptr; }, 5000));
  }
  void TearDown() override {
    // What the tab still waits on ends as time passes (the face helper's
    // commands time out), so nothing is left suspended when the world goes.
    for (int i = 0; i < 3; ++i) {
      clock.advance(PythonFaceRecognitionBridge::kModelTimeout + Millis(1000));
      settle();
    }
    // The screen goes before the world whose backend and clock it was using.
    screen.reset();
    CamerasWorld::TearDown();
  }
  // Returns null for a card that has not been made yet. The click is handled here, but rebuilt
  // widgets may still be queued, so callers run settle() before looking inside the card.
  CameraAiCard* openCard(const QString& key) {
    CameraAiCard* card = view->cardFor(key);
    if (!card) return nullptr;
    QWidget* header = card->findChild<QWidget*>("ai-config-card-header");
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 10));
    QCoreApplication::processEvents();
    return card;
  }
  // Queued refreshes done and replaced widgets gone.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      // A plain processEvents() does not carry out deleteLater() calls here, so the deletions are
      // sent by hand. Otherwise findChildren() would also return replaced widgets still waiting to
      // go. The rounds repeat because one refresh can queue another.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  CameraAiConfigState& cfg() { return screen->state().aiConfig(); }
  std::unique_ptr<CamerasScreen> screen;
  // Borrowed from the screen, which owns it, and not usable once the screen is reset.
  AiConfigView* view = nullptr;
};

TEST_F(AiConfigTabTest, TheTabEditsTheScreensConfiguration) {
  CameraAiCard* card = openCard("c1");
  ASSERT_TRUE(card && card->isExpanded());
  settle();

  // A chip toggles the label.
  QList<FaceLabelChip*> chips = card->findChildren<FaceLabelChip*>();
  ASSERT_EQ(chips.size(), 2);
  QTest::mouseClick(chips[1], Qt::LeftButton, {}, QPoint(chips[1]->width() - 8, chips[1]->height() / 2));
  EXPECT_EQ(cfg().labelsFor("c1"), QStringList{"Bo"});
  settle();
  EXPECT_TRUE(view->findChild<QLabel*>("ai-config-summary")->isVisible());

  // The interval: " 12 " sends 12; "" sends 5 and the field shows 5 again.
  auto* interval = card->findChild<QLineEdit*>("ai-config-interval");
  ASSERT_TRUE(interval);
  interval->setText(" 12 ");
  EXPECT_EQ(cfg().cooldownMinutesFor("c1"), 12);
  settle();
  // The change made the card build its fields anew, so the pointer from before settle() may belong
  // to a deleted widget. The field has to be found again by its name.
  interval = card->findChild<QLineEdit*>("ai-config-interval");
  ASSERT_TRUE(interval);
  EXPECT_EQ(interval->text(), "12") << "made anew with the stored value";
  interval->clear();
  EXPECT_EQ(cfg().cooldownMinutesFor("c1"), 5);
  settle();
  interval = card->findChild<QLineEdit*>("ai-config-interval");
  EXPECT_EQ(interval->text(), "5");

  // The slider sends whole numbers 1 to 100.
  auto* slider = card->findChild<QSlider*>("ai-config-accuracy-slider");
  ASSERT_TRUE(slider);
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(cfg().confidenceFor("c1"), 100);
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_EQ(cfg().confidenceFor("c1"), 1);

  // People: Me and the connection; ticking makes a recipient with channels and labels.
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->findChildren<QWidget*>("ai-config-person").size() == 2; }, 3000));
  QWidget* bob = nullptr;
  // The rows share one object name, so Bob's is told apart by its userId property. The same search
  // follows each settle() below, because a tap rebuilds the rows and leaves the old pointer stale.
  for (QWidget* row : card->findChildren<QWidget*>("ai-config-person"))
    if (row->property("userId") == "u2") bob = row;
  ASSERT_TRUE(bob);
  bob->findChild<HalvixCheckbox*>("ai-config-recipient")->tap();
  ASSERT_EQ(cfg().recipientsFor("c1").size(), 1);
  settle();
  for (QWidget* row : card->findChildren<QWidget*>("ai-config-person"))
    if (row->property("userId") == "u2") bob = row;
  bob->findChild<HalvixSwitch*>("ai-config-channel-push")->tap();
  settle();
  for (QWidget* row : card->findChildren<QWidget*>("ai-config-person"))
    if (row->property("userId") == "u2") bob = row;
  // One button per available label, in the order Ann, Bo, so the first one adds Ann.
  QList<QToolButton*> watch = bob->findChildren<QToolButton*>("ai-config-watch-label");
  ASSERT_EQ(watch.size(), 2);
  watch[0]->click();
  const UserNotificationConfig r = cfg().recipientsFor("c1").value(0);
  EXPECT_EQ(r.userId(), "u2");
  EXPECT_EQ(r.userName(), "Bob");
  EXPECT_TRUE(r.push());
  // Only push was switched on, so a new recipient must not come with email already set.
  EXPECT_FALSE(r.email());
  EXPECT_EQ(r.watchLabels(), QStringList{"Ann"});

  // Save is disabled while saving.
  auto* save = view->findChild<HalvixButton*>("ai-config-save");
  ASSERT_TRUE(save);
  QTest::mouseClick(save, Qt::LeftButton);
  // Runs the queued work without moving the test clock, so the save is still waiting for its
  // answer.
  settle();
  EXPECT_TRUE(cfg().isSaving());
  EXPECT_TRUE(save->isDisabled());
  EXPECT_EQ(save->label(), texts().text(tx::camerasSavingConfig));
  // Moves the clock in steps of 50 ms until the delayed answer comes. The save button is found in
  // the view and not in a card, and the same pointer is used before and after the save.
  ASSERT_TRUE(driveUntil(clock, [&] { return !cfg().isSaving(); }, 10000, Millis(50)));
  settle();
  EXPECT_FALSE(save->isDisabled());
}

TEST_F(AiConfigTabTest, TheRefreshButtonIsDisabledWhileLoading) {
  // Replaces the immediate answer from SetUp with a delayed one, so that the loading state lasts
  // long enough to be seen.
  backend.on("GET", "/pictures/byLabelAndType", okReply(QJsonObject{{"pictures", QJsonArray{}}}).after(Millis(1000)));
  auto* refresh = view->findChild<QToolButton*>("ai-config-refresh-faces");
  // The tab's own first load has to end before the click; while it runs, the button is disabled
  // and a click would do nothing.
  ASSERT_TRUE(driveUntil(clock, [&] { return !view->previews().isLoading(); }, 10000, Millis(50)));
  settle();
  refresh->click();
  settle();
  EXPECT_TRUE(view->previews().isLoading());
  EXPECT_FALSE(refresh->isEnabled());
  ASSERT_TRUE(driveUntil(clock, [&] { return !view->previews().isLoading(); }, 10000, Millis(50)));
  settle();
  EXPECT_TRUE(refresh->isEnabled());
}

TEST_F(AiConfigTabTest, CardsAreMadeAsTheyScrollIntoView) {
  QJsonArray many;
  for (int i = 0; i < 40; ++i) many.append(camera(QString("m%1").arg(i), QString("Camera %1").arg(i)));
  backend.on("GET", "/cameras", listReply(many));
  ASSERT_TRUE(runTask(screen->state().load(), Millis(15000)));
  settle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->builtCards() > 0; }, 3000));
  const int first = view->builtCards();
  EXPECT_LT(first, 40) << "cards below the fold wait";
  EXPECT_EQ(view->cardFor("m39"), nullptr);
  auto* scroll = view->findChild<QScrollArea*>("ai-config-cameras");
  // The end of the list is read again on each turn, because cards made on the way can change its
  // height. The count of 40 ends the loop even if the last card never appears.
  for (int i = 0; i < 40 && !view->cardFor("m39"); ++i) {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
  }
  EXPECT_NE(view->cardFor("m39"), nullptr) << "the last card once scrolled to";
  EXPECT_GT(view->builtCards(), first);

  // Faces found elsewhere leave an open card's widgets as they are.
  CameraAiCard* card = openCard("m39");
  ASSERT_TRUE(card);
  settle();
  QList<FaceLabelChip*> before = card->findChildren<FaceLabelChip*>();
  ASSERT_EQ(before.size(), 2);
  // The signal is sent without any change in the data, as a find in another place would cause it.
  // The lists hold pointers, so they are equal only if the very same chips are still there.
  emit screen->state().changed();
  settle();
  EXPECT_EQ(card->findChildren<FaceLabelChip*>(), before);
}
