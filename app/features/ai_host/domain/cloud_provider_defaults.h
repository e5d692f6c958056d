#pragma once

// The cloud providers the app knows by itself, added to the catalogue the
// server gives so they can be chosen even when it does not list them.

#include "core/services/ai_platform/ai_provider_models.h"

#include <QList>

class AppLocalizations;

namespace CloudProviderDefaults {
QList<AiProviderInfo> builtIns(const AppLocalizations& t);
// The given providers in order, then each built-in one whose id (in any
// case) is not among them. The given list is not changed; in the result,
// "local" and "custom" carry the reader's names for them.
QList<AiProviderInfo> merge(const QList<AiProviderInfo>& providers, const AppLocalizations& t);
}  // namespace CloudProviderDefaults
