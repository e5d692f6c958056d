/*
 * Serves the LAN credential from memory, then from secure storage, and renews both from the
 * backend. get and refreshFromCloud share m_held, which is tagged with its user id so that one
 * account's key is not given out for another. Both take a SessionGuard before their first wait and
 * test it again before they touch m_held, since the account can change during a wait.
 */
#include "core/services/lan/lan_credentials.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/secure_store.h"
#include "core/shared/utils/json_read.h"

#include <QDebug>
#include <QJsonObject>

namespace {

// Failure and signed out both give an empty id. The id is trimmed as in refreshFromCloud, so both
// build the same storage keys.
QCoro::Task<QString> lanSignedInUserId() {
  try {
    const std::optional<QString> id = co_await AuthStorage::getUserId();
    co_return id.value_or(QString()).trimmed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("lan_credentials.session_user"));
    co_return QString();
  }
}

}  // namespace

LanCredentials& LanCredentials::instance() { return AccountSession::current().get<LanCredentials>(); }

LanCredentials::LanCredentials(AccountSession::Key) {}

QCoro::Task<std::optional<LanCredential>> LanCredentials::get() {
  const SessionGuard account;
  const QString userId = co_await lanSignedInUserId();
  if (userId.isEmpty() || !account) co_return std::nullopt;
  if (m_held && m_held->userId == userId) co_return LanCredential(m_held->credential);

  try {
    SecureStore& store = SecureStore::instance();
    const std::optional<QString> id = co_await store.read(lanPskIdKey(userId));
    const std::optional<QString> psk = co_await store.read(lanPskKey(userId));
    // An answer for an account that is no longer active is nobody's to keep.
    if (!account) co_return std::nullopt;
    // Both parts must be there; half a credential is treated as none, and m_held is left as it
    // was.
    if (id && psk && !id->isEmpty() && !psk->isEmpty()) m_held = Held{userId, LanCredential{*id, *psk}};
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("lan_credentials.read"));
    qDebug() << "[LAN] credential could not be read";
  }
  // Tested again because a failed read also arrives here, and the account may have changed while
  // it was pending.
  if (!account) co_return std::nullopt;
  if (m_held && m_held->userId == userId) co_return LanCredential(m_held->credential);
  co_return std::nullopt;
}

QCoro::Task<> LanCredentials::refreshFromCloud() {
  try {
    const SessionGuard account;
    // Token and user id come from one read, so the key is filed under the user whose token fetched
    // it.
    const AuthSession session = co_await AuthStorage::read();
    const QString token = session.token.value_or(QString());
    const QString userId = session.userId.value_or(QString()).trimmed();
    if (token.isEmpty() || userId.isEmpty()) co_return;

    HttpOutgoing outgoing;
    outgoing.url = ApiClient::buildUrl(QStringLiteral("/account/lan-key"), {});
    outgoing.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Accept", "application/json"}};
    outgoing.timeout = fetchTimeout;
    const auto client = CertPinning::createPinnedClient();
    const HttpAnswer answer = co_await client->send(std::move(outgoing));
    if (answer.status != 200) co_return;

    const QJsonObject body = JsonRead::parseObject(answer.body);
    const QString id = JsonRead::optString(body, u"pskId").value_or(QString());
    const QString psk = JsonRead::optString(body, u"psk").value_or(QString());
    // No wait lies between this account check and the assignment to m_held, so the account cannot
    // change in between.
    if (id.isEmpty() || psk.isEmpty() || !account) co_return;

    // Memory comes first: the new credential is usable even if a write to the store fails. The
    // storage keys are built from the local userId, not from whoever is signed in when the writes
    // run.
    m_held = Held{userId, LanCredential{id, psk}};
    SecureStore& store = SecureStore::instance();
    co_await store.write(lanPskIdKey(userId), id);
    co_await store.write(lanPskKey(userId), psk);
  } catch (...) {
    // Silent by design: the credential held before stays.
    qDebug() << "[LAN] credential refresh failed";
  }
}
