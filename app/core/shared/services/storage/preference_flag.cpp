#include "core/shared/services/storage/preference_flag.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/storage/preferences.h"

ValueNotifier<bool>* PreferenceFlag::ensureLoaded() {
  if (!m_loaded) {
    m_loaded = true;
    try {
      m_notifier.setValue(Preferences::instance().getBool(m_key).value_or(false));
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("preferences.flag"));
      m_notifier.setValue(false);
    }
  }
  return &m_notifier;
}


void PreferenceFlag::set(bool value) {
  // A write the store refuses keeps the value in memory for this run; the
  // store reports its own damage.
  (void)Preferences::instance().setBool(m_key, value);
  m_loaded = true;
  m_notifier.setValue(value);
}
