// Embeddings on the local engines. A model the engine lacks is pulled only
// for the owner's own request and only when it is one of the allowed
// embedding models; the request then waits for the pull and asks once more.

#include "features/ai_host/services/ai_host_service.h"

#include "core/config/build_settings.h"
#include "core/observability/app_errors.h"
#include "features/ai_host/services/engine_http.h"
#include "features/ai_usage/services/ai_usage_accountant.h"

#include <QJsonDocument>

namespace {

// Serves embedding requests from a local engine. onEmbedRequest turns the payload into a model
// name and a list of texts, and embedWith makes one HTTP call that yields the JSON answer or
// nothing. After a failure the handler may pull the model and call embedWith a second time, then
// sends a single reply. installServingHandlers stores this handler, the agent runs and the speech
// handlers in m_extensions.
constexpr Millis embedLimit{300000};

// Turns any JSON value into text, so that loosely typed fields need no checks at the call sites.
// Null and undefined become empty text; arrays and objects become compact JSON.
QString embedText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isUndefined() || v.isNull()) return QString();
  // Seventeen significant digits are enough to restore any double: 3 stays "3", and 0.1 becomes
  // "0.10000000000000001".
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The models an owner's embedding request may pull, ","-separated.
QStringList embedPullAllowList() {
  const QString setting = BuildSettings::instance().string(QStringLiteral("aiHostEmbedPullModels"),
                                                           QStringLiteral("nomic-embed-text"));
  QStringList out;
  // Trimming lets "a, b" allow the model "b". The later comparison is exact, so an entry without a
  // tag does not cover the same name with ":latest" added.
  for (const QString& m : setting.split(u',', Qt::SkipEmptyParts)) out << m.trimmed();
  return out;
}

}  // namespace

// Every failure gives nullopt: a status other than 200, a body that is not a JSON object, missing
// vectors or a thrown std::exception. The caller cannot tell them apart; only exceptions are
// reported.
QCoro::Task<std::optional<QString>> AiHostService::embedWith(QUrl url, QString backend, QString model,
                                                             QStringList inputs) {
  try {
    const QJsonObject request{{"model", model}, {"input", QJsonArray::fromStringList(inputs)}};
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    const EngineAnswer answer = co_await EngineHttp::postJson(url, body, embedLimit);
    if (answer.status != 200) co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) co_return std::nullopt;
    QJsonObject o = doc.object();
    // Two answer shapes are accepted, a list under "embeddings" as Ollama sends it and a list
    // under "data" as in the OpenAI format. An empty list counts as a failure.
    const bool vectors = (o.value(u"embeddings").isArray() && !o.value(u"embeddings").toArray().isEmpty()) ||
                         (o.value(u"data").isArray() && !o.value(u"data").toArray().isEmpty());
    if (!vectors) co_return std::nullopt;
    // An answer that names its model is passed on unchanged; otherwise the requested name is added
    // and the JSON is written anew.
    if (!embedText(o.value(u"model")).isEmpty()) co_return QString::fromUtf8(answer.body);
    o.insert(QStringLiteral("model"), model);
    co_return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
  } catch (const std::exception& e) {
    AppErrorReport report;
    report.extra.insert(QStringLiteral("backend"), backend);
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("ai_host.embed"), report);
  }
  co_return std::nullopt;
}

QCoro::Task<> AiHostService::onEmbedRequest(QString correlationId, QString backend, QJsonObject payload) {
  const QPointer<AiHostService> self(this);
  // Starts as the error case; only a result with vectors switches it to ChatComplete.
  QString method = QStringLiteral("ChatError");
  QString answer;
  const std::optional<LocalEngine> engine = m_endpoints->engine(backend);
  const QJsonValue inputValue = payload.value(u"request").toObject().value(u"input");
  QStringList inputs;
  // toArray gives an empty array for any value that is not an array, so such an input ends as
  // "empty_input".
  for (const QJsonValue& v : inputValue.toArray()) inputs << embedText(v);
  QString model = embedText(payload.value(u"model"));
  if (model.isEmpty()) model = QStringLiteral("nomic-embed-text");
  if (!engine || engine->embedPath.isEmpty()) {
    answer = QStringLiteral("engine_cannot_embed:") + backend;
  } else if (inputs.isEmpty()) {
    answer = QStringLiteral("empty_input");
  } else {
    const QUrl url = engine->url(engine->embedPath);
    std::optional<QString> result = co_await embedWith(url, backend, model, inputs);
    if (!self) co_return;
    // Any failure of the first call leads here, not only a missing model, so the pull also depends
    // on an engine with a pull path and on the allow list.
    if (!result && !engine->pullPath.isEmpty() && embedPullAllowList().contains(model)) {
      const QString requester = embedText(payload.value(u"requesterUserId")).trimmed();
      const std::optional<QString> own = co_await m_session->get<AiUsageAccountant>().selfUserId();
      if (!self) co_return;
      // Both ids must be present as well as equal, so a request without a requester never starts a
      // download, even when the own id is unknown.
      if (!requester.isEmpty() && own && *own == requester) {
        const QString stage = QStringLiteral("pulling");
        const QString label = QStringLiteral("Downloading ") + model + QStringLiteral("…");
        const std::optional<double> startPct = 0.0;
        const std::optional<qint64> noCount;
        co_await progressData(backend, stage, label, startPct, noCount, noCount);
        if (!self) co_return;
        const bool pulled = co_await ollamaPullStreaming(backend, model);
        if (!self) co_return;
        if (pulled) {
          co_await registerHost();
          if (!self) co_return;
          // There is one retry and no loop: if this call fails too, the reply is "embed_failed:"
          // followed by the model's name.
          result = co_await embedWith(url, backend, model, inputs);
          if (!self) co_return;
        }
      }
    }
    if (result) {
      method = QStringLiteral("ChatComplete");
      answer = *result;
    } else {
      answer = QStringLiteral("embed_failed:") + model;
    }
  }
  co_await reply(method, correlationId, answer);
}

// These lambdas are coroutines whose captured this stays in the stored function object, not in the
// coroutine frame. Each one uses it before its first wait only; code added after a co_await must
// not rely on the capture.
void AiHostService::installServingHandlers() {
  m_extensions.runAgent = [this](QString correlationId, QString backend, QJsonValue request,
                                 QString requester) -> QCoro::Task<> {
    co_await runCliAgent(correlationId, backend, request, requester);
  };
  m_extensions.runAgentOnce = [this](QString backend, QJsonValue request)
      -> QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> {
    auto pair = co_await runAgentOnce(backend, request);
    co_return pair;
  };
  m_extensions.discoverCliAgents = [this]() -> QCoro::Task<QList<QJsonObject>> {
    auto agents = co_await discoverAgents();
    co_return agents;
  };
  m_extensions.textToSpeech = [this](QString correlationId, QString backend, QJsonObject payload) -> QCoro::Task<> {
    co_await onTtsRequest(correlationId, backend, payload);
  };
  m_extensions.speechToText = [this](QString correlationId, QString backend, QJsonObject payload) -> QCoro::Task<> {
    co_await onSttRequest(correlationId, backend, payload);
  };
  m_extensions.embeddings = [this](QString correlationId, QString backend, QJsonObject payload) -> QCoro::Task<> {
    co_await onEmbedRequest(correlationId, backend, payload);
  };
  m_extensions.ensureTtsReady = [this]() -> QCoro::Task<bool> {
    const bool ready = co_await readyTtsForServing();
    co_return ready;
  };
}
