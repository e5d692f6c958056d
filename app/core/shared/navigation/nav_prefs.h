#pragma once

// The destinations pinned to the bottom bar, 1 to 4 routes in bar order,
// shared by every account on this computer. The in-memory list is the
// truth for the run; the preference only carries it to the next run.

#include "core/runtime/value_notifier.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class NavPrefs {
public:
  static constexpr const char* prefKey = "nav_bottom_bar_routes_v1";
  static constexpr int maxPinned = 4;

  static ValueNotifier<QStringList>& pinned();
  // Once per run; later calls return at once.
  static QCoro::Task<> load();
  static bool isPinned(const QString& route);
  // Nothing on success or when nothing had to change; else the refusal to show.
  static QCoro::Task<std::optional<QString>> setPinned(QString route, bool pin);
  // `to` is the final position, clamped; an invalid `from` changes nothing.
  static QCoro::Task<> reorder(int from, int to);

private:
  static void replace(QStringList routes);
};
