#pragma once

// What the engine adds to the multi-camera values the screens share
// (call_multicam_layout.h): the facing guessed from a camera's label, the
// label an extra camera is announced under, and the capture and encoding
// limits by the number of cameras sent.

#include "features/calls/services/call_multicam_layout.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// "user" for a front camera, "environment" for a back one, by its label.
std::optional<QString> guessCameraFacing(const QString& label);

// The label an extra camera is announced under: the camera's short label;
// "Camera <n>" (its place among all cameras, from 1) when the device is no
// longer listed.
QString extraCameraLabel(const std::optional<CameraOption>& camera, int place);

struct MultiCamEncodingCap {
  int width = 1280;
  int height = 720;
  int frameRate = 30;
  int maxBitrate = 1600000;
  double resolutionScale = 1.0;
  // The limits for the number of cameras sent (counted within 1..8).
  static MultiCamEncodingCap forCount(int cameras);
  // The capture of one extra camera: its device, and the size and rate
  // asked for as the ideal and the most.
  QVariantMap gumConstraints(const QString& deviceId) const;
  bool operator==(const MultiCamEncodingCap&) const = default;
};
