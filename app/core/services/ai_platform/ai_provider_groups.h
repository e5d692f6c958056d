#pragma once

// The provider groups of the model picker: one group per AI provider, the
// five built-in ones always (so the user sees what an own key or an upgrade
// would unlock), then every other provider the server offers; each choice
// says whether it can be picked, why not, and whether it is the current one.

#include "core/services/ai_platform/ai_selection_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A built-in own-key provider with its suggested models (the first is the default).
struct AiProviderOption {
  QString id;
  QString displayName;
  QStringList suggestedModels;
};

// OpenAI, Anthropic, Google Gemini, xAI Grok and DeepSeek, in this order.
const QList<AiProviderOption>& aiProviderOptions();

enum class AiModelIcon { autoPick, cloud, device };

struct AiModelChoice {
  QString key;  // what the picker answers for this row
  QString label;
  QString source;  // of the matching entry; empty without one
  bool available = true;
  std::optional<QString> lockReason;  // only on a locked row
  bool selected = false;
  AiModelIcon icon = AiModelIcon::cloud;
  std::optional<QString> subtitle;
};

struct AiProviderGroup {
  QString id;
  QString name;
  QList<AiModelChoice> models;

  bool isLocked() const;
  // Absent unless locked: the first reason of its rows, else "needs_own_key".
  std::optional<QString> lockReason() const;
  std::optional<AiModelChoice> selectedModel() const;
};

// Makes a row's key from its entry (none when no entry offers the model), provider id and model id.
using AiChoiceKeyBuilder =
    std::function<QString(const std::optional<AiSelectionEntry>& entry, const QString& providerId, const QString& modelId)>;

// `selectionApplies` false marks no row, whatever `selectedModelId` is.
QList<AiProviderGroup> buildAiProviderGroups(const AiSelectionAvailability& availability,
                                             const QString& selectedModelId, bool selectionApplies,
                                             const AiChoiceKeyBuilder& keyFor);

// A server name that is not just the id, else the built-in label, else the name or the id.
QString aiProviderDisplayName(const QString& id, const std::optional<QString>& name);
