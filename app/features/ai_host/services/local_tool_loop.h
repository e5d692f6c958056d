#pragma once

// Chat turns answered by the user's own AI engines on this computer
// (Ollama, LM Studio, vLLM on loopback): the self-limit gate, the
// candidate models, tool turns against the local or hosted MCP server and
// the app's actions, plain turns without tools, and the settings helper.
// Installed as the process's LocalMcpToolLoop. Never throws to a caller:
// nothing local answering gives no result, and the caller asks the cloud.
//
// Each call's outcome carries its own limit note and shared-AI id; the
// take… pair of the base class keeps the last turn's values for callers
// that still read them.

#include "core/local_ai/local_mcp_service.h"
#include "core/local_ai/local_mcp_tool_loop.h"
#include "core/local_ai/mcp/on_device_mcp_client.h"
#include "core/shared/utils/ordered_json.h"
#include "core/voice_assist/mcp_tool_records.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ClientActionBridge;

struct LocalChatEngine {
  QString id;  // "ollama", "lmstudio", "vllm"
  QUrl probeUrl;
  QUrl chatUrl;
};

struct LocalModelCandidate {
  QString chatUrl;
  QString engineId;
  QString model;
  QString key() const { return engineId + QStringLiteral("::") + model; }
  bool operator==(const LocalModelCandidate&) const = default;
};

// The on-device model; this build has none, so it answers nothing.
class EdgeChatRunner {
public:
  virtual ~EdgeChatRunner() = default;
  virtual QCoro::Task<std::optional<QString>> tryAsk(QString prompt);
  virtual QCoro::Task<std::optional<QString>> runModelById(QString id, QString prompt);
};

struct LocalToolLoopOptions {
  QList<LocalChatEngine> engines = defaultEngines();
  Millis probeLimit{2000};
  Millis chatLimit{120000};
  Millis turnLimit{150000};
  // The hosted MCP endpoint; empty takes the build setting (https only).
  QString hostedEndpoint;
  // The model inventory's keys, its default first; none when not known.
  std::function<QCoro::Task<QStringList>()> inventoryKeys;
  LocalMcpService* mcp = nullptr;  // null: the process's
  // The local server's endpoint; unset asks the service (`activeUrl`).
  std::function<std::optional<QString>()> activeEndpoint;
  std::shared_ptr<EdgeChatRunner> edge;

  static QList<LocalChatEngine> defaultEngines();
};

struct LocalTurnOutcome {
  std::optional<LocalTurnResult> result;
  QString limitNote;
  QString shareId;
};

struct SettingsTurnOutcome {
  std::optional<SettingsTurnResult> result;
  QString limitNote;
};

struct LocalToolCall {
  QString name;
  QJsonObject arguments;
  QString id;
};

class LocalToolLoop : public LocalMcpToolLoop {
public:
  explicit LocalToolLoop(LocalToolLoopOptions options = {});

  QCoro::Task<std::optional<LocalTurnResult>> tryAskDetailed(QString prompt) override;
  QCoro::Task<std::optional<LocalTurnResult>> askLocalDetailed(QString prompt,
                                                              std::optional<QString> preferModelKey) override;
  QCoro::Task<std::optional<QString>> tryAsk(QString prompt, AiTurnListener onProgress) override;
  QCoro::Task<std::optional<SettingsTurnResult>> askSettings(QString text) override;

  QCoro::Task<LocalTurnOutcome> tryAskOutcome(QString prompt, AiTurnListener onProgress);
  QCoro::Task<LocalTurnOutcome> askLocalOutcome(QString prompt, std::optional<bool> forceTools,
                                                std::optional<QString> preferModelKey);
  QCoro::Task<SettingsTurnOutcome> askSettingsOutcome(QString prompt);

  // Asked before a tool that may act runs; the default shows the app's
  // confirmation dialog. Tests replace it.
  std::function<QCoro::Task<bool>(QString name, QJsonObject arguments)> confirmSensitiveTool;

  QCoro::Task<QList<LocalModelCandidate>> candidateLlms(std::optional<QString> preferKey);

  static bool matchesPreferredKey(const QString& key, const QString& preferred);
  static QStringList modelsFromProbe(const OrderedJson& answer);
  static int capFor(const QString& model);
  static QList<McpToolDef> relevantTools(const QList<McpToolDef>& tools, const QString& prompt,
                                         const QSet<QString>& used, int cap);
  static QString toolsPersona(const QList<McpToolDef>& tools);
  static QList<LocalToolCall> structuredCalls(const OrderedJson& toolCalls);
  static QList<LocalToolCall> extractTextToolCalls(const QString& text, const QSet<QString>& known);
  static QJsonObject parseArgs(const QJsonValue& value);
  static bool isMutatingTool(const QString& name, bool isAppAction);
  static QString friendlyToolError(const QString& error);
  // An MCP tool runs unasked only when the server marks it read-only and
  // its name is not one that always needs the user.
  static bool needsConfirmation(const McpToolDef& tool);
  static OrderedJson toolSchema(const McpToolDef& tool);

  struct TurnAcc {
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    QString model;
  };

private:
  struct Gate {
    bool stop = false;
    std::optional<LocalTurnResult> blocked;
    QString note;
    QString shareId;
  };
  struct Turn;
  QCoro::Task<Gate> selfLimitGate();
  QCoro::Task<std::optional<LocalTurnResult>> tryEdge(QString prompt, QString key);
  QCoro::Task<std::optional<QString>> run(QString endpoint, QString prompt, TurnAcc& acc,
                                          std::optional<QString> preferKey, AiTurnListener onProgress,
                                          std::shared_ptr<McpCancelToken> cancel);
  QCoro::Task<std::optional<QString>> toolTurn(LocalModelCandidate candidate, OnDeviceMcpClient& client,
                                               ClientActionBridge& bridge, QList<McpToolDef> tools,
                                               QSet<QString> known, QString prompt, TurnAcc& acc,
                                               AiTurnListener onProgress, std::shared_ptr<McpCancelToken> cancel);
  QCoro::Task<std::optional<QString>> plainTurn(LocalModelCandidate candidate, QString prompt, TurnAcc& acc,
                                                std::shared_ptr<McpCancelToken> cancel);
  QCoro::Task<std::optional<std::pair<QStringList, QString>>> settingsTurn(LocalModelCandidate candidate,
                                                                         ClientActionBridge& bridge, QString prompt,
                                                                         TurnAcc& acc,
                                                                         std::shared_ptr<McpCancelToken> cancel);
  QCoro::Task<OrderedJson> chat(LocalModelCandidate candidate, OrderedJson messages, OrderedJson tools, TurnAcc& acc,
                                std::shared_ptr<McpCancelToken> cancel);
  QCoro::Task<std::optional<QString>> runUnderLimit(QString endpoint, QString prompt, TurnAcc& acc,
                                                    std::optional<QString> preferKey, AiTurnListener onProgress);
  QString hostedEndpoint() const;
  LocalMcpService& mcp();
  std::optional<QString> activeEndpoint();

  LocalToolLoopOptions m_options;
};
