/*
 * Makes two photographs with a Python script, draws a third portrait in code, and serves them as
 * labelled training faces next to the detector's object pictures. The script's pictures come
 * first: if they cannot be made, no route is added and the returned settings are empty. The
 * picture sets are built once and copied into the lookup handler, so nothing the page sends later
 * changes them.
 */
#include "demo_vision.h"

#include "demo_ai_detector.h"
#include "demo_made_cache.h"

#include "core/runtime/child_process.h"

#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <cstdio>

namespace {

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// A drawn head and shoulders, 224 x 224, as base64 PNG.
QString demoFacePortrait() {
  QImage image(224, 224, QImage::Format_RGB32);
  image.fill(QColor(0x9F, 0xC5, 0xE8));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3D, 0x5A, 0x80));
  // Painted from back to front: shoulders, head, hair, eyes. The shoulders' ellipse runs to y =
  // 280, past the 224 px edge, so only its upper part shows.
  p.drawEllipse(QRect(40, 160, 144, 120));
  p.setBrush(QColor(0xE0, 0xAC, 0x69));
  p.drawEllipse(QRect(64, 44, 96, 120));
  p.setBrush(QColor(0x4A, 0x31, 0x2C));
  // Qt counts angles in sixteenths of a degree, from three o'clock counter-clockwise, so 0 to 180
  // * 16 is the upper half of the ellipse: hair from y = 36 to about 71.
  p.drawChord(QRect(60, 36, 104, 70), 0, 180 * 16);
  p.setBrush(Qt::black);
  p.drawEllipse(QRect(90, 92, 10, 10));
  p.drawEllipse(QRect(124, 92, 10, 10));
  // Painting ends here so that the finished image is what gets encoded below.
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(png.toBase64());
}

}  // namespace

QJsonObject addDemoVision(FakeBackend& backend, const QString& folder, const QString& ownLabel) {
  const QString made = QDir(folder).filePath(QStringLiteral("vision"));
  const QString python = QStringLiteral("/usr/bin/python3");
  const QStringList makeArgs{python, QStringLiteral(HALVIX_FIXTURE_MAKER), made};
  QFile maker(QStringLiteral(HALVIX_FIXTURE_MAKER));
  // The recipe carries the interpreter's stamp and the script's own text, so it changes when
  // either does. A script that cannot be read adds nothing to it.
  const QByteArray recipe = "vision fixtures\n" + DemoMadeCache::programStamp(python) +
                            (maker.open(QIODevice::ReadOnly) ? maker.readAll() : QByteArray());
  // The script gets the output folder as its one argument and two minutes to finish.
  const bool fixturesMade = DemoMadeCache::filled(
      recipe, made, {}, [&] { return ChildProcess::run(makeArgs, Millis(120000)).succeeded(); });
  if (!fixturesMade) {
    std::printf("vision demo: not made (python3-opencv, python3-onnx and python3-skimage are needed)\n");
    return {};
  }
  // The pictures' addresses are absolute, while the routes below are added by path alone; the part
  // after the host must stay the same in both.
  const QString base = QStringLiteral("http://localhost/demo-media/");
  // Her face under two labels: her name, and the demo user's own id, so the
  // demo user is enrolled with the face the picture webcam shows.
  QJsonArray pictures;
  QJsonArray ownFace;
  for (const QString& name : {QStringLiteral("astronaut.png"), QStringLiteral("mirror.png")}) {
    backend.on("GET", QStringLiteral("/demo-media/") + name, FakeReply::raw(200, fileBytes(QDir(made).filePath(name)), "image/png"));
    // Mirroring a 512 px wide picture moves the box's left edge to 512 - 150 - 160 = 202; its top
    // and size stay. The id takes the file name up to the dot, as in demo-face-astronaut.
    const QJsonObject picture{{"id", QStringLiteral("demo-face-") + name.section(u'.', 0, 0)},
                              {"label", "Eileen"},
                              {"type", "face"},
                              {"imageUrl", base + name},
                              // Her face; the mirror image has it on the other side.
                              {"boundingBox", QJsonObject{{"x", name.startsWith(u'm') ? 202 : 150}, {"y", 30}, {"width", 160}, {"height", 180}}},
                              {"imageWidth", 512},
                              {"imageHeight", 512}};
    pictures.append(picture);
    // The same picture and box under another id and label, so the two sets can be told apart.
    QJsonObject own = picture;
    own.insert("id", QStringLiteral("demo-own-face-") + name.section(u'.', 0, 0));
    own.insert("label", ownLabel);
    ownFace.append(own);
  }
  // A second person whose picture comes inline, with the region drawn on it.
  const QJsonArray marco{QJsonObject{{"id", "demo-face-marco"},
                                     {"label", "Marco"},
                                     {"type", "face"},
                                     {"imageBase64", demoFacePortrait()},
                                     {"boundingBox", QJsonObject{{"points", QJsonArray{QJsonObject{{"x", 60}, {"y", 40}},
                                                                                         QJsonObject{{"x", 164}, {"y", 170}}}},
                                                                 {"shape", "box"},
                                                                 {"color", "#1E88E5"},
                                                                 {"opacity", 0.25}}},
                                     {"imageWidth", 224},
                                     {"imageHeight", 224}}};
  backend.on("GET", "/pictures/byLabelAndType", [pictures, marco, ownFace, ownLabel](const RecordedRequest& r) {
    // Decoded fully, so a label with spaces or other escaped characters compares equal to its
    // plain text.
    const QString label = r.query.queryItemValue(QStringLiteral("label"), QUrl::FullyDecoded);
    const QString type = r.query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
    const bool face = type == u"face";
    // Types other than face go to the detector's pictures. Face labels are compared with case, and
    // an unknown one gets an empty list in a successful answer, not an error.
    const QJsonArray found = !face              ? demoDetectorPictures(label, type)
                             : label == u"Eileen" ? pictures
                             : label == u"Marco"  ? marco
                             : label == ownLabel  ? ownFace
                                                  : QJsonArray{};
    return ok(QJsonObject{{"pictures", found}});
  });
  QJsonArray labels{QJsonObject{{"label", "Eileen"}, {"type", "face"}}, QJsonObject{{"label", "Marco"}, {"type", "face"}}};
  // The detector's labels are added once, when the demo is set up, so one list names both faces
  // and objects.
  for (const QJsonValue& objectLabel : demoDetectorLabels()) labels.append(objectLabel);
  backend.on("GET", "/pictures/labelsAndTypes", ok(QJsonObject{{"items", labels}}));
  // Uploads, edits and deletions are only acknowledged: the lookups above keep answering with the
  // sets they captured.
  backend.on("POST", "/pictures", FakeReply::raw(200));
  for (const char* path : {"/pictures/boundingBox", "/pictures/labelAndType", "/pictures/label"})
    backend.on("PUT", QString::fromLatin1(path), ok(QJsonValue()));
  for (const char* path : {"/pictures/delete", "/pictures/deleteByLabelAndType"})
    backend.on("DELETE", QString::fromLatin1(path), ok(QJsonValue()));
  // The picture test webcam shows her, so camera alerts have a face to find
  // and the demo user's payments a face to confirm. No model pack is named:
  // faces are told apart by the system's OpenCV, as for a user who set none.
  return QJsonObject{{"callCapturePicture", QDir(made).filePath(QStringLiteral("astronaut.png"))}};
}
