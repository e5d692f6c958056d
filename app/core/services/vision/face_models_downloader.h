#pragma once

// Puts the two face models the vision helper needs into its cache folder
// ({support}/face_models/buffalo_l): the recogniser "w600k_r50.onnx" out of
// the buffalo_l model pack and the YuNet face detector. Both addresses and
// their SHA-256 are settings ("faceModelsPackUrl", "faceModelsPackSha256",
// "faceModelsYunetUrl", "faceModelsYunetSha256"); a model without a pinned
// digest is not downloaded. Downloads stream to disk over HTTPS and are
// verified before they are kept; the pack is unpacked by the safe extractor
// into a staging folder and only its *.onnx files, flattened, are kept.
// Concurrent calls share one run.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class FaceModelsDownloader {
public:
  static constexpr qint64 kMinPackBytes = 1024;
  static constexpr qint64 kMinModelBytes = 1024;

  // The cache folder when both models are (now) in it; none otherwise.
  // Never throws.
  static QCoro::Task<std::optional<QString>> ensure();
  static bool present(const QString& folder);
  // Not created here.
  static QString cacheDir();

private:
  static QCoro::Task<std::optional<QString>> run();
};
