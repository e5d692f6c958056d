#include "demo_ai_detector.h"

#include "support/fake_backend.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QUrlQuery>

namespace {

FakeReply detectorDemoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QString detectorDemoPng(const QColor& wall, const QColor& thing, bool round) {
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(wall);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x8D, 0x6E, 0x63));
  p.drawRect(0, 190, 320, 50);
  p.setBrush(thing);
  if (round)
    p.drawEllipse(QRect(110, 90, 120, 100));
  else
    p.drawRect(120, 40, 90, 150);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QJsonArray detectorDemoPoints(std::initializer_list<std::pair<int, int>> points) {
  QJsonArray list;
  for (const auto& [x, y] : points) list.append(QJsonObject{{"x", x}, {"y", y}});
  return list;
}

QJsonObject detectorDemoPicture(const QString& id, const QString& label, const QString& image, const QJsonArray& points,
                                const QString& shape, const QString& color) {
  return QJsonObject{{"id", id},
                     {"label", label},
                     {"type", "object"},
                     {"imageBase64", image},
                     {"boundingBox", QJsonObject{{"points", points}, {"shape", shape}, {"color", color}, {"opacity", 0.3}}},
                     {"imageWidth", 320},
                     {"imageHeight", 240}};
}

}  // namespace

QJsonArray demoDetectorLabels() {
  return QJsonArray{QJsonObject{{"label", "Front door"}, {"type", "object"}},
                    QJsonObject{{"label", "Parcel"}, {"type", "object"}}};
}

QJsonArray demoDetectorPictures(const QString& label, const QString& type) {
  if (type != u"object") return {};
  if (label == u"Front door") {
    static const QJsonArray doors{
        detectorDemoPicture("demo-door-1", "Front door", detectorDemoPng(QColor(0xCF, 0xD8, 0xDC), QColor(0x5D, 0x40, 0x37), false),
                            detectorDemoPoints({{120, 40}, {210, 190}}), "box", "#1E88E5"),
        detectorDemoPicture("demo-door-2", "Front door", detectorDemoPng(QColor(0xFF, 0xF3, 0xE0), QColor(0x33, 0x69, 0x1E), false),
                            detectorDemoPoints({{118, 38}, {212, 40}, {214, 192}, {116, 190}}), "polygon", "#43A047")};
    return doors;
  }
  if (label == u"Parcel") {
    static const QJsonArray parcels{
        detectorDemoPicture("demo-parcel-1", "Parcel", detectorDemoPng(QColor(0xE3, 0xF2, 0xFD), QColor(0xD7, 0xA8, 0x6E), true),
                            detectorDemoPoints({{170, 88}, {232, 120}, {226, 176}, {170, 192}, {112, 170}, {110, 118}}),
                            "polygon", "#F4511E")};
    return parcels;
  }
  return {};
}

void addAiDetectorDemo(FakeBackend& backend) {
  backend.on("GET", "/pictures/labelsAndTypes", detectorDemoOk(QJsonObject{{"items", demoDetectorLabels()}}));
  backend.on("GET", "/pictures/byLabelAndType", [](const RecordedRequest& r) {
    const QString label = r.query.queryItemValue(QStringLiteral("label"), QUrl::FullyDecoded);
    const QString type = r.query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
    return detectorDemoOk(QJsonObject{{"pictures", demoDetectorPictures(label, type)}});
  });
  backend.on("POST", "/pictures", FakeReply::raw(200));
  for (const char* path : {"/pictures/boundingBox", "/pictures/labelAndType", "/pictures/label"})
    backend.on("PUT", QString::fromLatin1(path), detectorDemoOk(QJsonValue()));
  for (const char* path : {"/pictures/delete", "/pictures/deleteByLabelAndType"})
    backend.on("DELETE", QString::fromLatin1(path), detectorDemoOk(QJsonValue()));
  const QJsonArray catalog{
      QJsonObject{{"id", "yolo-door"},
                  {"model", "Door and parcel finder"},
                  {"modelVersion", "8n"},
                  {"type", "object detection"},
                  {"description", "A small detector for doors, parcels and people at the door."},
                  {"implementation", "YOLO"},
                  {"bestPlatform", "Hub"},
                  {"pythonVersion", "3.11"},
                  {"parameterCount", 3200000},
                  {"fileName", "door-finder.pt"},
                  {"fileSizeBytes", 6553600},
                  {"pythonRunners", QJsonArray{QJsonObject{{"name", "detector"}}}},
                  {"preRequirements", QJsonArray{"torch", "opencv"}},
                  {"minRequirements", QJsonObject{{"cpu", "4 cores"}, {"memory", "4 GB"}}}},
      QJsonObject{{"id", "face-embed"},
                  {"model", "Face recogniser"},
                  {"modelVersion", "2"},
                  {"type", "face"},
                  {"description", "Learns the faces of the people you label."}}};
  backend.on("GET", "/ai-models/catalog", detectorDemoOk(QJsonObject{{"items", catalog}}));
  int runs = 0;
  backend.on("POST", "/ai-training/runs", [runs](const RecordedRequest&) mutable {
    ++runs;
    return detectorDemoOk(QJsonObject{{"runId", QStringLiteral("run-%1").arg(1000 + runs)}, {"status", "queued"}});
  });
}
