#pragma once

// A detector model offered for a product, with its runner scripts per
// operating system, as the backend describes it. Every key is read in camel
// case, then in Pascal case.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct ModelRunnerItemDto {
  int order = 0;
  QString runnerName;
  std::optional<QString> runnerParametersSample;
  std::optional<QString> runnerFileUrl;
  std::optional<QString> fileName;
  std::optional<qint64> fileSizeBytes;
  // The SHA-256 of the runner file in hex; a runner without one never runs.
  std::optional<QString> sha256;

  static ModelRunnerItemDto fromMap(const QJsonObject& map);
};

struct ModelRunnerOperatingSystemDto {
  QString os;
  QList<ModelRunnerItemDto> runners;

  static ModelRunnerOperatingSystemDto fromMap(const QJsonObject& map);
};

struct AiModelDto {
  QString id;
  QString modelName;
  std::optional<QString> version;
  std::optional<QString> modelType;
  std::optional<QString> modelBaseUrl;
  std::optional<QString> modelUrl;
  std::optional<qint64> fileSizeBytes;
  // The model file's SHA-256 in hex, when the backend gives one.
  std::optional<QString> sha256;
  QList<ModelRunnerOperatingSystemDto> detectorRunners;
  std::optional<QString> note;

  static AiModelDto fromMap(const QJsonObject& map);
};
