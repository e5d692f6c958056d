#pragma once

// Whether the model the user runs on this computer can take on a connector.
// The model is the one the on-device model settings last made active.

#include <QString>

#include <optional>

struct ConnectorCatalogItem;

struct LocalAiCapability {
  std::optional<QString> model;

  // The keys read, in order; only a missing key falls through to the next.
  static constexpr const char* modelKeys[] = {"halvix.selectedLocalModel", "selectedLocalModel",
                                              "edge_ai_selected_model"};
  static constexpr int maxLocalTools = 10;

  bool hasModel() const { return model && !model->isEmpty(); }
  // Does not look at the model: callers check hasModel first.
  bool canRun(const ConnectorCatalogItem& connector) const;

  // Never raises: any failure is the empty capability.
  static LocalAiCapability load();
};
