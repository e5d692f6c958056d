/*
 * Builds the records of a customer's AI set-up, calls and listen-only seat from JSON objects. The
 * `fromJson` readers look most fields up through `customerKeys`, which offers two spellings of a
 * key to the SupportJson helpers, and they pass a fallback for each flag. Nested objects are
 * unpacked first, and their records are then filled field by field.
 */
#include "features/support_console/data/support_customer_models.h"

#include "features/support_console/data/support_console_models.h"

#include <algorithm>
#include <limits>

namespace {

// `camel` must hold at least one character, because the first one is replaced without a check.
// "hasApiKey" gives {"hasApiKey", "HasApiKey"}.
QStringList customerKeys(const char* camel) {
  const QString c = QString::fromLatin1(camel);
  QString pascal = c;
  pascal[0] = pascal[0].toUpper();
  return {c, pascal};
}

// Clamped while still 64 bits wide, so a large number stops at the limit instead of wrapping:
// 3000000000 becomes 2147483647.
int customerInt(const QJsonObject& json, const QStringList& keys) {
  return int(std::clamp<qint64>(SupportJson::i(json, keys), std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max()));
}

}  // namespace

SupportAiChainHop SupportAiChainHop::fromJson(const QJsonObject& json) {
  SupportAiChainHop h;
  h.provider = SupportJson::s(json, customerKeys("provider"));
  h.model = SupportJson::strOrNull(json, customerKeys("model"));
  h.hasApiKey = SupportJson::b(json, customerKeys("hasApiKey"), false);
  return h;
}

SupportCustomerAi SupportCustomerAi::fromJson(const QJsonObject& json) {
  // An absent object becomes an empty one, so the reads below take their fallbacks and need no
  // branch of their own.
  const QJsonObject config = SupportJson::map(json, customerKeys("config")).value_or(QJsonObject());
  const QJsonObject chain = SupportJson::map(json, customerKeys("chain")).value_or(QJsonObject());
  const QJsonObject voice = SupportJson::map(json, customerKeys("voice")).value_or(QJsonObject());
  SupportCustomerAi ai;
  const QString provider = SupportJson::s(config, customerKeys("provider"));
  ai.provider = provider.isEmpty() ? QStringLiteral("halvix") : provider;
  ai.model = SupportJson::strOrNull(config, customerKeys("model"));
  // Falls back to true, unlike the other flags here: a configuration that does not say counts as
  // managed.
  ai.managed = SupportJson::b(config, customerKeys("managed"), true);
  // The hops are a list named "chain" inside the object named "chain", next to the fallback flag.
  // Their order is kept.
  for (const QJsonObject& hop : SupportJson::list(chain, customerKeys("chain")))
    ai.chain.append(SupportAiChainHop::fromJson(hop));
  ai.disableManagedFallback = SupportJson::b(chain, customerKeys("disableManagedFallback"), false);
  // Only the number of hosts is kept, not their contents.
  ai.hostCount = int(SupportJson::list(json, customerKeys("hosts")).size());
  ai.mcpUrlConfigured = SupportJson::b(json, customerKeys("mcpUrlConfigured"), false);
  ai.sttProvider = SupportJson::strOrNull(voice, customerKeys("sttProvider"));
  ai.ttsProvider = SupportJson::strOrNull(voice, customerKeys("ttsProvider"));
  return ai;
}

namespace support_console {

SupportCall SupportCall::fromJson(const QJsonObject& json) {
  SupportCall c;
  c.id = SupportJson::s(json, {QStringLiteral("callId"), QStringLiteral("CallId"), QStringLiteral("id"), QStringLiteral("Id")});
  c.direction = SupportJson::strOrNull(json, customerKeys("direction"));
  c.callee = SupportJson::strOrNull(json, customerKeys("callee"));
  c.wasAnswered = SupportJson::b(json, customerKeys("wasAnswered"), false);
  c.seconds = customerInt(json, customerKeys("seconds"));
  c.summary = SupportJson::strOrNull(json, customerKeys("summary"));
  c.isLive = SupportJson::b(json, customerKeys("isLive"), false);
  c.transcriptAvailability = SupportJson::strOrNull(json, customerKeys("transcriptAvailability"));
  return c;
}

QList<SupportCall> SupportCall::listFrom(const QList<QJsonObject>& items) {
  QList<SupportCall> out;
  for (const QJsonObject& item : items) {
    SupportCall c = fromJson(item);
    // A call without an id is dropped, so the result can be shorter than `items`. Order and
    // repeated ids stay as they came.
    if (!c.id.isEmpty()) out.append(std::move(c));
  }
  return out;
}

}  // namespace support_console

SupportSupervisorSession SupportSupervisorSession::fromJson(const QJsonObject& json) {
  SupportSupervisorSession s;
  s.room = SupportJson::s(json, customerKeys("room"));
  s.role = SupportJson::s(json, customerKeys("role"));
  // Both flags fall back to false, so an answer that omits them claims neither publishing nor
  // disclosure.
  s.canPublish = SupportJson::b(json, customerKeys("canPublish"), false);
  s.callerNumberDisclosed = SupportJson::b(json, customerKeys("callerNumberDisclosed"), false);
  return s;
}
