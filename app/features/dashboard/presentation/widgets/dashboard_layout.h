#pragma once

// The measures and words of the home screen that depend only on numbers:
// the tile grid and the stat cards by width, the greeting by hour, the
// avatar's initials and the voice hub's state pill.

#include <QString>

class AppLocalizations;

struct DashboardGridMetrics {
  double width = 0;
  bool narrow = false;
  int columns = 1;
  int perRow = 1;  // tiles that fit in one row of `width`, 12 px apart
  double tileWidth = 0;
  double tileHeight = 0;
};

namespace DashboardLayout {

constexpr double gap = 12;

// `width` is what the list offers; `minTile`/`maxTile` the design's tile bounds.
DashboardGridMetrics grid(double width, double minTile, double maxTile);
// Top-left of tile `index` in a grid of `metrics`.
void tileOrigin(const DashboardGridMetrics& metrics, int index, double& x, double& y);
double gridHeight(const DashboardGridMetrics& metrics, int tiles);

int statCardsPerRow(double width);
double statCardWidth(double width);

enum class Greeting { morning, afternoon, evening };
Greeting greetingFor(int hour);
// First letters of the first two words, upper-cased; empty for a blank name.
QString initials(const QString& name);

enum class VoiceHubTone { danger, primary, info, muted };
VoiceHubTone voiceHubTone(const QString& state);
// The state's name in `t`'s language ("idle" when empty); a state without a
// text of its own with its first letter upper-cased.
QString voiceHubStateLabel(const QString& state, const AppLocalizations& t);

}  // namespace DashboardLayout
