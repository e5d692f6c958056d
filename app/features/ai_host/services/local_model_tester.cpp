#include "features/ai_host/services/local_model_tester.h"

#include "core/local_ai/local_mcp_tool_loop.h"
#include "core/local_ai/mcp/tool_json_sanitizer.h"
#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "features/ai_host/services/ai_host_ports.h"
#include "features/ai_host/services/edge_inventory_probe.h"
#include "features/ai_host/services/engine_http.h"
#include "features/ai_host/services/local_tool_loop.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "l10n/keys/model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <exception>

namespace {

QString testerFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EngineHttpError& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// The reply text of an engine's answer: Ollama's "response", or the first
// choice's message content of the OpenAI form.
QString testerReplyText(const QString& engineId, const QJsonObject& body) {
  if (engineId == u"ollama") return body.value(QStringLiteral("response")).toString();
  const QJsonArray choices = body.value(QStringLiteral("choices")).toArray();
  if (choices.isEmpty()) return {};
  return choices.first().toObject().value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toString();
}

std::pair<qint64, qint64> testerUsage(const QString& engineId, const QJsonObject& body) {
  if (engineId == u"ollama")
    return {body.value(QStringLiteral("prompt_eval_count")).toInteger(), body.value(QStringLiteral("eval_count")).toInteger()};
  const QJsonObject usage = body.value(QStringLiteral("usage")).toObject();
  return {usage.value(QStringLiteral("prompt_tokens")).toInteger(), usage.value(QStringLiteral("completion_tokens")).toInteger()};
}

QCoro::Task<std::optional<QString>> testerToolTurn(QString prompt) {
  LocalMcpToolLoop& loop = LocalMcpToolLoop::instance();
  std::optional<LocalTurnResult> turn;
  if (auto* tools = dynamic_cast<LocalToolLoop*>(&loop)) {
    const std::optional<bool> forced = true;
    const std::optional<QString> anyModel;
    LocalTurnOutcome outcome = co_await tools->askLocalOutcome(prompt, forced, anyModel);
    turn = std::move(outcome.result);
  } else {
    const std::optional<QString> anyModel;
    turn = co_await loop.askLocalDetailed(prompt, anyModel);
  }
  if (!turn || turn->blocked || turn->reply.trimmed().isEmpty()) co_return std::nullopt;
  co_return turn->reply.trimmed();
}

QCoro::Task<ModelTestResult> testerOtherComputer(QString engineId, QString hostDeviceId, QString model, QString prompt,
                                                 bool withSkills) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  AiProviderTestRequest request;
  request.model = model;
  request.provider = QStringLiteral("local");
  request.hostDeviceId = hostDeviceId;
  request.backend = engineId;
  request.prompt = prompt;
  request.withSkills = withSkills;
  try {
    const AiTestResult reply = co_await AiProviderApi::test(request);
    if (reply.ok) {
      const QString text = ToolJsonSanitizer::sanitizePlain(reply.text).trimmed();
      co_return ModelTestResult{text.isEmpty() ? t.text(tx::modelTestModelReplied) : text, std::nullopt};
    }
    const QString refusal = reply.text.trimmed();
    co_return ModelTestResult{std::nullopt, refusal.isEmpty() ? t.text(tx::modelTestDeviceDidNotAnswer) : refusal};
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("model_test.other_computer"));
    co_return ModelTestResult{std::nullopt, t.text(tx::modelTestCouldNotReachDevice, testerFailureText(std::current_exception()))};
  }
}

QCoro::Task<ModelTestResult> testerThisComputer(QString engineId, int port, QString model, QString prompt) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const bool ollama = engineId == u"ollama";
  QJsonObject body{{QStringLiteral("model"), model}};
  if (ollama) {
    body.insert(QStringLiteral("prompt"), prompt);
  } else {
    body.insert(QStringLiteral("messages"),
                QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt}}});
  }
  body.insert(QStringLiteral("stream"), false);
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("127.0.0.1"));
  url.setPort(port);
  url.setPath(ollama ? QStringLiteral("/api/generate") : QStringLiteral("/v1/chat/completions"));
  const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
  const Millis limit{LocalModelTester::engineLimitMs};
  EngineAnswer answer;
  try {
    answer = co_await EngineHttp::postJson(url, bytes, limit);
  } catch (const EngineHttpTimeout&) {
    co_return ModelTestResult{std::nullopt, t.text(tx::modelTestTimedOut)};
  } catch (const EngineHttpError& e) {
    co_return ModelTestResult{std::nullopt, t.text(tx::modelTestCouldNotReachEngine, e.text())};
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("model_test.engine"));
    co_return ModelTestResult{std::nullopt, t.text(tx::modelTestCouldNotReachEngine, testerFailureText(std::current_exception()))};
  }
  if (answer.status != 200) {
    QString error = QStringLiteral("HTTP ") + QString::number(answer.status);
    const QString text = QString::fromUtf8(answer.body).trimmed();
    if (!text.isEmpty()) error += QStringLiteral(": ") + (text.size() > 200 ? text.left(200) + QChar(0x2026) : text);
    co_return ModelTestResult{std::nullopt, error};
  }
  const QJsonObject reply = QJsonDocument::fromJson(answer.body).object();
  const QString text = ToolJsonSanitizer::sanitizePlain(testerReplyText(engineId, reply).trimmed()).trimmed();
  const auto [received, sent] = testerUsage(engineId, reply);
  try {
    co_await AiUsageAccountant::instance().recordConsumed(model, received, sent);
  } catch (...) {
    // The answer stands; a ledger that could not be written is reported.
    AppErrors::reportCaught(QStringLiteral("model_test.usage"));
  }
  co_return ModelTestResult{text, std::nullopt};
}

}  // namespace

int LocalModelTester::enginePort(const QString& engineId) {
  if (engineId == u"ollama") return SettingsEngineEndpoints::portSetting("aiHostOllamaPort", 11434);
  if (engineId == u"lmstudio") return SettingsEngineEndpoints::portSetting("aiHostLmStudioPort", 1234);
  if (engineId == u"vllm") return SettingsEngineEndpoints::portSetting("aiHostVllmPort", 8000);
  return 0;
}

QCoro::Task<ModelTestResult> LocalModelTester::test(QString engineId, std::optional<QString> hostDeviceId, bool local,
                                                    QString model, QString prompt, bool withSkills) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (withSkills && local) {
    try {
      const std::optional<QString> reply = co_await testerToolTurn(prompt);
      if (reply) co_return ModelTestResult{*reply, std::nullopt};
    } catch (...) {
      // A failed tool turn falls through to the model itself.
      AppErrors::reportCaught(QStringLiteral("model_test.tool_turn"));
    }
  }
  const QString host = hostDeviceId.value_or(QString()).trimmed();
  if (!local && !host.isEmpty()) co_return co_await testerOtherComputer(engineId, host, model, prompt, withSkills);
  if (engineId == u"edge") {
    // No on-device engine here: a model file on disk still cannot run.
    ModelEntry entry;
    entry.id = model;
    const bool onDisk = co_await EdgeInventoryProbe::isInstalledOnDisk(entry);
    co_return ModelTestResult{std::nullopt, t.text(onDisk ? tx::modelTestOnDeviceUnavailable : tx::modelTestNotDownloaded)};
  }
  if (const int port = enginePort(engineId)) co_return co_await testerThisComputer(engineId, port, model, prompt);
  co_return ModelTestResult{std::nullopt, t.text(tx::modelTestNotSupported, engineId)};
}
