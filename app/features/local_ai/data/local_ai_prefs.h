#pragma once

// The user's on-device model choices, kept in the application's preferences:
// the remote catalogue address, the active model of each slot, the models the
// user added and a default prompt per task. No state of its own; any number
// of instances may exist. Every change of the user's model list goes through
// one process-wide write chain, so two additions never lose each other.

#include "core/shared/utils/ordered_json.h"
#include "features/local_ai/domain/model_entry.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace localai {

class LocalAiPrefs {
public:
  static constexpr const char* remoteCatalogKey = "local_ai_remote_catalog_url";
  static constexpr const char* activeModelPrefix = "local_ai_active_model_";
  static constexpr const char* userModelsKey = "local_ai_user_models_v1";
  static constexpr const char* defaultPromptPrefix = "local_ai_default_prompt_";
  static constexpr const char* selectedModelKey = "halvix.selectedLocalModel";
  static constexpr const char* selectedModelSizeKey = "halvix.selectedLocalModelSizeGb";

  QCoro::Task<std::optional<QString>> getRemoteCatalogUrl() const;
  // Trimmed; empty removes the address. Throws when the store keeps nothing.
  QCoro::Task<> setRemoteCatalogUrl(QString url) const;

  QCoro::Task<std::optional<QString>> getActiveModel(QString slot) const;
  QCoro::Task<> setActiveModel(QString slot, QString modelId) const;
  // The entry becomes the slot's model and fills the empty slots of its
  // other tasks; a chat or agent model is also remembered by name and size.
  QCoro::Task<> setActiveModelAndPromote(ModelEntry entry, QString slot) const;
  QCoro::Task<> clearActiveModel() const;

  QCoro::Task<QList<OrderedJson>> getUserModels() const;
  // Replaces the object with the same "id" and appends; answers the new list.
  QCoro::Task<QList<OrderedJson>> addUserModel(OrderedJson model) const;

  QCoro::Task<QString> getDefaultPrompt(ModelTask task) const;
  QCoro::Task<> setDefaultPrompt(ModelTask task, QString prompt) const;

private:
  static QList<OrderedJson> readUserModels();
};

}  // namespace localai
