/*
 * Keeps the pinned routes in a notifier held by the process's navigation state and writes each
 * edit through to the preferences. Loading swaps the defaults for the stored list; edits change a
 * copy, which is then published and saved in one place. That last step checks nothing, so the
 * limits have to be applied before it.
 */
#include "core/shared/navigation/nav_prefs.h"

#include "core/i18n/app_localization_scope.h"
#include "core/shared/navigation/navigation_process_state.h"
#include "core/shared/navigation/product_nav_layout.h"
#include "core/shared/services/storage/preferences.h"
#include "l10n/keys/nav.h"

#include <algorithm>

namespace {
bool& navPrefsLoaded() { return NavigationProcessState::instance().navPrefsLoaded; }
}  // namespace

ValueNotifier<QStringList>& NavPrefs::pinned() { return NavigationProcessState::instance().pinnedEntries.get([] { return ValueNotifier<QStringList>{ProductNavLayout::defaultPinnedFor()}; }); }

QCoro::Task<> NavPrefs::load() {
  if (navPrefsLoaded()) co_return;
  // Set before the read, so a missing or unreadable list is not tried again and cannot replace
  // later edits.
  navPrefsLoaded() = true;
  try {
    const auto stored = Preferences::instance().getStringList(QLatin1String(prefKey));
    if (!stored) co_return;
    QStringList kept;
    for (const auto& route : *stored)
      if (ProductNavLayout::isPinnableFor(route)) kept.append(route);
    // Filtering comes before the cut: of five stored routes with one no longer pinnable, the other
    // four all stay.
    pinned().setValue(kept.isEmpty() ? ProductNavLayout::defaultPinnedFor() : kept.mid(0, maxPinned));
  } catch (...) {
    // An unreadable store keeps the current list.
  }
}

bool NavPrefs::isPinned(const QString& route) { return pinned().value().contains(route); }

void NavPrefs::replace(QStringList routes) {
  pinned().setValue(routes);
  try {
    Preferences::instance().setStringList(QLatin1String(prefKey), routes);
  } catch (...) {
    // The change lasts for this run only.
  }
}

QCoro::Task<std::optional<QString>> NavPrefs::setPinned(QString route, bool pin) {
  QStringList list = pinned().value();
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  if (pin) {
    // Asked before the limits, so pinning a route that is already there succeeds even on a full
    // bar.
    if (list.contains(route)) co_return std::nullopt;
    if (!ProductNavLayout::isPinnableFor(route)) co_return t.text(tx::navPinNotAllowed);
    if (list.size() >= maxPinned) co_return t.text(tx::navPinBarFull, maxPinned);
    list.append(route);
  } else {
    if (!list.contains(route)) co_return std::nullopt;
    if (list.size() <= 1) co_return t.text(tx::navPinKeepOne);
    list.removeAll(route);
  }
  replace(list);
  co_return std::nullopt;
}

QCoro::Task<> NavPrefs::reorder(int from, int to) {
  QStringList list = pinned().value();
  if (from < 0 || from >= list.size()) co_return;
  const QString route = list.takeAt(from);
  // The position counts in the list without the moved route: moving 0 to 2 in A, B, C, D leaves B,
  // C, D and gives B, C, A, D. A larger position puts the route at the end.
  list.insert(std::clamp(to, 0, static_cast<int>(list.size())), route);
  replace(list);
}
