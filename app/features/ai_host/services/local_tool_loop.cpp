#include "features/ai_host/services/local_tool_loop.h"

#include "core/config/build_settings.h"
#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "core/local_ai/mcp/tool_json_sanitizer.h"
#include "core/voice_assist/app_action_executors.h"
#include "core/voice_assist/client_action_bridge.h"
#include "core/voice_assist/sensitive_action_dialog.h"
#include "core/voice_assist/sensitive_actions.h"
#include "features/ai_usage/domain/usage_buckets.h"
#include "features/ai_usage/services/ai_shared_availability.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "l10n/keys/local.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

const QStringList& toolCapableHints() {
  static const QStringList hints{"qwen2.5", "qwen3",   "qwen2",        "llama3.1",      "llama-3.1", "llama3.2",
                                 "llama-3.2", "mistral", "hermes",       "functionary",   "hammer",    "command-r",
                                 "firefunction", "gorilla", "watt", "xlam"};
  return hints;
}

const QStringList& coreToolNames() {
  static const QStringList names{"list_my_devices", "list_extensions", "toggle_socket"};
  return names;
}

QString loopTextOf(const OrderedJson& v) {
  if (v.is_null()) return {};
  return OrderedJsonIo::toQString(v);
}

OrderedJson loopMember(const OrderedJson& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? OrderedJson(nullptr) : *it;
}

QString loopDecode(const QByteArray& body, const QByteArray& contentType) {
  const QByteArray type = contentType.toLower();
  const qsizetype at = type.indexOf("charset=");
  if (at >= 0) {
    QByteArray charset = type.mid(at + 8).trimmed();
    if (charset.startsWith('"')) charset = charset.mid(1, charset.indexOf('"', 1) - 1);
    const qsizetype end = charset.indexOf(';');
    if (end >= 0) charset = charset.left(end).trimmed();
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1") return QString::fromLatin1(body);
  }
  QStringDecoder decoder(QStringDecoder::Utf8);
  return decoder.decode(body);
}

struct LoopHttpAnswer {
  int status = 0;
  QByteArray contentType;
  QByteArray body;
};

// One exchange with a local engine, cut at `limit` or when the turn is cancelled.
QCoro::Task<LoopHttpAnswer> loopExchange(QUrl url, std::optional<QByteArray> body, Millis limit,
                                        std::shared_ptr<McpCancelToken> cancel) {
  if ((cancel && cancel->isCancelled()) || SharedNetwork::isClosing()) throw std::runtime_error("cancelled");
  QNetworkRequest request(url);
  request.setTransferTimeout(0);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkAccessManager& nam = SharedNetwork::manager();
  QNetworkReply* raw = nullptr;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    raw = nam.post(request, *body);
  } else {
    raw = nam.get(request);
  }
  QPointer<QNetworkReply> reply(raw);
  if (cancel) cancel->watch(raw);
  auto timedOut = std::make_shared<bool>(false);
  ClockTimer timer = Clock::instance().startTimer(limit, false, raw, [raw, timedOut] {
    *timedOut = true;
    raw->abort();
  });
  if (!raw->isFinished()) co_await raw;
  timer.cancel();
  if (!reply) throw std::runtime_error("request dropped");
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
  if (*timedOut) throw std::runtime_error("local LLM timed out");
  if (cancel && cancel->isCancelled()) throw std::runtime_error("cancelled");
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throw std::runtime_error("local LLM unreachable");
  LoopHttpAnswer answer;
  answer.status = status.toInt();
  answer.contentType = reply->rawHeader("content-type");
  answer.body = reply->readAll();
  co_return answer;
}

QCoro::Task<std::optional<QStringList>> loopProbe(LocalChatEngine engine, Millis limit) {
  try {
    const std::optional<QByteArray> noBody;
    const std::shared_ptr<McpCancelToken> noCancel;
    const LoopHttpAnswer answer = co_await loopExchange(engine.probeUrl, noBody, limit, noCancel);
    if (answer.status != 200) co_return std::nullopt;
    const std::optional<OrderedJson> json = OrderedJsonIo::parse(loopDecode(answer.body, answer.contentType).toUtf8());
    if (!json) co_return std::nullopt;
    const QStringList names = LocalToolLoop::modelsFromProbe(*json);
    if (names.isEmpty()) co_return std::nullopt;
    co_return names;
  } catch (...) {
    co_return std::nullopt;
  }
}

std::optional<std::pair<QString, QString>> loopParseModelKey(const QString& key) {
  const qsizetype at = key.indexOf(QStringLiteral("::"));
  if (at <= 0) return std::nullopt;
  const QString model = key.mid(at + 2);
  if (model.isEmpty()) return std::nullopt;
  return std::pair{key.left(at), model};
}

OrderedJson loopMessage(const char* role, const QString& content) {
  OrderedJson m = OrderedJson::object();
  m["role"] = role;
  m["content"] = content.toStdString();
  return m;
}

OrderedJson loopToolMessage(const LocalToolCall& call, const QString& content) {
  OrderedJson m = OrderedJson::object();
  m["role"] = "tool";
  if (!call.id.isEmpty()) m["tool_call_id"] = call.id.toStdString();
  m["name"] = call.name.toStdString();
  m["content"] = content.toStdString();
  return m;
}

const char* kSettingsSystem =
    "You are the Halvix settings helper. You ONLY change this app's SETTINGS: the theme (light/dark/system), the "
    "design/palette, the app language, the notification & privacy toggles, the voice engine, and which AI provider "
    "answers. You CANNOT see or control smart-home devices, and you CANNOT navigate, scroll, or make calls.\n"
    "- When the user asks to change one of those settings, call the perform_app_action tool ONCE with the correct "
    "`action` and `args`; after it runs, confirm in ONE short, plain sentence what you changed.\n"
    "- If the user asks for anything else (devices, navigation, calls, general questions), briefly say you can only "
    "change app settings here and suggest the main assistant.\n"
    "- NEVER show the user JSON, tool names, code, or internal structure — your visible reply is always one ordinary "
    "sentence.";

const char* kPlainSystem =
    "You are Halvix, a friendly smart-home assistant. Chat with the user in plain, natural language, like a helpful "
    "human. To a greeting, give a short friendly greeting; to a question, give a normal, direct answer. NEVER write "
    "code, API calls, URLs, JSON, schemas, or tables of internal data — always reply in ordinary sentences. You have "
    "no device tools in this mode: if the user asks to see or control their devices, tell them to turn on \"Halvix "
    "AI\" (device control) — do NOT invent an API, code, or command.";

// The actions the dispatcher tool lists ("action" enum of its schema).
QSet<QString> loopListedActions(const McpToolDef& dispatcher) {
  QSet<QString> out;
  const QJsonArray names =
      dispatcher.parameters.value(u"properties").toObject().value(u"action").toObject().value(u"enum").toArray();
  for (const QJsonValue& n : names) out.insert(n.toString());
  return out;
}

}  // namespace

QCoro::Task<std::optional<QString>> EdgeChatRunner::tryAsk(QString) { co_return std::nullopt; }
QCoro::Task<std::optional<QString>> EdgeChatRunner::runModelById(QString, QString) { co_return std::nullopt; }

QList<LocalChatEngine> LocalToolLoopOptions::defaultEngines() {
  auto engine = [](const char* id, int port, const char* probe) {
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    return LocalChatEngine{QString::fromLatin1(id), QUrl(base + QString::fromLatin1(probe)),
                           QUrl(base + QStringLiteral("/v1/chat/completions"))};
  };
  return {engine("ollama", 11434, "/api/tags"), engine("lmstudio", 1234, "/v1/models"), engine("vllm", 8000, "/v1/models")};
}

LocalToolLoop::LocalToolLoop(LocalToolLoopOptions options) : m_options(std::move(options)) {
  if (!m_options.edge) m_options.edge = std::make_shared<EdgeChatRunner>();
  confirmSensitiveTool = [](QString name, QJsonObject arguments) -> QCoro::Task<bool> {
    const ConfirmSummary summary = sensitiveMcpToolSummary(name, arguments);
    const QString detail = summary.detail;
    const QString title = summary.title;
    co_return co_await confirmSensitiveViaNavigator(detail, title);
  };
}

LocalMcpService& LocalToolLoop::mcp() { return m_options.mcp ? *m_options.mcp : LocalMcpService::instance(); }

std::optional<QString> LocalToolLoop::activeEndpoint() {
  return m_options.activeEndpoint ? m_options.activeEndpoint() : mcp().activeUrl();
}

QString LocalToolLoop::hostedEndpoint() const {
  QString url = m_options.hostedEndpoint;
  if (url.isEmpty()) url = BuildSettings::instance().string(QStringLiteral("mcpServerUrl")) + QStringLiteral("/mcp");
  // The account's token never goes to a hosted address in the clear.
  return QUrl(url).scheme() == u"https" ? url : QString();
}

// ---- pure parts ----

bool LocalToolLoop::matchesPreferredKey(const QString& key, const QString& preferred) {
  const qsizetype a = key.indexOf(QStringLiteral("::"));
  const qsizetype b = preferred.indexOf(QStringLiteral("::"));
  if (a < 0 || b < 0) return false;
  if (key.left(a) != preferred.left(b)) return false;
  const QString km = key.mid(a + 2);
  const QString pm = preferred.mid(b + 2);
  if (km.isEmpty() || pm.isEmpty()) return false;
  return km == pm || km.startsWith(pm + u':') || pm.startsWith(km + u':');
}

QStringList LocalToolLoop::modelsFromProbe(const OrderedJson& answer) {
  QStringList names;
  const OrderedJson models = loopMember(answer, "models");
  const OrderedJson data = loopMember(answer, "data");
  if (models.is_array()) {
    for (const OrderedJson& m : models) {
      if (m.is_object()) {
        const OrderedJson name = loopMember(m, "name");
        names.append(!name.is_null() ? loopTextOf(name) : loopTextOf(loopMember(m, "id")));
      } else {
        names.append(loopTextOf(m));
      }
    }
  } else if (data.is_array()) {
    for (const OrderedJson& m : data) names.append(m.is_object() ? loopTextOf(loopMember(m, "id")) : loopTextOf(m));
  }
  names.removeAll(QString());
  return names;
}

int LocalToolLoop::capFor(const QString& model) {
  static const QRegularExpression effective(QStringLiteral("e(\\d)b"));
  static const QRegularExpression billions(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*b\\b"));
  static const QRegularExpression millions(QStringLiteral("(\\d+)\\s*m\\b"));
  const QString name = model.toLower();
  std::optional<double> size;
  if (const auto m = effective.match(name); m.hasMatch())
    size = m.captured(1).toDouble();
  else if (const auto m2 = billions.match(name); m2.hasMatch())
    size = m2.captured(1).toDouble();
  else if (const auto m3 = millions.match(name); m3.hasMatch())
    size = m3.captured(1).toDouble() / 1000.0;
  if (!size) return 10;
  if (*size < 2) return 6;
  if (*size < 4) return 9;
  return 12;
}

QList<McpToolDef> LocalToolLoop::relevantTools(const QList<McpToolDef>& tools, const QString& prompt,
                                               const QSet<QString>& used, int cap) {
  if (tools.size() <= cap) return tools;
  static const QRegularExpression splitter(QStringLiteral("[^a-z0-9]+"));
  const QString lowerPrompt = prompt.toLower();
  QSet<QString> words;
  for (const QString& w : lowerPrompt.split(splitter, Qt::SkipEmptyParts))
    if (w.size() >= 3) words.insert(w);
  static const QList<std::pair<QString, QStringList>> cues = {
      {"socket", {"light", "lamp", "plug", "switch", "outlet", "heater", "fan", "turn", "power", "socket", "extension", "device", "on", "off", "toggle"}},
      {"extension", {"light", "lamp", "plug", "outlet", "heater", "fan", "power", "socket", "extension", "device"}},
      {"temperature", {"temperature", "temp", "hot", "cold", "degree", "thermostat", "climate", "heat", "humidity"}},
      {"ir", {"tv", "remote", "channel", "volume", "infrared", "projector", " ir ", "air conditioner"}},
      {"camera", {"camera", "cctv", "stream", "video", "footage", "feed", "watch"}},
      {"controller", {"hub", "controller", "diagnos", "heal", "status", "reboot", "offline", "online", "log"}},
      {"chat", {"message", "chat", "text", "reply", "conversation", "send a"}},
      {"call", {"call", "ring", "dial", "phone", "voip"}},
      {"contact", {"contact", "connection", "friend", "people"}},
      {"user", {"user", "search", "find someone"}},
      {"share", {"share", "grant", "access", "permission"}},
      {"wallet", {"wallet", "balance", "money", "credit", "fund"}},
      {"product", {"product", "buy", "shop", "store", "price", "catalog"}},
      {"reminder", {"reminder", "remind", "schedule", "todo"}},
      {"entitle", {"plan", "subscription", "entitle", "premium", "tier"}},
  };
  QList<McpToolDef> out;
  QSet<QString> picked;
  auto take = [&](const McpToolDef& t) {
    if (picked.contains(t.name)) return;
    picked.insert(t.name);
    out.append(t);
  };
  for (const McpToolDef& t : tools)
    if (t.name == QLatin1String(ClientActionBridge::toolName) || used.contains(t.name)) take(t);
  for (const McpToolDef& t : tools)
    if (coreToolNames().contains(t.name)) take(t);
  QList<std::pair<int, int>> scored;  // (score, index)
  for (int i = 0; i < tools.size(); ++i) {
    const QString name = tools[i].name.toLower();
    const QString text = name + u' ' + tools[i].description.toLower();
    int score = 0;
    for (const QString& w : words)
      if (text.contains(w)) score += 2;
    for (const auto& [key, list] : cues) {
      if (!name.contains(key)) continue;
      if (std::any_of(list.begin(), list.end(), [&](const QString& c) { return lowerPrompt.contains(c); })) score += 2;
    }
    scored.append({score, i});
  }
  // Equal scores keep the server's order.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [score, index] : scored) {
    if (out.size() >= cap) break;
    if (score > 0) take(tools[index]);
  }
  return out;
}

QString LocalToolLoop::toolsPersona(const QList<McpToolDef>& tools) {
  QStringList names;
  for (const McpToolDef& t : tools) names.append(t.name);
  return QStringLiteral(
             "You are Halvix, a friendly smart-home assistant. You talk to the user in plain, natural language, and you "
             "can control their smart-home devices and account through TOOLS and act on the app (navigate, theme, "
             "settings) through skills.\n"
             "How to behave:\n"
             "- To a greeting or an ordinary question, just reply naturally and briefly — do NOT call a tool and do NOT "
             "write any code.\n"
             "- ONLY when the user actually wants to see or change something on their account or devices, use a tool: "
             "emit ONE tool call as valid JSON with real arguments; after its result comes back, tell the user the "
             "outcome in plain, human sentences.\n"
             "- NEVER show the user JSON, tool names, code, API endpoints, URLs, device paths, version numbers, or any "
             "internal structure — those are for the system only. Your visible answer is always ordinary "
             "conversational text.\n"
             "- If something fails or a device is offline, say so kindly in one sentence; never paste a raw error.\n"
             "Tools you can call by name (emit the JSON call even if its full schema is not shown here):\n") +
         names.join(QStringLiteral(", "));
}

QJsonObject LocalToolLoop::parseArgs(const QJsonValue& value) {
  if (value.isObject()) return value.toObject();
  if (value.isString()) {
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isObject()) return doc.object();
  }
  return {};
}

QList<LocalToolCall> LocalToolLoop::structuredCalls(const OrderedJson& toolCalls) {
  QList<LocalToolCall> out;
  if (!toolCalls.is_array()) return out;
  for (const OrderedJson& element : toolCalls) {
    if (!element.is_object()) continue;
    const OrderedJson function = loopMember(element, "function");
    const OrderedJson source = function.is_object() ? function : OrderedJson::object();
    LocalToolCall call;
    call.name = loopTextOf(loopMember(source, "name"));
    call.arguments = parseArgs(OrderedJsonIo::toQJson(loopMember(source, "arguments")));
    call.id = loopTextOf(loopMember(element, "id"));
    if (!call.name.isEmpty()) out.append(call);
  }
  return out;
}

QList<LocalToolCall> LocalToolLoop::extractTextToolCalls(const QString& text, const QSet<QString>& known) {
  QList<LocalToolCall> out;
  if (text.isEmpty()) return out;
  static const QRegularExpression span(QStringLiteral("\\{(?:[^{}]|\\{[^{}]*\\})*\\}"));
  QRegularExpressionMatchIterator it = span.globalMatch(text);
  while (it.hasNext()) {
    const QJsonDocument doc = QJsonDocument::fromJson(it.next().captured(0).toUtf8());
    if (!doc.isObject()) continue;
    const QJsonObject object = doc.object();
    const QJsonValue function = object.value(u"function");
    const QJsonObject source = function.isObject() ? function.toObject() : object;
    QString name = source.value(u"name").isString() ? source.value(u"name").toString() : QString();
    if (name.isEmpty() && function.isString()) name = function.toString();
    if (!known.contains(name)) continue;
    QJsonValue args = source.value(u"arguments");
    if (args.isUndefined()) args = object.value(u"parameters");
    if (args.isUndefined()) args = object.value(u"args");
    out.append(LocalToolCall{name, parseArgs(args), QString()});
  }
  return out;
}

bool LocalToolLoop::isMutatingTool(const QString& name, bool isAppAction) {
  if (isAppAction) return true;
  static const QStringList reads{"list", "get", "read", "search", "find", "fetch", "show", "view",
                                 "query", "describe", "count", "status", "history", "info", "lookup", "check"};
  const QString lower = name.toLower();
  for (const QString& r : reads)
    if (lower == r || lower.startsWith(r + u'_')) return false;
  return true;
}

QString LocalToolLoop::friendlyToolError(const QString& error) {
  const QString e = error.toLower();
  auto any = [&](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return e.contains(QLatin1String(w)); });
  };
  if (any({"offline", "unreachable", "timed out", "timeout", "not responding"}))
    return QStringLiteral("That device looks offline right now, so I couldn't complete that.");
  if (any({"unauthor", "forbidden", "permission", "401", "403"}))
    return QStringLiteral("I don't have permission to do that on your account.");
  if (any({"not found", "404", "no such"})) return QStringLiteral("I couldn't find that device or item.");
  static const QRegularExpression dotted(QStringLiteral("\\b\\d+\\.\\d+\\b"));
  if (any({"version", " api "}) || dotted.match(e).hasMatch())
    return QStringLiteral("I couldn't complete that — your Halvix hub or app may need an update.");
  return QStringLiteral("I couldn't complete that action right now.");
}

bool LocalToolLoop::needsConfirmation(const McpToolDef& tool) {
  return !(tool.readOnlyHint.value_or(false) && !isSensitiveMcpTool(tool.name));
}

OrderedJson LocalToolLoop::toolSchema(const McpToolDef& tool) {
  OrderedJson function = OrderedJson::object();
  function["name"] = tool.name.toStdString();
  function["description"] = cutAtCodePoint(tool.description, 300).toStdString();
  function["parameters"] = tool.parameters.isEmpty() ? OrderedJson{{"type", "object"}, {"properties", OrderedJson::object()}}
                                                     : OrderedJsonIo::fromQJson(tool.parameters);
  OrderedJson out = OrderedJson::object();
  out["type"] = "function";
  out["function"] = function;
  return out;
}

// ---- steps ----

QCoro::Task<LocalToolLoop::Gate> LocalToolLoop::selfLimitGate() {
  Gate gate;
  SelfLimitResolution resolution;
  try {
    resolution = co_await AiUsageAccountant::instance().resolveSelfLimit();
  } catch (...) {
    co_return gate;  // fail open
  }
  switch (resolution.outcome) {
    case SelfLimitOutcome::proceed: break;
    case SelfLimitOutcome::rerouteToShared: {
      try {
        gate.shareId = (co_await AiSharedAvailability::preferredIncomingShareId()).value_or(QString());
      } catch (...) {
        // No shared AI known: the turn goes to the user's own cloud route.
      }
      gate.note = resolution.note;
      gate.stop = true;
      break;
    }
    case SelfLimitOutcome::rerouteToCloud:
    case SelfLimitOutcome::continueOnCredits:
      gate.note = resolution.note;
      gate.stop = true;
      break;
    case SelfLimitOutcome::blockAndBuy:
      gate.stop = true;
      gate.blocked = LocalTurnResult{resolution.note, QString(), 0, 0, true};
      break;
  }
  co_return gate;
}

QCoro::Task<std::optional<LocalTurnResult>> LocalToolLoop::tryEdge(QString prompt, QString key) {
  try {
    std::optional<QString> id;
    if (const auto parsed = loopParseModelKey(key); parsed && parsed->first == u"edge") id = parsed->second;
    std::optional<QString> answer;
    QString model = QStringLiteral("Edge AI");
    if (id) {
      const QString modelId = *id;
      answer = co_await m_options.edge->runModelById(modelId, prompt);
      model = modelId;
    } else {
      answer = co_await m_options.edge->tryAsk(prompt);
    }
    const QString reply = answer.value_or(QString()).trimmed();
    if (reply.isEmpty()) co_return std::nullopt;
    const qint64 p = estimateTokens(prompt);
    const qint64 c = estimateTokens(reply);
    co_await AiUsageAccountant::instance().recordConsumed(model, p, c);
    co_return LocalTurnResult{reply, model, static_cast<int>(p), static_cast<int>(c), false};
  } catch (const std::exception& e) {
    qDebug().noquote() << "[LocalMcpLoop] on-device attempt failed:" << e.what();
    co_return std::nullopt;
  }
}

QCoro::Task<QList<LocalModelCandidate>> LocalToolLoop::candidateLlms(std::optional<QString> preferKey) {
  // All engines are asked at once; their answers are read in table order.
  std::vector<QCoro::Task<std::optional<QStringList>>> probes;
  for (const LocalChatEngine& engine : m_options.engines) probes.push_back(loopProbe(engine, m_options.probeLimit));
  QList<std::pair<LocalChatEngine, QStringList>> found;
  for (size_t i = 0; i < probes.size(); ++i) {
    const std::optional<QStringList> names = co_await std::move(probes[i]);
    if (names) found.append({m_options.engines[qsizetype(i)], *names});
  }
  QList<LocalModelCandidate> out;
  if (found.isEmpty()) co_return out;
  QSet<QString> keys;
  auto add = [&](const QString& engineId, const QString& name) {
    if (name.isEmpty()) return;
    const auto it = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first.id == engineId; });
    if (it == found.end()) return;
    const LocalModelCandidate c{it->first.chatUrl.toString(), engineId, name};
    if (keys.contains(c.key())) return;
    keys.insert(c.key());
    out.append(c);
  };
  try {
    QStringList inventory;
    if (m_options.inventoryKeys) {
      inventory = co_await m_options.inventoryKeys();
    } else if (const auto saved = Preferences::instance().getString(QStringLiteral("ai_model_inventory_default_v1"))) {
      inventory = {*saved};
    }
    for (const QString& key : inventory) {
      const auto parsed = loopParseModelKey(key);
      if (!parsed || parsed->first == u"edge") continue;
      const auto it = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first.id == parsed->first; });
      if (it == found.end()) continue;
      for (const QString& listed : it->second) {
        if (listed == parsed->second || listed.startsWith(parsed->second + u':')) {
          add(parsed->first, listed);
          break;
        }
      }
    }
  } catch (...) {
    // A failed inventory keeps what it added; the probed engines still give candidates.
  }
  QHash<QString, QString> warm;
  const QJsonObject warmMap =
      QJsonDocument::fromJson(Preferences::instance().getString(QStringLiteral("ai_host_keep_warm")).value_or(QString()).toUtf8())
          .object();
  for (auto it = warmMap.begin(); it != warmMap.end(); ++it) warm.insert(it.key(), it.value().toVariant().toString());
  for (const auto& [engine, names] : found) {
    if (warm.contains(engine.id) && names.contains(warm.value(engine.id))) add(engine.id, warm.value(engine.id));
    for (const QString& n : names) {
      const QString lower = n.toLower();
      if (std::any_of(toolCapableHints().begin(), toolCapableHints().end(), [&](const QString& h) { return lower.contains(h); })) {
        add(engine.id, n);
        break;
      }
    }
    add(engine.id, names.first());
  }
  if (preferKey && !preferKey->isEmpty()) {
    std::stable_partition(out.begin(), out.end(), [&](const LocalModelCandidate& c) { return matchesPreferredKey(c.key(), *preferKey); });
  }
  if (out.size() > 4) out.resize(4);
  co_return out;
}

QCoro::Task<OrderedJson> LocalToolLoop::chat(LocalModelCandidate candidate, OrderedJson messages, OrderedJson tools,
                                             TurnAcc& acc, std::shared_ptr<McpCancelToken> cancel) {
  OrderedJson body = OrderedJson::object();
  body["model"] = candidate.model.toStdString();
  body["messages"] = messages;
  body["tools"] = tools.is_array() ? tools : OrderedJson::array();
  body["stream"] = false;
  const std::optional<QByteArray> bytes = OrderedJsonIo::toBytes(body);
  const QUrl url(candidate.chatUrl);
  const LoopHttpAnswer answer = co_await loopExchange(url, bytes, m_options.chatLimit, cancel);
  if (answer.status != 200) throw std::runtime_error("local LLM HTTP " + std::to_string(answer.status));
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(answer.body);
  const std::optional<OrderedJson> json = OrderedJsonIo::parse(text.toUtf8());
  const OrderedJson choices = json ? loopMember(*json, "choices") : OrderedJson(nullptr);
  if (!choices.is_array() || choices.empty() || !choices[0].is_object() || !loopMember(choices[0], "message").is_object())
    throw std::runtime_error("local LLM: malformed response");
  const OrderedJson reply = loopMember(choices[0], "message");
  auto [p, c] = parseUsageTokens(OrderedJsonIo::toQJson(*json));
  if (p == 0 && c == 0) {
    p = estimateTokens(QString::fromUtf8(OrderedJsonIo::toBytes(messages)));
    c = estimateTokens(loopTextOf(loopMember(reply, "content")));
  }
  const QString model = candidate.model;
  co_await AiUsageAccountant::instance().recordConsumed(model, p, c);
  acc.promptTokens += p;
  acc.completionTokens += c;
  acc.model = candidate.model;
  co_return reply;
}

QCoro::Task<std::optional<QString>> LocalToolLoop::plainTurn(LocalModelCandidate candidate, QString prompt, TurnAcc& acc,
                                                             std::shared_ptr<McpCancelToken> cancel) {
  OrderedJson messages = OrderedJson::array();
  messages.push_back(loopMessage("system", QString::fromUtf8(kPlainSystem)));
  messages.push_back(loopMessage("user", prompt));
  const OrderedJson noTools = OrderedJson::array();
  const OrderedJson reply = co_await chat(candidate, messages, noTools, acc, cancel);
  const QString content = loopTextOf(loopMember(reply, "content")).trimmed();
  if (content.isEmpty()) co_return std::nullopt;
  const QString clean = ToolJsonSanitizer::sanitizePlain(content);
  if (clean.isEmpty()) co_return std::nullopt;
  co_return clean;
}

QCoro::Task<std::optional<QString>> LocalToolLoop::toolTurn(LocalModelCandidate candidate, OnDeviceMcpClient& client,
                                                            ClientActionBridge& bridge, QList<McpToolDef> tools,
                                                            QSet<QString> known, QString prompt, TurnAcc& acc,
                                                            AiTurnListener onProgress,
                                                            std::shared_ptr<McpCancelToken> cancel) {
  const AppLocalizations& texts = AppLocalizations::of(nullptr);
  const int cap = capFor(candidate.model);
  QSet<QString> used;
  auto schemas = [&] {
    OrderedJson out = OrderedJson::array();
    for (const McpToolDef& t : relevantTools(tools, prompt, used, cap)) out.push_back(toolSchema(t));
    return out;
  };
  QHash<QString, McpToolDef> byName;
  McpToolDef dispatcher;
  for (const McpToolDef& t : tools) {
    byName.insert(t.name, t);
    if (t.name == QLatin1String(ClientActionBridge::toolName)) dispatcher = t;
  }
  const QSet<QString> allowedActions = loopListedActions(dispatcher);

  OrderedJson messages = OrderedJson::array();
  messages.push_back(loopMessage("system", toolsPersona(tools)));
  messages.push_back(loopMessage("user", prompt));
  bool wrote = false;
  try {
    OrderedJson offered = schemas();
    OrderedJson reply = co_await chat(candidate, messages, offered, acc, cancel);
    for (int round = 0; round < 3; ++round) {
      QList<LocalToolCall> calls = structuredCalls(loopMember(reply, "tool_calls"));
      if (calls.isEmpty()) calls = extractTextToolCalls(loopTextOf(loopMember(reply, "content")), known);
      if (calls.isEmpty()) break;
      messages.push_back(reply);
      for (const LocalToolCall& call : calls) {
        if (cancel && cancel->isCancelled()) throw std::runtime_error("cancelled");
        const bool isAction = ClientActionBridge::isClientTool(call.name);
        if (!isAction) {
          const McpToolDef def = byName.value(call.name, McpToolDef{call.name, {}, {}, std::nullopt});
          if (needsConfirmation(def)) {
            const QString name = call.name;
            const QJsonObject args = call.arguments;
            const bool approved = co_await confirmSensitiveTool(name, args);
            if (cancel && cancel->isCancelled()) throw std::runtime_error("cancelled");
            if (!approved) {
              messages.push_back(loopToolMessage(
                  call, QStringLiteral("Not done — the user did not approve this action. Do not try again; let them "
                                       "know it was cancelled.")));
              used.insert(call.name);
              continue;
            }
          }
        }
        if (onProgress) onProgress(AiTurnSignal::toolCallStarted);
        QString content;
        try {
          McpToolResult result;
          if (isAction) {
            const QString action = call.arguments.value(u"action").toString();
            if (!allowedActions.contains(action)) {
              // Only the actions this tool offers run, whatever the model asks for.
              result = McpToolResult{true, QStringLiteral("action not offered: ") + action};
            } else {
              const QString name = call.name;
              const QJsonObject args = call.arguments;
              const AppActionRegistry::Confirm confirm = ClientActionBridge::navigatorConfirmer();
              result = co_await bridge.handle(name, args, confirm);
            }
          } else {
            const QString name = call.name;
            const QJsonObject args = call.arguments;
            result = co_await client.callTool(name, args);
          }
          if (result.isError) {
            content = friendlyToolError(result.text);
            if (onProgress) onProgress(AiTurnSignal::toolCallFailed);
            qDebug().noquote() << "[LocalMcpLoop] tool" << call.name << "→ ERROR";
          } else {
            content = result.text;
            if (isMutatingTool(call.name, isAction)) wrote = true;
            if (onProgress) onProgress(AiTurnSignal::toolCallSucceeded);
            qDebug().noquote() << "[LocalMcpLoop] tool" << call.name << "→ ok" << content.size() << (wrote ? "[write]" : "");
          }
        } catch (const std::exception& e) {
          if (cancel && cancel->isCancelled()) throw;
          content = friendlyToolError(QString::fromUtf8(e.what()));
          if (onProgress) onProgress(AiTurnSignal::toolCallFailed);
          qDebug().noquote() << "[LocalMcpLoop] tool" << call.name << "→ ERROR";
        }
        messages.push_back(loopToolMessage(call, cutAtCodePoint(content, 4000)));
        used.insert(call.name);
      }
      offered = schemas();
      reply = co_await chat(candidate, messages, offered, acc, cancel);
    }
    const QString content = loopTextOf(loopMember(reply, "content")).trimmed();
    const SanitizedReply clean = content.isEmpty() ? SanitizedReply{} : ToolJsonSanitizer::sanitize(content);
    if (!clean.text.isEmpty()) co_return clean.text;
    if (wrote) co_return texts.text(tx::localAiToolDone);
    if (clean.strippedToolJson) co_return texts.text(tx::localAiToolCouldNotComplete);
    co_return std::nullopt;
  } catch (...) {
    // Something was switched already: no other model may switch it again.
    if (wrote) co_return texts.text(tx::localAiToolDone);
    throw;
  }
}

QCoro::Task<std::optional<QString>> LocalToolLoop::run(QString endpoint, QString prompt, TurnAcc& acc,
                                                       std::optional<QString> preferKey, AiTurnListener onProgress,
                                                       std::shared_ptr<McpCancelToken> cancel) {
  const QList<LocalModelCandidate> candidates = co_await candidateLlms(preferKey);
  if (candidates.isEmpty()) {
    qDebug().noquote() << "[LocalMcpLoop] no local LLM engine/model found → cloud fallback";
    AppErrors::message(QStringLiteral("no local AI engine reachable, used cloud"), QStringLiteral("local_mcp.no_engine"),
                       QStringLiteral("info"));
    co_return std::nullopt;
  }
  if (endpoint.isEmpty()) {
    for (const LocalModelCandidate& c : candidates) {
      acc = TurnAcc{};
      try {
        const std::optional<QString> reply = co_await plainTurn(c, prompt, acc, cancel);
        if (reply && !reply->trimmed().isEmpty()) co_return reply;
      } catch (const std::exception& e) {
        if (cancel->isCancelled()) throw;
        qDebug().noquote() << "[LocalMcpLoop] plain turn on" << c.model << "failed:" << e.what();
      }
    }
    co_return std::nullopt;
  }
  const AuthSession session = co_await AuthStorage::read();
  const QString token = session.token.value_or(QString());
  if (token.isEmpty()) co_return std::nullopt;
  OnDeviceMcpClient client{QUrl(endpoint), token, Millis(20000), cancel};
  std::optional<QString> result;
  std::exception_ptr failure;
  try {
    if (co_await client.initialize()) {
      const QList<McpToolDef> serverTools = co_await client.listTools();
      if (!serverTools.isEmpty()) {
        ClientActionBridge bridge(HvActionSurface::aiChatPage, ActionRoad::toolLoop, appActionRegistry());
        const QList<McpToolDef> all = ClientActionBridge::withClientActions(serverTools);
        QSet<QString> known;
        for (const McpToolDef& t : all) known.insert(t.name);
        for (const LocalModelCandidate& c : candidates) {
          acc = TurnAcc{};
          try {
            const std::optional<QString> reply = co_await toolTurn(c, client, bridge, all, known, prompt, acc, onProgress, cancel);
            if (reply && !reply->trimmed().isEmpty()) {
              result = reply;
              break;
            }
          } catch (const std::exception& e) {
            if (cancel->isCancelled()) throw;
            qDebug().noquote() << "[LocalMcpLoop] tool turn on" << c.model << "failed:" << e.what();
          }
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!cancel->isCancelled()) co_await client.close();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

QCoro::Task<std::optional<QString>> LocalToolLoop::runUnderLimit(QString endpoint, QString prompt, TurnAcc& acc,
                                                                 std::optional<QString> preferKey, AiTurnListener onProgress) {
  // One token per turn: at the deadline whatever runs is aborted, and no
  // tool call or app action starts after it.
  auto cancel = std::make_shared<McpCancelToken>();
  QObject guard;
  ClockTimer deadline = Clock::instance().startTimer(m_options.turnLimit, false, &guard, [cancel] { cancel->cancel(); });
  std::optional<QString> reply = co_await run(endpoint, prompt, acc, preferKey, onProgress, cancel);
  if (cancel->isCancelled()) throw std::runtime_error("local turn timed out");
  co_return reply;
}

QCoro::Task<LocalTurnOutcome> LocalToolLoop::tryAskOutcome(QString prompt, AiTurnListener onProgress) {
  LocalTurnOutcome out;
  if (prompt.trimmed().isEmpty()) co_return out;
  try {
    const Gate gate = co_await selfLimitGate();
    out.limitNote = gate.note;
    out.shareId = gate.shareId;
    if (gate.stop) {
      out.result = gate.blocked;
      co_return out;
    }
    const QString noKey;
    if (std::optional<LocalTurnResult> edge = co_await tryEdge(prompt, noKey)) {
      out.result = edge;
      co_return out;
    }
    const std::optional<QString> endpoint = activeEndpoint();
    if (!endpoint || endpoint->isEmpty()) co_return out;
    TurnAcc acc;
    const QString url = *endpoint;
    const std::optional<QString> none;
    const std::optional<QString> reply = co_await runUnderLimit(url, prompt, acc, none, onProgress);
    if (reply) out.result = LocalTurnResult{*reply, acc.model, int(acc.promptTokens), int(acc.completionTokens), false};
  } catch (const std::exception& e) {
    qDebug().noquote() << "[LocalMcpLoop] tryAsk failed:" << e.what();
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("local_mcp.tryAsk"), AppErrorReport{{}, QStringLiteral("warning"), {}, {}});
    out.result.reset();
  }
  co_return out;
}

QCoro::Task<LocalTurnOutcome> LocalToolLoop::askLocalOutcome(QString prompt, std::optional<bool> forceTools,
                                                             std::optional<QString> preferModelKey) {
  LocalTurnOutcome out;
  if (prompt.trimmed().isEmpty()) co_return out;
  try {
    const Gate gate = co_await selfLimitGate();
    out.limitNote = gate.note;
    out.shareId = gate.shareId;
    if (gate.stop) {
      out.result = gate.blocked;
      co_return out;
    }
    bool toolsWanted = false;
    if (forceTools) {
      toolsWanted = *forceTools;
    } else {
      try {
        const std::optional<AiProviderConfig> config = co_await AiChatRouting::config();
        toolsWanted = config && config->useDeviceControl;
      } catch (...) {
        // No configuration counts as device control off.
      }
    }
    const QString key = preferModelKey.value_or(QString());
    const auto parsed = loopParseModelKey(key);
    if (forceTools != std::optional<bool>(true) || (parsed && parsed->first == u"edge")) {
      if (std::optional<LocalTurnResult> edge = co_await tryEdge(prompt, key)) {
        out.result = edge;
        co_return out;
      }
    }
    std::optional<QString> endpoint = activeEndpoint();
    if ((!endpoint || endpoint->isEmpty()) && toolsWanted) {
      try {
        const LocalMcpService::Progress none;
        if (co_await mcp().prepare(none)) endpoint = activeEndpoint();
      } catch (...) {
        // The local server is optional: the hosted endpoint is tried next.
      }
      if (!endpoint || endpoint->isEmpty()) {
        const QString hosted = hostedEndpoint();
        if (!hosted.isEmpty()) endpoint = hosted;
      }
    }
    TurnAcc acc;
    const QString url = endpoint.value_or(QString());
    const AiTurnListener noProgress;
    const std::optional<QString> reply = co_await runUnderLimit(url, prompt, acc, preferModelKey, noProgress);
    if (reply) out.result = LocalTurnResult{*reply, acc.model, int(acc.promptTokens), int(acc.completionTokens), false};
  } catch (const std::exception& e) {
    qDebug().noquote() << "[LocalMcpLoop] askLocal failed:" << e.what();
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("local_mcp.askLocal"), AppErrorReport{{}, QStringLiteral("warning"), {}, {}});
    out.result.reset();
  }
  co_return out;
}

QCoro::Task<std::optional<std::pair<QStringList, QString>>> LocalToolLoop::settingsTurn(
    LocalModelCandidate candidate, ClientActionBridge& bridge, QString prompt, TurnAcc& acc,
    std::shared_ptr<McpCancelToken> cancel) {
  const McpToolDef tool = ClientActionBridge::settingsDispatcherTool();
  OrderedJson schemas = OrderedJson::array();
  schemas.push_back(toolSchema(tool));
  const QSet<QString> known{tool.name};
  OrderedJson messages = OrderedJson::array();
  messages.push_back(loopMessage("system", QString::fromUtf8(kSettingsSystem)));
  messages.push_back(loopMessage("user", prompt));
  QStringList applied;
  OrderedJson reply = co_await chat(candidate, messages, schemas, acc, cancel);
  for (int round = 0; round < 3; ++round) {
    QList<LocalToolCall> calls = structuredCalls(loopMember(reply, "tool_calls"));
    if (calls.isEmpty()) calls = extractTextToolCalls(loopTextOf(loopMember(reply, "content")), known);
    if (calls.isEmpty()) break;
    messages.push_back(reply);
    for (const LocalToolCall& call : calls) {
      if (cancel->isCancelled()) throw std::runtime_error("cancelled");
      QString content;
      if (call.name == tool.name) {
        const QString action = call.arguments.value(u"action").toString();
        if (!ClientActionBridge::settingsActions().contains(action)) {
          // The helper changes settings only.
          content = QStringLiteral("I couldn't change that setting.");
        } else {
          try {
            const QString name = call.name;
            const QJsonObject args = call.arguments;
            const McpToolResult result = co_await bridge.handle(name, args);
            if (result.isError) {
              content = QStringLiteral("I couldn't change that setting.");
            } else {
              content = result.text;
              applied.append(action);
            }
          } catch (const std::exception& e) {
            qDebug().noquote() << "[SettingsAI] settings action failed:" << e.what();
            content = QStringLiteral("I couldn't change that setting.");
          }
        }
      } else {
        content = QStringLiteral("This helper can only change app settings.");
      }
      messages.push_back(loopToolMessage(call, cutAtCodePoint(content, 2000)));
    }
    reply = co_await chat(candidate, messages, schemas, acc, cancel);
  }
  QString text = loopTextOf(loopMember(reply, "content")).trimmed();
  if (!text.isEmpty()) text = ToolJsonSanitizer::sanitize(text).text.trimmed();
  if (text.isEmpty() && !applied.isEmpty()) text = AppLocalizations::of(nullptr).text(tx::localAiSettingDone);
  if (text.isEmpty()) co_return std::nullopt;
  co_return std::pair{applied, text};
}

QCoro::Task<SettingsTurnOutcome> LocalToolLoop::askSettingsOutcome(QString prompt) {
  SettingsTurnOutcome out;
  if (prompt.trimmed().isEmpty()) co_return out;
  try {
    const Gate gate = co_await selfLimitGate();
    out.limitNote = gate.note;
    if (gate.stop) {
      if (gate.blocked) out.result = SettingsTurnResult{gate.blocked->reply, {}, true};
      co_return out;
    }
    ClientActionBridge bridge(HvActionSurface::background, ActionRoad::settingsAssistant, appActionRegistry());
    const std::optional<QString> none;
    const QList<LocalModelCandidate> candidates = co_await candidateLlms(none);
    for (const LocalModelCandidate& c : candidates) {
      TurnAcc acc;
      auto cancel = std::make_shared<McpCancelToken>();
      QObject guard;
      ClockTimer deadline = Clock::instance().startTimer(m_options.turnLimit, false, &guard, [cancel] { cancel->cancel(); });
      try {
        const auto result = co_await settingsTurn(c, bridge, prompt, acc, cancel);
        if (result && !result->second.trimmed().isEmpty()) {
          out.result = SettingsTurnResult{result->second, result->first, false};
          co_return out;
        }
      } catch (const std::exception& e) {
        qDebug().noquote() << "[SettingsAI] host turn on" << c.model << "failed, next:" << e.what();
      }
    }
  } catch (const std::exception& e) {
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("local_mcp.askSettings"), AppErrorReport{{}, QStringLiteral("warning"), {}, {}});
  }
  co_return out;
}

// ---- the base class's entry points ----

QCoro::Task<std::optional<LocalTurnResult>> LocalToolLoop::tryAskDetailed(QString prompt) {
  const AiTurnListener none;
  const LocalTurnOutcome out = co_await tryAskOutcome(prompt, none);
  m_selfLimitNotice = out.limitNote;
  m_preferredSharedAiId = out.shareId;
  co_return out.result;
}

QCoro::Task<std::optional<LocalTurnResult>> LocalToolLoop::askLocalDetailed(QString prompt, std::optional<QString> preferModelKey) {
  const std::optional<bool> noForce;
  const LocalTurnOutcome out = co_await askLocalOutcome(prompt, noForce, preferModelKey);
  m_selfLimitNotice = out.limitNote;
  m_preferredSharedAiId = out.shareId;
  co_return out.result;
}

QCoro::Task<std::optional<QString>> LocalToolLoop::tryAsk(QString prompt, AiTurnListener onProgress) {
  const LocalTurnOutcome out = co_await tryAskOutcome(prompt, onProgress);
  m_selfLimitNotice = out.limitNote;
  m_preferredSharedAiId = out.shareId;
  if (!out.result) co_return std::nullopt;
  co_return out.result->reply;
}

QCoro::Task<std::optional<SettingsTurnResult>> LocalToolLoop::askSettings(QString text) {
  const SettingsTurnOutcome out = co_await askSettingsOutcome(text);
  m_selfLimitNotice = out.limitNote;
  co_return out.result;
}
