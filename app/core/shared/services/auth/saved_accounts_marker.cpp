#include "core/shared/services/auth/saved_accounts_marker.h"

#include "core/shared/services/storage/preferences.h"

SavedAccountsMarker::Saved SavedAccountsMarker::saved() {
  auto& prefs = Preferences::instance();
  // A store that may have lost a write cannot say that nothing is saved.
  if (!prefs.isStoreSound()) return Saved::unknown;
  const auto session = prefs.getBool(QString::fromLatin1(sessionKey));
  const auto list = prefs.getBool(QString::fromLatin1(listKey));
  if (session.value_or(false) || list.value_or(false)) return Saved::some;
  // Both must be known to say that nothing is saved.
  if (session && list) return Saved::none;
  return Saved::unknown;
}

namespace {
// Written only when it changes: the reads that confirm it come often.
void recordFact(const char* key, bool saved) {
  auto& prefs = Preferences::instance();
  const QString name = QString::fromLatin1(key);
  if (prefs.getBool(name) != saved) prefs.setBool(name, saved);
}
}  // namespace

void SavedAccountsMarker::setSessionSaved(bool saved) { recordFact(sessionKey, saved); }

void SavedAccountsMarker::setListSaved(bool saved) { recordFact(listKey, saved); }

void SavedAccountsMarker::setNothingSaved() {
  setSessionSaved(false);
  setListSaved(false);
}
