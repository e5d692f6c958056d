#pragma once

// Which way an AI chat turn goes: this computer's own engine or the cloud,
// and whether a peer device answers it directly (none does yet). Decided
// from the account's AI provider configuration, fetched once per account
// and kept until the provider is changed.

#include "core/app_root/account_session.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "core/services/routing/ai_route_resolver.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Belongs to the account session: the next account starts with nothing
// cached, so it never routes by the previous account's settings.
class AiChatRoutingState {
public:
  explicit AiChatRoutingState(AccountSession::Key);
  static AiChatRoutingState& instance();

  std::optional<AiProviderConfig> config;
  // This computer's AI host id; may throw, which counts as no id.
  std::function<QString()> hostDeviceId;
  InMemoryMeshNodeDirectory meshDirectory;
  MeshChatDispatcher meshDispatcher;
};

class AiChatRouting {
public:
  // The cached configuration, else fetched and cached; on a failed fetch
  // what is cached (none), and the next call fetches again.
  static QCoro::Task<std::optional<AiProviderConfig>> config();
  // The provider was changed: the next turn fetches the configuration.
  static void forgetConfig();

  static bool isLocalProvider(const QString& provider);
  // Only the provider "local", on any of the user's computers or on this one.
  static QCoro::Task<bool> prefersLocal();
  static bool prefersLocal(const std::optional<AiProviderConfig>& config, const std::function<QString()>& hostDeviceId);
  static QCoro::Task<AiRoutePlan> resolveRoute();
  // A peer's answer to the conversation, or empty: none answers yet.
  static QCoro::Task<QString> tryDirectMeshChat(QList<MeshChatMessage> messages);
  // The one-question form of the home screen's box.
  static QCoro::Task<std::optional<QString>> tryDirectMeshChat(QString question);
};

// Which AI chat room each user had open last, on this computer.
class AiActiveChatStore {
public:
  static QString keyFor(const QString& userId);
  // A blank room id forgets the user's room. Never fails.
  static QCoro::Task<> save(QString userId, QString roomId);
  // Empty when none is kept or the store cannot be read.
  static QCoro::Task<QString> read(QString userId);
  static QCoro::Task<> clear(QString userId);
};
