/*
 * Works out for a chat turn whether this computer or the cloud answers, starting from one cached
 * provider configuration. config() fills the cache in the account's session state, prefersLocal()
 * compares the host the configuration is bound to with this computer, and resolveRoute() adds mesh
 * nodes and model for the resolver. The account can change during an await, so session state is
 * reached again through instance() behind a SessionGuard instead of being held by reference. The
 * last open room is separate: it lives in the preferences under a key per user.
 */
#include "core/services/ai_platform/ai_chat_routing.h"

#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_host_availability.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/services/storage/preferences.h"

#include <exception>
#include <utility>

AiChatRoutingState::AiChatRoutingState(AccountSession::Key)
    : hostDeviceId([] { return AiHostAvailability::current().currentDeviceId(); }),
      meshDispatcher(AiHostAvailability::current().meshPeerFactory()) {}

AiChatRoutingState& AiChatRoutingState::instance() { return AccountSession::current().get<AiChatRoutingState>(); }

QCoro::Task<std::optional<AiProviderConfig>> AiChatRouting::config() {
  if (const auto& cached = AiChatRoutingState::instance().config) {
    std::optional<AiProviderConfig> copy = cached;
    co_return copy;
  }
  // Taken before the await, so it stands for the account that asked and not for one that signed in
  // meanwhile.
  const SessionGuard session;
  try {
    const AiProviderConfig fetched = co_await AiProviderApi::getConfig();
    // An answer for an account that is gone is not this account's to keep.
    if (!session) co_return std::nullopt;
    AiChatRoutingState::instance().config = fetched;
    co_return fetched;
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_chat_routing.config"));
  }
  if (!session) co_return std::nullopt;
  // Read again after the failure: an overlapping call may have filled the cache while this one
  // waited.
  std::optional<AiProviderConfig> cached = AiChatRoutingState::instance().config;
  co_return cached;
}

void AiChatRouting::forgetConfig() { AiChatRoutingState::instance().config.reset(); }

// Wider than prefersLocal(), which turns "hub" down. The comparison is exact, so "Local" does not
// match.
bool AiChatRouting::isLocalProvider(const QString& provider) { return provider == u"local" || provider == u"hub"; }

bool AiChatRouting::prefersLocal(const std::optional<AiProviderConfig>& config,
                                 const std::function<QString()>& hostDeviceId) {
  if (!config || config->provider != u"local") return false;
  const QString boundTo = config->hostDeviceId.trimmed();
  if (boundTo.isEmpty()) return true;
  try {
    // With boundTo "pc-1", an id of " pc-1 " matches after trimming, while "pc-2", an empty id or
    // an unset function gives false.
    const QString here = hostDeviceId ? hostDeviceId().trimmed() : QString();
    return !here.isEmpty() && here == boundTo;
  } catch (...) {
    // No readable id of this computer: the turn goes to the cloud.
    return false;
  }
}

QCoro::Task<bool> AiChatRouting::prefersLocal() {
  const std::optional<AiProviderConfig> cfg = co_await config();
  const SessionGuard session;
  if (!session) co_return false;
  co_return prefersLocal(cfg, AiChatRoutingState::instance().hostDeviceId);
}

QCoro::Task<AiRoutePlan> AiChatRouting::resolveRoute() {
  const std::optional<AiProviderConfig> cfg = co_await config();
  // Goes through config() a second time: answered from the cache when the fetch above succeeded, a
  // new fetch when it failed.
  const bool local = co_await prefersLocal();
  AiRouteContext context;
  context.prefersLocal = local;
  if (SessionGuard()) context.nodes = AiChatRoutingState::instance().meshDirectory.availableNodes();
  if (cfg && !cfg->model.isEmpty()) context.model = cfg->model;
  co_return AiRouteResolver::resolve(context);
}

QCoro::Task<QString> AiChatRouting::tryDirectMeshChat(QList<MeshChatMessage> messages) {
  if (messages.isEmpty()) co_return QString();
  const std::optional<AiProviderConfig> cfg = co_await config();
  if (!cfg || cfg->provider != u"local") co_return QString();
  const AiRoutePlan plan = co_await resolveRoute();
  // An empty reply tells the caller to take the normal route; a plan without a peer ends here,
  // before the dispatcher is asked.
  if (!plan.firstPeer()) co_return QString();
  const SessionGuard session;
  if (!session) co_return QString();
  co_return AiChatRoutingState::instance().meshDispatcher.tryDirect(messages, plan);
}

QCoro::Task<std::optional<QString>> AiChatRouting::tryDirectMeshChat(QString question) {
  QList<MeshChatMessage> messages;
  // A blank question leaves the list empty, which the list form answers with an empty reply, so
  // the caller gets none. Otherwise the text goes out untrimmed.
  if (!question.trimmed().isEmpty()) messages.append(MeshChatMessage{QStringLiteral("user"), question});
  const QString reply = co_await tryDirectMeshChat(std::move(messages));
  if (reply.isEmpty()) co_return std::nullopt;
  co_return reply;
}

QString AiActiveChatStore::keyFor(const QString& userId) {
  // Saving, reading and clearing all build the key here, so " 42 " and "42" share one room.
  return QStringLiteral("ai_active_chat_room_") + userId.trimmed();
}

QCoro::Task<> AiActiveChatStore::save(QString userId, QString roomId) {
  const QString room = roomId.trimmed();
  if (room.isEmpty()) {
    co_await clear(std::move(userId));
    co_return;
  }
  try {
    (void)Preferences::instance().setString(keyFor(userId), room);
  } catch (...) {
    // Remembering the room is a convenience; the chat goes on without it.
  }
}

QCoro::Task<QString> AiActiveChatStore::read(QString userId) {
  try {
    co_return Preferences::instance().getString(keyFor(userId)).value_or(QString()).trimmed();
  } catch (...) {
    // An unreadable store opens no room: the screen starts a new chat.
  }
  co_return QString();
}

QCoro::Task<> AiActiveChatStore::clear(QString userId) {
  try {
    (void)Preferences::instance().remove(keyFor(userId));
  } catch (...) {
    // At worst the old room opens again next time; nothing else rests on it.
  }
  co_return;
}
