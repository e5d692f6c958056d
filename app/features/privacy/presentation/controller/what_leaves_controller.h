#pragma once

// The state behind "What leaves my home": the account's server settings
// (for the push row and the tracking save) and the two switches. Turning
// tracking off stops it on this computer at once, whatever the settings
// load or the save does; the local consent is set first and stays set.

#include "core/shared/models/user_settings.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

class WhatLeavesController : public QObject {
  Q_OBJECT
public:
  enum class Push { checking, managedInSettings, on, off };

  explicit WhatLeavesController(QObject* parent = nullptr);

  bool loaded() const { return m_loaded; }
  // The account's values (SettingsStore) once this page has read them.
  const std::optional<UserSettings>& settings() const;
  Push push() const;

  QCoro::Task<> loadSettings();
  QCoro::Task<> setAnalytics(bool enabled);
  QCoro::Task<> setTracking(bool enabled);

Q_SIGNALS:
  void changed();

private:
  bool m_loaded = false;
};
