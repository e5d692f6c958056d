/*
 * Both functions cut at the first colon only, so qualify("a", "b:c:d") gives "a:c:d" and keeps the
 * later colon.
 */
#include "core/services/ai_platform/ai_model_ids.h"

namespace AiModelIds {

QString qualify(const QString& providerId, const QString& modelId) {
  if (modelId.isEmpty()) return QString();
  return providerId + QLatin1Char(':') + display(modelId);
}

QString display(const QString& id) {
  const qsizetype colon = id.indexOf(u':');
  return colon >= 0 ? id.mid(colon + 1) : id;
}

}  // namespace AiModelIds
