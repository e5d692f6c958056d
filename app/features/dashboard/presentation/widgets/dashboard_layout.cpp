/*
 * Turns widths, tile counts, hours and strings into sizes and labels, and keeps no state between
 * calls. grid() has to run first for the tile functions, since tileOrigin() and gridHeight() take
 * its metrics and divide by perRow, which it keeps at 1 or more. A voice hub's state goes through
 * two separate lookups, one for its tone and one for its label.
 */
#include "features/dashboard/presentation/widgets/dashboard_layout.h"

#include "l10n/app_localizations.h"
#include "l10n/keys/dashboard.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace DashboardLayout {

DashboardGridMetrics grid(double width, double minTile, double maxTile) {
  DashboardGridMetrics m;
  const double half = (width - gap) / 2;
  // Narrow means two tiles side by side: width 360 gives half = 174, and both bounds are capped to
  // that. Below width 276 half drops under 132 and the caps no longer apply.
  m.narrow = width < 600 && half >= 132;
  if (m.narrow) {
    minTile = std::min(minTile, half);
    maxTile = std::min(maxTile, half);
  }
  m.columns = std::clamp(static_cast<int>(std::floor(width / minTile)), 1, 10);
  // columns can exceed perRow: width 600 with bounds 200 and 240 gives 3 columns and a 192 px
  // cell, the tile is raised to 200, and perRow becomes 612 / 212 = 2.
  const double cell = std::max(width - (m.columns - 1) * gap, minTile) / m.columns;
  m.tileWidth = std::min({maxTile, width, std::max(minTile, cell)});
  m.tileHeight = std::clamp(1.06 * m.tileWidth, 184.0, 208.0);
  m.width = width;
  // A hair of slack so that tiles that fill the row exactly are not wrapped by rounding.
  m.perRow = std::max(1, static_cast<int>(std::floor((width + gap + 1e-6) / (m.tileWidth + gap))));
  return m;
}

void tileOrigin(const DashboardGridMetrics& metrics, int index, double& x, double& y) {
  x = (index % metrics.perRow) * (metrics.tileWidth + gap);
  y = (index / metrics.perRow) * (metrics.tileHeight + gap);
}

double gridHeight(const DashboardGridMetrics& metrics, int tiles) {
  if (tiles <= 0) return 0;
  // Rounds up: 5 tiles at 2 per row make 3 rows with 2 gaps.
  const int rows = (tiles + metrics.perRow - 1) / metrics.perRow;
  return rows * metrics.tileHeight + (rows - 1) * gap;
}

int statCardsPerRow(double width) { return width >= 720 ? 4 : 2; }

double statCardWidth(double width) {
  const int n = statCardsPerRow(width);
  return (width - (n - 1) * gap) / n;
}

Greeting greetingFor(int hour) {
  // The small hours still belong to the evening before.
  if (hour < 5) return Greeting::evening;
  if (hour < 12) return Greeting::morning;
  if (hour < 18) return Greeting::afternoon;
  return Greeting::evening;
}

QString initials(const QString& name) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  const QStringList words = name.trimmed().split(space, Qt::SkipEmptyParts);
  QString out;
  for (int i = 0; i < std::min<qsizetype>(2, words.size()); ++i) out += words.at(i).left(1).toUpper();
  return out;
}

// Matches whole lower-case words; "idle" and unknown states come out muted.
VoiceHubTone voiceHubTone(const QString& state) {
  if (state == u"error") return VoiceHubTone::danger;
  if (state == u"listening" || state == u"speaking") return VoiceHubTone::primary;
  if (state == u"thinking") return VoiceHubTone::info;
  return VoiceHubTone::muted;
}

QString voiceHubStateLabel(const QString& state, const AppLocalizations& t) {
  const QString s = state.isEmpty() ? QStringLiteral("idle") : state;
  // The states a hub reports are said in the reader's language; one this
  // build does not know yet is shown as the hub sent it.
  static const std::pair<QStringView, tx::Key<>> known[] = {
      {u"idle", tx::dashboardVoiceHubIdle},         {u"listening", tx::dashboardVoiceHubListening},
      {u"thinking", tx::dashboardVoiceHubThinking}, {u"speaking", tx::dashboardVoiceHubSpeaking},
      {u"error", tx::dashboardVoiceHubError},
  };
  for (const auto& [word, key] : known)
    if (s == word) return t.text(key);
  return s.left(1).toUpper() + s.mid(1);
}

}  // namespace DashboardLayout
