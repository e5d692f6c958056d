/*
 * Computes the camera grid, the number of cameras offered and the picture-in-picture rectangles,
 * and remembers the view chosen for each set of tracks. The geometry functions keep no state:
 * insetFor places the card, and hideControlFor takes that rectangle to place its button. Only
 * MultiCamPipPreferences holds state, a short list ordered by last save.
 */
#include "features/calls/services/call_multicam_layout.h"

#include "core/runtime/service_owner.h"

#include <algorithm>
#include <cmath>

MultiCamLayout MultiCamLayout::forCount(int count, bool landscape) {
  if (count <= 1) return {1, 1};
  switch (count) {
    case 2: return landscape ? MultiCamLayout{2, 1} : MultiCamLayout{1, 2};
    case 3: return landscape ? MultiCamLayout{3, 1} : MultiCamLayout{1, 3};
    case 4: return {2, 2};
    case 5:
    case 6: return landscape ? MultiCamLayout{3, 2} : MultiCamLayout{2, 3};
    default: break;
  }
  // Larger counts ignore the orientation and use a near-square grid with the rows rounded up: 7
  // cameras give 3 by 3, 10 give 4 columns and 3 rows.
  const int columns = int(std::ceil(std::sqrt(double(count))));
  return {columns, (count + columns - 1) / columns};
}

MultiCamCapability MultiCamCapability::forPlatform(int cameraCount) {
  if (cameraCount < 2)
    return {false, 1, QStringLiteral("Connect a second camera to send multiple views."),
            MultiCamCapabilityCode::connectSecondCamera};
  const int most = std::min(cameraCount, 4);
  return {true, most, QStringLiteral("Pick up to %1 cameras to send at once.").arg(most), MultiCamCapabilityCode::pickUpTo};
}

QString CameraOption::shortLabel() const {
  const QString trimmed = label.trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  if (facing == u"user") return QStringLiteral("Front");
  if (facing == u"environment") return QStringLiteral("Back");
  return QStringLiteral("Camera");
}

namespace {
QString decimal(double v) {
  // Whole numbers keep one decimal, so 280 reads "280.0"; others get up to 15 significant digits.
  if (v == std::floor(v) && std::abs(v) < 1e15) return QString::number(v, 'f', 1);
  return QString::number(v, 'g', 15);
}
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

QString MultiCamPipInset::toString() const {
  return QStringLiteral("MultiCamPipInset(%1, %2, %3x%4)").arg(decimal(left), decimal(top), decimal(width), decimal(height));
}

QString MultiCamPipViewState::toString() const {
  return QStringLiteral("MultiCamPipViewState(swapped: %1, secondaryHidden: %2)").arg(flag(swapped), flag(secondaryHidden));
}

// The card keeps the tile's proportions at 28% of its width, grows until its shorter side is 88,
// then shrinks to at most 40% of the tile. A 1000 by 500 tile gives 280 by 140 at (708, 348). At
// 200 by 100 the 40% limit overrides the 88, giving 80 by 40 at (108, 48).
MultiCamPipInset MultiCamPipGeometry::insetFor(double width, double height) {
  // At least 1 each way, so a tile not laid out yet causes no division by zero below.
  const double W = std::max(width, 1.0);
  const double H = std::max(height, 1.0);
  double w = 0.28 * W;
  double h = (H / W) * w;
  const double smaller = std::min(w, h);
  if (smaller < 88) {
    const double up = 88 / smaller;
    w *= up;
    h *= up;
  }
  const double s = std::min(0.4 * W / w, 0.4 * H / h);
  if (s < 1) {
    w *= s;
    h *= s;
  }
  w = std::min(w, std::max(W - 24, 1.0));
  h = std::min(h, std::max(H - 24, 1.0));
  return {std::max(W - 12 - w, 0.0), std::max(H - 12 - h, 0.0), w, h};
}

MultiCamPipInset MultiCamPipGeometry::cornerControlFor(double width, double height) {
  const double W = std::max(width, 1.0);
  const double H = std::max(height, 1.0);
  const double c = std::min({W, H, 48.0});
  const double left = std::clamp(W - 12 - c, 0.0, std::max(W - c, 0.0));
  const double top = std::clamp(H - 12 - c, 0.0, std::max(H - c, 0.0));
  return {left, top, c, c};
}

MultiCamPipInset MultiCamPipGeometry::hideControlFor(const MultiCamPipInset& inset, double width, double height) {
  const double size = 48;
  // The inner max keeps the upper bound from falling under 0 in a tile narrower than the button,
  // since std::clamp needs ordered bounds.
  const double left = std::clamp(inset.left + (inset.width - size) / 2, 0.0, std::max(width - size, 0.0));
  double top = inset.top - 4 - size;
  if (top < 0) {
    const double below = inset.top + inset.height + 4;
    // With no room above or below, the button lies over the top of the inset.
    top = below + size <= height ? below : inset.top;
  }
  return {left, top, size, size};
}

MultiCamPipPreferences& MultiCamPipPreferences::instance() { return AppRoot::current().get<MultiCamPipPreferences>(); }

QString MultiCamPipPreferences::keyForTrackIds(const QList<std::optional<QString>>& trackIds) {
  QStringList parts;
  for (const auto& id : trackIds) parts.append(id ? *id : QStringLiteral("?"));
  return parts.join(u'|');
}

QString MultiCamPipPreferences::keyForTrackIds(const QStringList& trackIds) { return trackIds.join(u'|'); }

MultiCamPipViewState MultiCamPipPreferences::stateFor(const QString& key) const {
  for (const auto& [k, state] : m_entries)
    if (k == key) return state;
  return {};
}

void MultiCamPipPreferences::save(const QString& key, const MultiCamPipViewState& state) {
  // Removing the old entry first moves a saved key to the newest place, and lets a default state
  // simply forget it, as stateFor answers the default for unknown keys.
  std::erase_if(m_entries, [&](const auto& entry) { return entry.first == key; });
  if (state.isDefault()) return;
  m_entries.emplace_back(key, state);
  while (int(m_entries.size()) > maxEntries) m_entries.erase(m_entries.begin());
}
