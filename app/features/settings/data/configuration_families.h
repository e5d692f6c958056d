#pragma once

// Every family of the user's devices as the configuration page reads them
// from the backend, each family but the strips counting as empty when it
// fails. The strips' failure reaches the caller.

#include "features/settings/data/configuration_devices.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace ConfigurationFamilies {
QCoro::Task<ConfigFamilies> fetch(QString userId);
}  // namespace ConfigurationFamilies
