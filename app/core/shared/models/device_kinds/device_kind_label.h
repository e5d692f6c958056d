#pragma once

// How the kind tables name their texts: a getter of the text catalogue.

#include "l10n/app_localizations.h"

#include <QString>

namespace DeviceKindText {

using Getter = QString (AppLocalizations::*)() const;

}  // namespace DeviceKindText
