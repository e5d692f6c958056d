#pragma once

// A boolean preference read once per run into a notifier (false when missing
// or unreadable). Gates such as consent and feature switches are built on it.

#include "core/runtime/value_notifier.h"

#include <QString>

class PreferenceFlag {
public:
  explicit PreferenceFlag(QString key) : m_key(std::move(key)) {}

  ValueNotifier<bool>& notifier() { return m_notifier; }
  // Reads the preference the first time, then keeps the value.
  ValueNotifier<bool>* ensureLoaded();
  // Stores `value` (a failed write keeps it for this run only), counts as
  // loaded and tells the listeners.
  void set(bool value);

private:
  QString m_key;
  bool m_loaded = false;
  ValueNotifier<bool> m_notifier{false};
};
