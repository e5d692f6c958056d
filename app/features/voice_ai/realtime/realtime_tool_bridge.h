#pragma once

// What a realtime conversation offers the model to act with: the server's
// tools, which the backend lists and runs, then the one app-action tool
// ("perform_app_action") through which the assistant acts inside the app, on
// the voice conversation's surface and the realtime road. Its standing
// instructions come from the backend too.
//
// Nothing reaches the backend's tool endpoint or the app unchecked: a server
// tool passes the same check and dialog as an MCP tool (confirmed unless its
// entry is marked read-only, always when its name is one that needs the
// user), and sensitive app actions follow the voice rules: only a call is
// asked for, and a call to the user themself needs no dialog.

#include "features/voice_ai/realtime/realtime_session.h"

#include "core/voice_assist/app_action_registry.h"
#include "core/voice_assist/mcp_tool_records.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class RealtimeToolBridge {
public:
  static constexpr const char* toolsPath = "/AiPlatform/voice/realtime/tools";
  static constexpr const char* toolPath = "/AiPlatform/voice/realtime/tool";

  // Asks the user to approve (detail, title); the app's dialog over the
  // navigator unless a test installs another.
  using Approver = std::function<QCoro::Task<bool>(QString detail, QString title)>;

  // Never fails: with the backend unreachable the model still gets the
  // app-action tool, without instructions.
  static QCoro::Task<RealtimeToolBridge> load();

  const QList<RealtimeTool>& tools() const { return m_tools; }
  const QString& instructions() const { return m_instructions; }
  // The session's tool callback; every way through it ends in an output.
  RealtimeToolCallback runner(Approver approve = {}) const;

  // The app-action tool's confirmation for these tool arguments.
  static AppActionRegistry::Confirm confirmSensitiveFor(QJsonObject toolArguments);
  // An object as it is; a text decoded when it holds an object; else the
  // empty object schema.
  static QJsonObject decodeSchema(const QJsonValue& value);

private:
  QList<RealtimeTool> m_tools;
  QString m_instructions;
  // The server's tools by name, with their read-only marks.
  QHash<QString, McpToolDef> m_serverTools;
};
