// Training pictures against the fake backend: the region object the backend
// stores, the multipart upload as the backend parses it, the region change
// sent as a JSON string, and the many shapes a stored picture comes back in.

#include "support/test_world.h"

#include "core/services/vision/pictures_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

struct MultipartPart {
  QByteArray disposition;
  QList<QByteArray> otherHeaders;
  QByteArray content;
};

// The parts of a multipart/form-data body, as a server reads them.
QList<MultipartPart> parseMultipart(const RecordedRequest& r) {
  const QByteArray type = r.header("Content-Type");
  const qsizetype at = type.indexOf("boundary=");
  if (!type.startsWith("multipart/form-data") || at < 0) return {};
  const QByteArray delimiter = "--" + type.mid(at + 9);
  QList<MultipartPart> parts;
  QByteArray rest = r.body;
  if (!rest.startsWith(delimiter)) return {};
  rest = rest.mid(delimiter.size());
  while (rest.startsWith("\r\n")) {
    rest = rest.mid(2);
    const qsizetype end = rest.indexOf("\r\n" + delimiter);
    if (end < 0) return {};
    const QByteArray part = rest.left(end);
    rest = rest.mid(end + 2 + delimiter.size());
    const qsizetype split = part.indexOf("\r\n\r\n");
    MultipartPart p;
    for (const QByteArray& line : part.left(split).split('\n')) {
      const QByteArray h = line.trimmed();
      if (h.toLower().startsWith("content-disposition:"))
        p.disposition = h.mid(20).trimmed();
      else if (!h.isEmpty())
        p.otherHeaders.append(h);
    }
    p.content = part.mid(split + 4);
    parts.append(p);
  }
  return rest.startsWith("--") ? parts : QList<MultipartPart>{};
}

QJsonValue parsed(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
  return doc.array().at(0);
}

class PicturesTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"), QStringLiteral("access-1"));
  }
  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static PendingUpload pending(QString label, QString type, QList<Point> points, double w, double h, QString shape) {
    PendingUpload p;
    p.label = label;
    p.type = type;
    p.points = points;
    p.imageBytes = QByteArray("\x89PNG\r\n\x1a\n--not-a-boundary\r\n\0bytes", 32);
    p.imageWidth = w;
    p.imageHeight = h;
    p.shape = shape;
    p.color = QStringLiteral("#FF0000");
    p.opacity = 0.25;
    return p;
  }
};

TEST_F(PicturesTest, UploadSendsTheRegionAndFileAsTheBackendReadsThem) {
  struct Case {
    const char* what;
    PendingUpload item;
    const char* region;
  };
  const std::vector<Case> cases = {
      {"a face drawn freehand goes as the closed box around it",
       pending("Ann", "face", {{10.5, 20.4}, {30.2, 5.5}, {-2.5, 12}}, 640.4, 479.6, "ellipse"),
       R"({"points":[{"x":-3,"y":6},{"x":30,"y":6},{"x":30,"y":20},{"x":-3,"y":20},{"x":-3,"y":6}],)"
       R"("style":"photoshop","color":"#FF0000","opacity":0.25,"shape":"box","imageWidth":640,"imageHeight":480,)"
       R"("width":640,"height":480,"normalized":false})"},
      {"an object outline is closed by its first point; no size is normalized",
       pending("cup", "object", {{1, 2}, {3.5, 4}, {5, 6}}, 0, 480, "star"),
       R"({"points":[{"x":1,"y":2},{"x":4,"y":4},{"x":5,"y":6},{"x":1,"y":2}],)"
       R"("style":"photoshop","color":"#FF0000","opacity":0.25,"shape":"region","normalized":true})"},
      {"a closed region is sent as it is", pending("cup", "object", {{1, 2}, {3, 4}, {1, 2}}, 100, 0, "region"),
       R"({"points":[{"x":1,"y":2},{"x":3,"y":4},{"x":1,"y":2}],)"
       R"("style":"photoshop","color":"#FF0000","opacity":0.25,"shape":"region","normalized":true})"},
  };
  QList<RecordedRequest> seen;
  backend.on("POST", "/pictures", [&](const RecordedRequest& r) {
    seen.append(r);
    return FakeReply::raw(201);
  });
  QList<PendingUpload> items;
  for (const Case& c : cases) items.append(c.item);
  ASSERT_TRUE(runTask(PicturesService::upload(QStringLiteral("u 1&x"), items)));
  ASSERT_EQ(seen.size(), static_cast<qsizetype>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const RecordedRequest& r = seen.at(static_cast<qsizetype>(i));
    EXPECT_EQ(r.query.queryItemValue("userId", QUrl::FullyDecoded), "u 1&x");
    EXPECT_EQ(r.header("Authorization"), "Bearer access-1");
    const QList<MultipartPart> parts = parseMultipart(r);
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0].disposition, "form-data; name=\"label\"");
    EXPECT_EQ(parts[0].content, cases[i].item.label.toUtf8());
    EXPECT_EQ(parts[1].disposition, "form-data; name=\"type\"");
    EXPECT_EQ(parts[1].content, cases[i].item.type.toUtf8());
    EXPECT_EQ(parts[2].disposition, "form-data; name=\"boundingBoxes\"");
    EXPECT_EQ(parts[2].content, QByteArray(cases[i].region));
    EXPECT_EQ(parts[3].disposition, "form-data; name=\"files\"; filename=\"image.png\"");
    EXPECT_TRUE(parts[3].otherHeaders.isEmpty()) << parts[3].otherHeaders.join(' ').toStdString();
    EXPECT_EQ(parts[3].content, cases[i].item.imageBytes);
  }
}

TEST_F(PicturesTest, AFailedUploadStopsTheRunAndKeepsWhatWentBefore) {
  backend.enqueue("POST", "/pictures", FakeReply::raw(200));
  backend.enqueue("POST", "/pictures", FakeReply::raw(500, "boom"));
  backend.on("POST", "/pictures", FakeReply::raw(200));
  const QList<PendingUpload> items = {pending("a", "face", {{1, 1}}, 10, 10, "box"),
                                      pending("b", "face", {{2, 2}}, 10, 10, "box"),
                                      pending("c", "face", {{3, 3}}, 10, 10, "box")};
  try {
    runTask(PicturesService::upload(QStringLiteral("u1"), items));
    FAIL() << "the upload went through";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 500);
    EXPECT_EQ(e.message(), "Upload failed");
  }
  QStringList labels;
  for (const RecordedRequest& r : backend.requests())
    if (r.path == u"/pictures") labels << QString::fromUtf8(parseMultipart(r).value(0).content);
  EXPECT_EQ(labels, QStringList({"a", "b"}));
}

TEST_F(PicturesTest, ABoxWithoutPointsIsRefusedBeforeAnythingIsSent) {
  backend.on("POST", "/pictures", FakeReply::raw(200));
  EXPECT_THROW(runTask(PicturesService::upload(QStringLiteral("u1"), {pending("a", "face", {}, 10, 10, "box")})),
               ApiException);
  for (const RecordedRequest& r : backend.requests()) EXPECT_NE(r.path, "/pictures");
}

TEST_F(PicturesTest, ARegionChangeIsOneJsonString) {
  backend.on("PUT", "/pictures/boundingBox", envelope(QJsonObject{}));
  ASSERT_TRUE(runTask(PicturesService::updateBoundingBox(QStringLiteral("u1"), QStringLiteral("p/1"),
                                                         {{1.5, 2.5}, {3, 4}}, QStringLiteral("#00FF00"),
                                                         QStringLiteral("region"), QStringLiteral("object"), 0, 0, 0.5)));
  ASSERT_EQ(backend.requests().size(), 1);
  const RecordedRequest r = backend.requests().first();
  EXPECT_EQ(r.query.queryItemValue("pictureId", QUrl::FullyDecoded), "p/1");
  const QJsonValue body = parsed(r.body);
  ASSERT_TRUE(body.isString()) << r.body.toStdString();
  EXPECT_TRUE(r.body.startsWith("\"{\\\"points\\\":")) << r.body.toStdString();
  EXPECT_EQ(body.toString(),
            R"({"points":[{"x":2,"y":3},{"x":3,"y":4},{"x":2,"y":3}],"style":"photoshop","color":"#00FF00",)"
            R"("opacity":0.5,"shape":"region","normalized":true})");
}

TEST_F(PicturesTest, StoredRegionsReadInEveryShapeTheBackendKeeps) {
  const QJsonObject box{{"x", 10}, {"y", 20}, {"width", 100}, {"height", 50}};
  const QByteArray boxText = QJsonDocument(box).toJson(QJsonDocument::Compact);
  struct Case {
    const char* what;
    QJsonObject map;
    QList<Point> points;
    QString shape;
    std::optional<double> width;
    std::optional<double> height;
    double opacity;
  };
  const QList<Point> boxPoints = {{10, 20}, {110, 20}, {110, 70}, {10, 70}, {10, 20}};
  const std::optional<double> none;
  const QString region = QStringLiteral("region");
  const QString boxShape = QStringLiteral("box");
  const QString boxTwice =
      QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(boxText)}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  const QJsonArray spelled{QJsonArray{1, 2}, QJsonArray{"3", "4"}, QJsonObject{{"X", 5}, {"Y", 6}},
                           QJsonObject{{"left", 7}, {"top", 8}}, "bad"};
  const std::vector<Case> cases = {
      Case{"a rectangle object", QJsonObject{{"boundingBox", box}}, boxPoints, boxShape, 100.0, 50.0, 0.3},
      Case{"JSON text of JSON text", QJsonObject{{"boundingBox", boxTwice}}, boxPoints, boxShape, 100.0, 50.0, 0.3},
      Case{"points of many spellings", QJsonObject{{"BoundingBox", QJsonObject{{"points", spelled}}}},
           QList<Point>{Point{1, 2}, Point{3, 4}, Point{5, 6}, Point{7, 8}}, region, none, none, 0.3},
      Case{"a polygon with a clamped opacity",
           QJsonObject{{"boundingBoxes", QJsonObject{{"points", QJsonArray{QJsonArray{0, 0}}}, {"type", "polygon"}, {"opacity", 1.7}}}},
           QList<Point>{Point{0, 0}}, region, none, none, 1.0},
      Case{"an ellipse keeps the shape it had; opacity as text",
           QJsonObject{{"boundingBox", QJsonObject{{"points", QJsonArray{}}, {"type", "ellipse"}, {"opacity", "0.5"}}}},
           QList<Point>{}, region, none, none, 0.5},
      Case{"an opacity that is no number is left",
           QJsonObject{{"boundingBox", QJsonObject{{"opacity", "half"}}}, {"imageWidth", "640"}, {"Height", 480}},
           QList<Point>{}, region, 640.0, 480.0, 0.3},
      Case{"the first of several outlines",
           QJsonObject{{"boundingBox", QJsonArray{QJsonArray{QJsonArray{1, 1}, QJsonArray{2, 2}}, QJsonArray{QJsonArray{9, 9}}}}},
           QList<Point>{Point{1, 1}, Point{2, 2}}, region, none, none, 0.3},
      Case{"the first of several region objects",
           QJsonObject{{"boundingBox", QJsonArray{QJsonObject{{"Points", QJsonArray{QJsonArray{4, 4}}}, {"shape", "bbox"}}}}},
           QList<Point>{Point{4, 4}}, boxShape, none, none, 0.3},
      Case{"points that are no list spoil the region, not the picture",
           QJsonObject{{"boundingBox", QJsonObject{{"points", "nope"}, {"opacity", 0.9}}}, {"id", "p1"}}, QList<Point>{},
           region, none, none, 0.3},
      Case{"a blank text is no region", QJsonObject{{"boundingBox", "  "}, {"id", "p2"}}, QList<Point>{}, region, none,
           none, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PictureItem item = PictureItem::fromMap(c.map);
    EXPECT_EQ(item.points, c.points);
    EXPECT_EQ(item.shape, c.shape);
    EXPECT_EQ(item.imageWidth, c.width);
    EXPECT_EQ(item.imageHeight, c.height);
    EXPECT_DOUBLE_EQ(item.opacity, c.opacity);
    EXPECT_EQ(item.colorHex, "#00FF00");
  }
}

TEST_F(PicturesTest, PictureAddressesAreMovedOntoTheApiBase) {
  const QUrl base = backend.baseUrl();
  const QString port = QString::number(base.port());
  struct Case {
    QString given;
    QString expected;
  };
  const std::vector<Case> cases = {
      {" http://localhost:5000/media/a.jpg?x=1#f ", "https://127.0.0.1:" + port + "/media/a.jpg?x=1#f"},
      {"http://127.0.0.1/m/b.png", "https://127.0.0.1:" + port + "/m/b.png"},
      {"http://cdn.example.org:8080/c.jpg", "https://cdn.example.org:" + port + "/c.jpg"},
      {" /media/relative.jpg ", "/media/relative.jpg"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PicturesService::normalizeMediaUrl(c.given), c.expected) << c.given.toStdString();
  const PictureItem item = PictureItem::fromMap({{"Id", "p"}, {"ImageUrl", "http://localhost/x.jpg"}, {"Label", "Ann"}, {"Type", "face"}});
  EXPECT_EQ(item.imageUrl, "https://127.0.0.1:" + port + "/x.jpg");
  EXPECT_EQ(item.label, "Ann");
  EXPECT_EQ(item.type, "face");
}

TEST_F(PicturesTest, LabelsAndTheirTypesReadFromEitherAnswer) {
  struct Case {
    const char* what;
    QJsonObject data;
    QList<LabelType> expected;
  };
  const std::vector<Case> cases = {
      Case{"labels with their types' first",
           QJsonObject{{"labels", QJsonArray{"a", "b"}}, {"types", QJsonArray{"object", "face"}}},
           QList<LabelType>{LabelType{"a", "object"}, LabelType{"b", "object"}}},
      Case{"labels without types are faces", QJsonObject{{"Labels", QJsonArray{"a", "b"}}},
           QList<LabelType>{LabelType{"a", "face"}, LabelType{"b", "face"}}},
      Case{"items without a type are dropped",
           QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "a"}, {"type", "face"}}, QJsonObject{{"Label", "b"}},
                                            QJsonObject{{"Label", "c"}, {"Type", "object"}}, 7}}},
           QList<LabelType>{LabelType{"a", "face"}, LabelType{"c", "object"}}},
      Case{"nothing", QJsonObject{}, QList<LabelType>{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.on("GET", "/pictures/labelsAndTypes", envelope(c.data));
    EXPECT_EQ(runTask(PicturesService::getLabelsTypes(QStringLiteral("u1"))).value_or(QList<LabelType>{{"?", "?"}}),
              c.expected);
  }
  backend.on("GET", "/pictures/labelsAndTypes", envelope(QJsonObject{{"labels", "a"}}));
  EXPECT_THROW(runTask(PicturesService::getLabelsTypes(QStringLiteral("u1"))), ApiException);
}

TEST_F(PicturesTest, PicturesOfALabelComeInAnswerOrder) {
  backend.on("GET", "/pictures/byLabelAndType",
             envelope(QJsonObject{{"Pictures", QJsonArray{QJsonObject{{"id", "1"}}, "skip", QJsonObject{{"id", "2"}}}}}));
  const QList<PictureItem> items =
      runTask(PicturesService::getByLabelAndType(QStringLiteral("u1"), QStringLiteral("Ann &Co"), QStringLiteral("face")))
          .value_or(QList<PictureItem>{});
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].id, "1");
  EXPECT_EQ(items[1].id, "2");
  const RecordedRequest r = backend.requests().last();
  EXPECT_EQ(r.query.queryItemValue("label", QUrl::FullyDecoded), "Ann &Co");
  EXPECT_EQ(r.query.queryItemValue("type", QUrl::FullyDecoded), "face");
  backend.on("GET", "/pictures/byLabelAndType", envelope(QJsonObject{{"pictures", QJsonObject{}}}));
  EXPECT_THROW(runTask(PicturesService::getByLabelAndType(QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("face"))),
               ApiException);
}

}  // namespace
