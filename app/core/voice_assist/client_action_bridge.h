#pragma once

// The app actions as one tool for a tool-calling AI ("perform_app_action",
// with "action" and "args"), and the running of its calls. The realtime
// conversation, the local tool loop, its settings assistant and the AI chat
// hub's server requests each use one with their own surface and road.

#include "core/voice_assist/app_action_registry.h"
#include "core/voice_assist/mcp_tool_records.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ClientActionBridge {
public:
  static constexpr const char* toolName = "perform_app_action";

  ClientActionBridge(HvActionSurface surface, ActionRoad road, AppActionRegistry& registry);

  static bool isClientTool(const QString& name) { return name == QLatin1String(toolName); }

  // Navigation is listed only while the user's switch allows it.
  static McpToolDef dispatcherTool(const std::optional<QSet<QString>>& excludeActions = std::nullopt,
                                   const std::optional<QString>& intro = std::nullopt,
                                   const std::optional<QSet<QString>>& only = std::nullopt);
  // Limited to the six settings actions.
  static McpToolDef settingsDispatcherTool();
  // `tools` followed by the dispatcher without the settings actions.
  static QList<McpToolDef> withClientActions(const QList<McpToolDef>& tools);
  static const QSet<QString>& settingsActions();

  // Never throws.
  QCoro::Task<McpToolResult> handle(QString name, QJsonObject toolArgs,
                                    AppActionRegistry::Confirm confirm = AppActionRegistry::Confirm());

  // Asks the user over the app's navigator, with who would be rung
  // resolved first; fills the context with what the user approved.
  static AppActionRegistry::Confirm navigatorConfirmer();

  HvActionSurface surface() const { return m_surface; }
  ActionRoad road() const { return m_road; }

private:
  HvActionSurface m_surface;
  ActionRoad m_road;
  AppActionRegistry& m_registry;
};
