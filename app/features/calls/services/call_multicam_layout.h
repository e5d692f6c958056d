#pragma once

// What the multi-camera screens share with the engine besides the announced
// cameras: the grid for a number of cameras, the capability of this
// computer, the cameras it lists, and the geometry and remembered view of
// the two-camera picture-in-picture.

#include "core/runtime/service_owner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

struct MultiCamLayout {
  int columns = 1;
  int rows = 1;
  // Landscape: the area is at least as wide as high.
  static MultiCamLayout forCount(int count, bool landscape);
  bool operator==(const MultiCamLayout&) const = default;
};

// In the order the picker words them; this platform only reaches
// connectSecondCamera and pickUpTo.
enum class MultiCamCapabilityCode {
  singleCamera,
  connectSecondCamera,
  pickUpTo,
  comingInAnUpdate,
  notAvailableOnThisDevice,
  phoneCannot,
};

struct MultiCamCapability {
  bool available = false;
  int maxCameras = 1;
  QString message;
  MultiCamCapabilityCode code = MultiCamCapabilityCode::connectSecondCamera;
  // Two or more cameras: up to four of them at once.
  static MultiCamCapability forPlatform(int cameraCount);
  bool operator==(const MultiCamCapability&) const = default;
};

// One video input of this computer.
struct CameraOption {
  QString deviceId;
  QString label;
  std::optional<QString> facing;  // "user", "environment"
  // The trimmed label, else "Front", "Back" or "Camera" by facing.
  QString shortLabel() const;
  bool operator==(const CameraOption&) const = default;
};

struct MultiCamPipInset {
  double left = 0, top = 0, width = 0, height = 0;
  // "MultiCamPipInset(708.0, 348.0, 280.0x140.0)".
  QString toString() const;
  bool operator==(const MultiCamPipInset&) const = default;
};

namespace MultiCamPipGeometry {
// The inset card near the bottom right of a tile of width × height.
MultiCamPipInset insetFor(double width, double height);
// The control that shows a hidden inset again.
MultiCamPipInset cornerControlFor(double width, double height);
// The control that hides the inset, above it when there is room.
MultiCamPipInset hideControlFor(const MultiCamPipInset& inset, double width, double height);
}  // namespace MultiCamPipGeometry

struct MultiCamPipViewState {
  bool swapped = false;
  bool secondaryHidden = false;
  MultiCamPipViewState swap() const { return {!swapped, secondaryHidden}; }
  MultiCamPipViewState toggleSecondaryHidden() const { return {swapped, !secondaryHidden}; }
  bool isDefault() const { return !swapped && !secondaryHidden; }
  // "MultiCamPipViewState(swapped: true, secondaryHidden: false)".
  QString toString() const;
  bool operator==(const MultiCamPipViewState&) const = default;
};

// The view of each two-camera set, for the whole process and in memory only:
// the newest 8 sets.
class MultiCamPipPreferences {
public:
  explicit MultiCamPipPreferences(AppRoot::Key) {}
  static constexpr int maxEntries = 8;
  static MultiCamPipPreferences& instance();
  // The ids joined with "|", a missing one as "?".
  static QString keyForTrackIds(const QList<std::optional<QString>>& trackIds);
  static QString keyForTrackIds(const QStringList& trackIds);
  MultiCamPipViewState stateFor(const QString& key) const;
  // The default state forgets the key; any other becomes the newest.
  void save(const QString& key, const MultiCamPipViewState& state);
  int length() const { return int(m_entries.size()); }

private:
  std::vector<std::pair<QString, MultiCamPipViewState>> m_entries;  // oldest first
};
