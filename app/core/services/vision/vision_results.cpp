/*
 * Turns the helper's JSON answers into typed results. Small readers check one key each and, on a
 * value of the wrong kind, throw the same VisionHelperError as a failed command, so callers handle
 * both alike. Which reader a field uses decides how strict it is: required ones refuse a missing
 * key, optional ones let it fall back, and the text reader takes any kind.
 */
#include "core/services/vision/vision_results.h"

#include "core/services/vision/python_face_recognition_bridge.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Does not return, which is why the readers can go straight on to use the value after calling it.
[[noreturn]] void unusable(const QString& key, const char* wanted) {
  throw VisionHelperError(QStringLiteral("answer key \"") + key + QStringLiteral("\" is not ") + QString::fromLatin1(wanted));
}

double requiredNumber(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble()) unusable(key, "a number");
  return v.toDouble();
}

// A number, or none for null or missing.
std::optional<double> optionalNumber(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isDouble()) unusable(key, "a number");
  return v.toDouble();
}

// Cuts toward zero, so 12.9 gives 12 and -3.7 gives -3; a missing or null key gives 0.
qint64 wholeNumber(const QJsonObject& o, const QString& key) {
  const std::optional<double> v = optionalNumber(o, key);
  return v && std::isfinite(*v) ? static_cast<qint64>(std::trunc(*v)) : 0;
}

// Any value as text; missing or null gives the empty text.
QString anyText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isString()) return v.toString();
  // 5 becomes "5" and true becomes "true"; objects and arrays below become compact JSON.
  if (v.isDouble() || v.isBool()) return v.toVariant().toString();
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return {};
}

QJsonObject requiredBox(const QJsonObject& o) {
  const QJsonValue v = o.value(u"bbox");
  if (!v.isObject()) unusable(QStringLiteral("bbox"), "an object");
  return v.toObject();
}

// Numbers do not stand in for truth values: 1 is refused, while null counts as not given.
std::optional<bool> optionalBool(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isBool()) unusable(key, "true or false");
  return v.toBool();
}

}  // namespace

// The box, its four corners and the confidence must be there, or the whole face is refused. A
// missing or null label is allowed and leaves the field at its default, and a missing `isMatch`
// counts as no match.
FaceDetectionResult FaceDetectionResult::fromJson(const QJsonObject& json) {
  const QJsonObject box = requiredBox(json);
  FaceDetectionResult r;
  r.x1 = requiredNumber(box, QStringLiteral("x1"));
  r.y1 = requiredNumber(box, QStringLiteral("y1"));
  r.x2 = requiredNumber(box, QStringLiteral("x2"));
  r.y2 = requiredNumber(box, QStringLiteral("y2"));
  const QJsonValue label = json.value(u"label");
  if (label.isString())
    r.label = label.toString();
  else if (!label.isUndefined() && !label.isNull())
    unusable(QStringLiteral("label"), "a text");
  r.confidence = requiredNumber(json, QStringLiteral("confidence"));
  r.isMatch = optionalBool(json, QStringLiteral("isMatch")).value_or(false);
  return r;
}

// Passing none takes the label away rather than keeping the old one; the other fields are carried
// over.
FaceDetectionResult FaceDetectionResult::copyWith(std::optional<QString> otherLabel) const {
  FaceDetectionResult copy = *this;
  copy.label = std::move(otherLabel);
  return copy;
}

// More lenient than the face reader: the label may be any kind of value, and a missing confidence
// becomes 0. The box is still required.
ObjectDetectionResult ObjectDetectionResult::fromJson(const QJsonObject& json) {
  const QJsonObject box = requiredBox(json);
  ObjectDetectionResult r;
  r.x1 = requiredNumber(box, QStringLiteral("x1"));
  r.y1 = requiredNumber(box, QStringLiteral("y1"));
  r.x2 = requiredNumber(box, QStringLiteral("x2"));
  r.y2 = requiredNumber(box, QStringLiteral("y2"));
  r.label = anyText(json, QStringLiteral("label"));
  r.confidence = optionalNumber(json, QStringLiteral("confidence")).value_or(0);
  return r;
}

// Mask and box may both be absent, but one that is present with the wrong kind is refused.
SegmentationResult SegmentationResult::fromJson(const QJsonObject& json) {
  SegmentationResult r;
  const QJsonValue mask = json.value(u"mask_png");
  if (mask.isString()) {
    if (!mask.toString().isEmpty()) {
      // By default Qt skips characters that are not Base64 and would return damaged bytes;
      // aborting turns such a mask into an error.
      const auto decoded = QByteArray::fromBase64Encoding(mask.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) unusable(QStringLiteral("mask_png"), "Base64");
      // An empty mask leaves the field at its default, as a missing one does.
      if (!decoded.decoded.isEmpty()) r.maskPng = decoded.decoded;
    }
  } else if (!mask.isUndefined() && !mask.isNull()) {
    unusable(QStringLiteral("mask_png"), "a text");
  }
  const QJsonValue box = json.value(u"bbox");
  if (box.isObject()) {
    const QJsonObject b = box.toObject();
    // Each corner is optional by itself, so a box can come out partly filled.
    r.x1 = optionalNumber(b, QStringLiteral("x1"));
    r.y1 = optionalNumber(b, QStringLiteral("y1"));
    r.x2 = optionalNumber(b, QStringLiteral("x2"));
    r.y2 = optionalNumber(b, QStringLiteral("y2"));
  } else if (!box.isUndefined() && !box.isNull()) {
    unusable(QStringLiteral("bbox"), "an object");
  }
  // Area and overlap fall back to 0. Width and height after them are not kept, but a value there
  // that is neither a number nor null still refuses the answer.
  r.area = optionalNumber(json, QStringLiteral("area")).value_or(0);
  r.iou = optionalNumber(json, QStringLiteral("iou")).value_or(0);
  (void)optionalNumber(json, QStringLiteral("width"));
  (void)optionalNumber(json, QStringLiteral("height"));
  return r;
}

// No key is required, so an empty object gives empty texts and zeros. Sizes and counts must still
// be numbers when present, including the two source sizes, which are checked and not stored.
Mesh3DResult Mesh3DResult::fromJson(const QJsonObject& json) {
  Mesh3DResult r;
  r.meshPath = anyText(json, QStringLiteral("mesh_path"));
  r.vertices = wholeNumber(json, QStringLiteral("vertices"));
  r.faces = wholeNumber(json, QStringLiteral("faces"));
  (void)optionalNumber(json, QStringLiteral("source_width"));
  (void)optionalNumber(json, QStringLiteral("source_height"));
  r.model = anyText(json, QStringLiteral("model"));
  r.modelSizeMb = optionalNumber(json, QStringLiteral("model_size_mb")).value_or(0);
  r.elapsedMs = wholeNumber(json, QStringLiteral("elapsed_ms"));
  r.kind = anyText(json, QStringLiteral("kind"));
  r.note = anyText(json, QStringLiteral("note"));
  return r;
}
