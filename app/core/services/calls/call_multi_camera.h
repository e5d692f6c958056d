#pragma once

// What the engine and the screens share about sending several cameras at
// once (the announced cameras are in call_multicam.h): the cameras' labels,
// the grid of camera tiles, what this computer can send, the capture and
// encoding limits by the number of cameras, and the two-camera
// picture-in-picture's geometry and remembered view state.

#include "core/services/calls/call_multicam.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct CameraOption {
  QString deviceId;
  QString label;
  std::optional<QString> facing;
  bool operator==(const CameraOption&) const = default;
};

// "user" for a front camera, "environment" for a back one, by its label.
std::optional<QString> guessCameraFacing(const QString& label);

// The label an extra camera is announced under: the camera's own label,
// else its facing's word, else "Camera"; "Camera <n>" (its place among all
// cameras, from 1) when the device is no longer listed.
QString extraCameraLabel(const std::optional<CameraOption>& camera, int place);

struct MultiCamLayout {
  int columns = 1;
  int rows = 1;
  // A landscape area is at least as wide as it is high.
  static MultiCamLayout forCount(int tiles, bool landscape);
  bool operator==(const MultiCamLayout&) const = default;
};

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

enum class MultiCamCapabilityCode {
  singleCamera,
  connectSecondCamera,
  pickUpTo,
  dualComingSoon,
  notAvailableOnDevice,
  phoneCannot,
};

struct MultiCamCapability {
  bool available = false;
  int maxCameras = 1;
  QString message;
  MultiCamCapabilityCode code = MultiCamCapabilityCode::connectSecondCamera;
  static MultiCamCapability forPlatform(int cameraCount);
  bool operator==(const MultiCamCapability&) const = default;
};

struct MultiCamPipInset {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  // "MultiCamPipInset(708, 348, 280x140)".
  QString toString() const;
  bool operator==(const MultiCamPipInset&) const = default;
};

namespace MultiCamPipGeometry {
// The inset card at the bottom right of a W×H tile, at most 40 % of either side.
MultiCamPipInset insetFor(double width, double height);
// The round control that shows a hidden inset again.
MultiCamPipInset cornerControlFor(double width, double height);
// The round control that hides the inset: above it, else below, else on it.
MultiCamPipInset hideControlFor(const MultiCamPipInset& inset, double width, double height);
}  // namespace MultiCamPipGeometry

struct MultiCamPipViewState {
  bool swapped = false;
  bool secondaryHidden = false;
  MultiCamPipViewState swap() const { return {!swapped, secondaryHidden}; }
  MultiCamPipViewState toggleSecondaryHidden() const { return {swapped, !secondaryHidden}; }
  bool isDefault() const { return !swapped && !secondaryHidden; }
  QString toString() const;
  bool operator==(const MultiCamPipViewState&) const = default;
};

// Each camera tile's view state by the tracks it shows, for the whole
// process: at most eight, the oldest forgotten first.
class MultiCamPipPreferences {
public:
  static constexpr int capacity = 8;
  static MultiCamPipPreferences& instance();
  // The ids joined with "|", a missing one written "?".
  static QString keyForTrackIds(const QList<std::optional<QString>>& trackIds);
  MultiCamPipViewState stateFor(const QString& key) const;
  // The default state forgets the key; another becomes the newest.
  void save(const QString& key, const MultiCamPipViewState& state);
  int length() const { return int(m_states.size()); }
  void clear() { m_states.clear(); }

private:
  QList<QPair<QString, MultiCamPipViewState>> m_states;  // oldest first
};
