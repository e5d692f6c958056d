/*
 * Derives per-camera values for a call that sends several cameras: a facing guessed from words in
 * the label, a fallback name, and capture limits that shrink as cameras are added.
 */
#include "features/calls/services/call_multi_camera.h"

#include <algorithm>

std::optional<QString> guessCameraFacing(const QString& label) {
  const QString lower = label.toLower();
  const auto any = [&](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.contains(QLatin1String(w)); });
  };
  // Matches are substrings in any letter case. The front words are tried first, so a label with
  // both "front" and "back" gives "user".
  if (any({"front", "user", "facetime", "selfie"})) return QStringLiteral("user");
  if (any({"back", "rear", "environment", "world"})) return QStringLiteral("environment");
  return std::nullopt;
}

QString extraCameraLabel(const std::optional<CameraOption>& camera, int place) {
  return camera ? camera->shortLabel() : QStringLiteral("Camera %1").arg(place);
}

MultiCamEncodingCap MultiCamEncodingCap::forCount(int cameras) {
  // The lower bound sends 0 or less to the one-camera case instead of the default. Two cameras at
  // 800000 together match one at 1600000; four come to 1400000.
  switch (std::clamp(cameras, 1, 8)) {
    case 1: return {1280, 720, 30, 1600000, 1.0};
    case 2: return {960, 540, 24, 800000, 1.0};
    case 3: return {640, 360, 20, 500000, 1.0};
    default: return {480, 270, 15, 350000, 1.0};
  }
}

QVariantMap MultiCamEncodingCap::gumConstraints(const QString& deviceId) const {
  const auto range = [](int value) { return QVariantMap{{QStringLiteral("ideal"), value}, {QStringLiteral("max"), value}}; };
  return {{QStringLiteral("deviceId"), deviceId},
          {QStringLiteral("width"), range(width)},
          {QStringLiteral("height"), range(height)},
          {QStringLiteral("frameRate"), range(frameRate)}};
}
