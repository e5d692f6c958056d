#pragma once

// What the vision helper found in a picture. Boxes are fractions from 0 to 1
// of the width and height of the picture sent, (x1, y1) the top left and
// (x2, y2) the bottom right corner. Each fromJson throws VisionHelperError
// when a value has another type than the answer allows, or a required one
// is missing: such an answer is unusable as a whole.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

struct FaceDetectionResult {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  // None, empty or "Unknown": not recognised.
  std::optional<QString> label;
  double confidence = 0;
  bool isMatch = false;

  static FaceDetectionResult fromJson(const QJsonObject& json);
  FaceDetectionResult copyWith(std::optional<QString> otherLabel) const;
  bool operator==(const FaceDetectionResult&) const = default;
};

struct ObjectDetectionResult {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  QString label;
  double confidence = 0;

  static ObjectDetectionResult fromJson(const QJsonObject& json);
};

struct SegmentationResult {
  std::optional<QByteArray> maskPng;
  double area = 0;
  double iou = 0;
  std::optional<double> x1;
  std::optional<double> y1;
  std::optional<double> x2;
  std::optional<double> y2;

  bool isEmpty() const { return !maskPng || area <= 0; }
  static SegmentationResult fromJson(const QJsonObject& json);
};

struct Mesh3DResult {
  QString meshPath;
  qint64 vertices = 0;
  qint64 faces = 0;
  QString model;
  double modelSizeMb = 0;
  qint64 elapsedMs = 0;
  QString kind;
  QString note;

  static Mesh3DResult fromJson(const QJsonObject& json);
};
