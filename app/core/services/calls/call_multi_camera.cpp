/*
 * Computes the numbers and texts behind showing and sending several cameras. Nearly all of it
 * depends on its arguments alone; the one piece of state is the list in MultiCamPipPreferences,
 * shared by the whole process. hideControlFor takes an inset in the coordinates insetFor returns,
 * so both need the same tile size. keyForTrackIds makes the key for save and stateFor.
 */
#include "core/services/calls/call_multi_camera.h"

#include <algorithm>
#include <cmath>

std::optional<QString> guessCameraFacing(const QString& label) {
  const QString lower = label.toLower();
  const auto any = [&](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.contains(QLatin1String(w)); });
  };
  // Words match anywhere in the label, in any case. The front words are tried first, so a label
  // holding both "front" and "back" gives "user".
  if (any({"front", "user", "facetime", "selfie"})) return QStringLiteral("user");
  if (any({"back", "rear", "environment", "world"})) return QStringLiteral("environment");
  return std::nullopt;
}

QString extraCameraLabel(const std::optional<CameraOption>& camera, int place) {
  if (!camera) return QStringLiteral("Camera %1").arg(place);
  const QString label = camera->label.trimmed();
  if (!label.isEmpty()) return label;
  if (camera->facing == QLatin1String("user")) return QStringLiteral("Front");
  if (camera->facing == QLatin1String("environment")) return QStringLiteral("Back");
  return QStringLiteral("Camera");
}

MultiCamLayout MultiCamLayout::forCount(int tiles, bool landscape) {
  if (tiles <= 1) return {1, 1};
  // Four has to be taken out before the test for up to six, which would put it in a 3 by 2 grid
  // with two empty cells.
  if (tiles == 4) return {2, 2};
  if (tiles <= 3) return landscape ? MultiCamLayout{tiles, 1} : MultiCamLayout{1, tiles};
  if (tiles <= 6) return landscape ? MultiCamLayout{3, 2} : MultiCamLayout{2, 3};
  // Both divisions round up: 10 tiles give 4 columns and (10 + 3) / 4 = 3 rows. The orientation
  // plays no part from seven tiles on.
  const int columns = int(std::ceil(std::sqrt(double(tiles))));
  return {columns, (tiles + columns - 1) / columns};
}

MultiCamEncodingCap MultiCamEncodingCap::forCount(int cameras) {
  // Zero or less counts as one camera; four and more share the default limits.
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

MultiCamCapability MultiCamCapability::forPlatform(int cameraCount) {
  if (cameraCount < 2)
    return {false, 1, QStringLiteral("Connect a second camera to send multiple views."),
            MultiCamCapabilityCode::connectSecondCamera};
  const int most = std::min(cameraCount, 4);
  return {true, most, QStringLiteral("Pick up to %1 cameras to send at once.").arg(most),
          MultiCamCapabilityCode::pickUpTo};
}

namespace {
QString number(double value) { return QString::number(value, 'g', 10); }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

QString MultiCamPipInset::toString() const {
  return QStringLiteral("MultiCamPipInset(%1, %2, %3x%4)").arg(number(left), number(top), number(width), number(height));
}

QString MultiCamPipViewState::toString() const {
  return QStringLiteral("MultiCamPipViewState(swapped: %1, secondaryHidden: %2)").arg(flag(swapped), flag(secondaryHidden));
}

namespace MultiCamPipGeometry {

MultiCamPipInset insetFor(double width, double height) {
  // A floor of 1 keeps the divisions below away from zero.
  const double W = std::max(width, 1.0), H = std::max(height, 1.0);
  double w = 0.28 * W;
  double h = (H / W) * w;
  const double smaller = std::min(w, h);
  // Raises the shorter side to 88 with the shape kept; the 40 % limit after it has the last word.
  // A 200 by 100 tile starts at 56x28, grows to 176x88 and is scaled back to 80x40.
  if (smaller < 88) {
    w *= 88 / smaller;
    h *= 88 / smaller;
  }
  const double s = std::min(0.4 * W / w, 0.4 * H / h);
  if (s < 1) {
    w *= s;
    h *= s;
  }
  // Can only take effect on sides under 40, where 40 % no longer leaves 12 free at each end.
  w = std::min(w, std::max(W - 24, 1.0));
  h = std::min(h, std::max(H - 24, 1.0));
  return {std::max(W - 12 - w, 0.0), std::max(H - 12 - h, 0.0), w, h};
}

MultiCamPipInset cornerControlFor(double width, double height) {
  const double W = std::max(width, 1.0), H = std::max(height, 1.0);
  const double c = std::min({W, H, 48.0});
  return {std::clamp(W - 12 - c, 0.0, std::max(W - c, 0.0)), std::clamp(H - 12 - c, 0.0, std::max(H - c, 0.0)), c, c};
}

MultiCamPipInset hideControlFor(const MultiCamPipInset& inset, double width, double height) {
  constexpr double size = 48;
  const double left = std::clamp(inset.left + (inset.width - size) / 2, 0.0, std::max(width - size, 0.0));
  double top = inset.top - 4 - size;
  if (top < 0) {
    const double below = inset.top + inset.height + 4;
    // For the inset (108, 48, 80x40) in a 200 by 100 tile, above would start at -4 and below would
    // end at 92 + 48 = 140, so the control sits on the inset at top 48.
    top = below + size <= height ? below : inset.top;
  }
  return {left, top, size, size};
}

}  // namespace MultiCamPipGeometry

MultiCamPipPreferences& MultiCamPipPreferences::instance() {
  static MultiCamPipPreferences preferences;
  return preferences;
}

QString MultiCamPipPreferences::keyForTrackIds(const QList<std::optional<QString>>& trackIds) {
  QStringList parts;
  for (const auto& id : trackIds) parts.append(id ? *id : QStringLiteral("?"));
  return parts.join(QLatin1Char('|'));
}

MultiCamPipViewState MultiCamPipPreferences::stateFor(const QString& key) const {
  for (const auto& entry : m_states)
    if (entry.first == key) return entry.second;
  return {};
}

void MultiCamPipPreferences::save(const QString& key, const MultiCamPipViewState& state) {
  // Removing the old entry first keeps one entry per key and lets a saved key move to the newest
  // place. A default state needs no entry, since stateFor answers unknown keys with it.
  m_states.removeIf([&](const auto& entry) { return entry.first == key; });
  if (state.isDefault()) return;
  m_states.append({key, state});
  while (m_states.size() > capacity) m_states.removeFirst();
}
