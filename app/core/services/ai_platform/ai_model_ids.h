#pragma once

// Provider-qualified model ids, "{provider}:{model}": the one rule every page
// that saves or shows a platform model follows. Distinct from the on-device
// model key "{engine}::{model}".

#include <QString>

namespace AiModelIds {
// "" for an empty model; otherwise the provider, ":" and the model without
// its own first prefix, so an id carries at most one provider, the given one.
QString qualify(const QString& providerId, const QString& modelId);
// The text after the first ":", or the id itself when it has none.
QString display(const QString& id);
}  // namespace AiModelIds
