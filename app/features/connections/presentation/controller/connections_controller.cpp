/*
 * Keeps the connection lists, the user search, the visibility switch, account suggestions and
 * camera shares, and emits changed() so that a page can redraw from the getters. load() shows the
 * cached lists, replaces them with the network's, rewrites the cache and recomputes the
 * suggestions. Requests, accepts and removals go through runAction(), which reloads afterwards.
 * Camera sharing takes two calls: prepareCameraShare() builds a draft and saveCameraShare() sends
 * it back whole. The controller may be destroyed during an await, so the coroutines hold a
 * QPointer to it and return early once that is null.
 */
#include "features/connections/presentation/controller/connections_controller.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/cameras/cameras_service.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/settings_service.h"
#include "features/connections/data/camera_shares_api.h"
#include "l10n/keys/comm.h"

#include <QJsonArray>
#include <QPointer>

#include <memory>

namespace {

const AppLocalizations& connTexts() { return AppLocalizationScope::instance().current(); }

// An absent value becomes an explicit JSON null, so the key is still written.
QJsonValue optionalJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

// The shape written here is read back by ConnectionListItem::fromJson in listFromCache(), so a key
// changed here must still be one that fromJson understands. An empty user id is stored as null.
QJsonObject connectionToMap(const ConnectionListItem& item) {
  const ConnectionUser& u = item.user;
  const QJsonObject user{{"userId", u.userId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(u.userId)},
                         {"email", optionalJson(u.email)},
                         {"firstName", optionalJson(u.firstName)},
                         {"lastName", optionalJson(u.lastName)},
                         {"pictureUrl", optionalJson(u.pictureUrl)}};
  return {{"connectionId", item.connectionId}, {"status", item.status}, {"user", user}};
}

QJsonArray connectionsToArray(const QList<ConnectionListItem>& items) {
  QJsonArray out;
  for (const ConnectionListItem& i : items) out.append(connectionToMap(i));
  return out;
}

// Rethrows the stored exception to find its type. An ApiException gives its own message, other
// standard exceptions their what() text, and anything else a fixed phrase, so the caller has some
// reason to show.
QString errorText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// A failed read is reported and then looks the same as a session without an id: an empty string.
// Callers therefore need just one test, and no exception from here reaches them.
QCoro::Task<QString> signedInUserId() {
  try {
    const AuthSession session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connections.user_id"));
    co_return QString();
  }
}

}  // namespace

// With keptIds [d9, d9] and selection [(c1, true), (c2, false), (d9, true)] the result is [d9,
// c1]: the repeated d9 is dropped in both loops and the unticked c2 is left out.
QStringList CameraShareDraft::deviceIds() const {
  QStringList out;
  for (const QString& id : keptIds)
    if (!out.contains(id)) out.append(id);
  for (const auto& [id, ticked] : selection)
    if (ticked && !out.contains(id)) out.append(id);
  return out;
}

ConnectionsController::ConnectionsController(QObject* parent) : QObject(parent) {}

// Anything but an array gives an empty list, and elements that are not objects are skipped, so one
// bad entry does not cost the others.
QList<ConnectionListItem> ConnectionsController::listFromCache(const QJsonValue& value) {
  QList<ConnectionListItem> out;
  if (!value.isArray()) return out;
  for (const QJsonValue& e : value.toArray()) {
    if (!e.isObject()) continue;
    try {
      out.append(ConnectionListItem::fromJson(e.toObject()));
    } catch (const std::invalid_argument&) {
      continue;  // an entry of the wrong kind is left out of the restored list
    }
  }
  return out;
}

// Besides a real bool, this takes the usual words in any letter case: "Yes" gives true and "0"
// gives false. A JSON number such as 1 gives none, as does a word with spaces around it.
std::optional<bool> ConnectionsController::boolFromCache(const QJsonValue& value) {
  if (value.isBool()) return value.toBool();
  if (!value.isString()) return std::nullopt;
  const QString t = value.toString().toLower();
  if (t == u"true" || t == u"1" || t == u"yes" || t == u"on") return true;
  if (t == u"false" || t == u"0" || t == u"no" || t == u"off") return false;
  return std::nullopt;
}

// The keys must match the ones restoreFromCache() reads.
QJsonObject ConnectionsController::toCache(const QList<ConnectionListItem>& connected,
                                           const QList<ConnectionListItem>& outgoing,
                                           const QList<ConnectionListItem>& incoming, bool allowSearch) {
  return {{"connected", connectionsToArray(connected)},
          {"outgoing", connectionsToArray(outgoing)},
          {"incoming", connectionsToArray(incoming)},
          {"allowSearch", allowSearch}};
}

void ConnectionsController::setQuery(const QString& query) {
  m_query = query;
  // Clears only when there are results to close. After a search that found nothing m_results is
  // already empty, so m_searched stays true.
  if (query.trimmed().isEmpty() && !m_results.isEmpty()) {
    m_results.clear();
    m_searched = false;
  }
  Q_EMIT changed();
}

// Fills the page while the network answers are still on their way. A cached list replaces the
// current one only when it has entries, so an empty or damaged list in the cache can't blank what
// is already shown. The switch likewise changes only when the entry holds a readable value.
QCoro::Task<> ConnectionsController::restoreFromCache(QString userId, quint64 generation) {
  QPointer<ConnectionsController> self(this);
  std::optional<QJsonObject> entry;
  try {
    const QString key = cacheKey(userId);
    entry = co_await AppDataCache::instance().readJson(key);
  } catch (const AppDataCacheFormatError&) {
    co_return;  // an unreadable entry is as good as none; the next load rewrites it
  }
  // The entry may arrive after a newer load has started; the generation test then stops it from
  // overwriting that load's lists.
  if (!self || !entry || generation != m_generation) co_return;
  const QList<ConnectionListItem> connected = listFromCache(entry->value(QLatin1String("connected")));
  const QList<ConnectionListItem> outgoing = listFromCache(entry->value(QLatin1String("outgoing")));
  const QList<ConnectionListItem> incoming = listFromCache(entry->value(QLatin1String("incoming")));
  if (!connected.isEmpty()) m_connected = connected;
  if (!outgoing.isEmpty()) m_outgoing = outgoing;
  if (!incoming.isEmpty()) m_incoming = incoming;
  if (auto allow = boolFromCache(entry->value(QLatin1String("allowSearch")))) m_allowSearch = *allow;
  Q_EMIT changed();
}

QCoro::Task<> ConnectionsController::load() {
  QPointer<ConnectionsController> self(this);
  const SessionGuard account;
  // The number identifies this load. Every later call raises m_generation, so an older load sees a
  // mismatch and leaves the lists, the error and the loading flag alone.
  const quint64 generation = ++m_generation;
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  bool failed = false;
  try {
    const QString userId = co_await signedInUserId();
    if (!self || !account) co_return;
    // Awaited before the requests start, so the cached lists can't land on top of fresh ones from
    // the same load. Without a user id there is no cache key, and the step is skipped.
    if (!userId.isEmpty()) co_await restoreFromCache(userId, generation);
    if (!self || !account) co_return;

    // The answers are collected here and copied to the members together, so the page does not show
    // a mix of new and old lists.
    struct Answers {
      QList<ConnectionListItem> connected, outgoing, incoming;
      std::optional<bool> allowSearch;
      bool failed = false;
    };
    // Shared ownership keeps the struct alive for as long as a fetch holds it, even if load() has
    // already returned after the time limit.
    auto answers = std::make_shared<Answers>();
    // The lambda captures nothing and takes its arguments by value: they live in the coroutine's
    // own frame, while captures would live in the lambda object. Failures are caught here and only
    // set a flag, so one failed list does not stop the other reads.
    auto fetch = [](std::shared_ptr<Answers> into, QString kind) -> QCoro::Task<> {
      try {
        QList<ConnectionListItem> list = co_await ConnectionsApi::list(kind);
        if (kind == u"connected") into->connected = std::move(list);
        else if (kind == u"outgoing") into->outgoing = std::move(list);
        else into->incoming = std::move(list);
      } catch (...) {
        AppErrors::reportCaught(QStringLiteral("connections.list"));
        into->failed = true;
      }
    };
    auto readSwitch = [](std::shared_ptr<Answers> into, QString user) -> QCoro::Task<> {
      try {
        into->allowSearch = co_await SettingsService::getAllowSearch(user);
      } catch (...) {
        AppErrors::reportCaught(QStringLiteral("connections.allow_search"));
        into->failed = true;
      }
    };
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(fetch(answers, QStringLiteral("connected")));
    tasks.push_back(fetch(answers, QStringLiteral("outgoing")));
    tasks.push_back(fetch(answers, QStringLiteral("incoming")));
    // The switch belongs to a user, so without an id only the three lists are read.
    if (!userId.isEmpty()) tasks.push_back(readSwitch(answers, userId));
    const bool inTime = co_await waitAllWithin(std::move(tasks), loadLimit);
    if (!self || !account) co_return;
    // One failure or a timeout rejects the whole set. If connected and incoming arrive but
    // outgoing fails, none of them is applied and the cached lists stay beside the error text.
    if (!inTime || answers->failed) throw std::runtime_error("connections load failed");
    if (generation == m_generation) {
      m_connected = answers->connected;
      m_outgoing = answers->outgoing;
      m_incoming = answers->incoming;
      if (!userId.isEmpty()) m_userId = userId;
      // Has a value only when the switch was read; otherwise the cached or default one stays.
      if (answers->allowSearch) m_allowSearch = *answers->allowSearch;
      Q_EMIT changed();
      ConnectionNotificationService::syncIncomingCount(static_cast<int>(m_incoming.size()));
      if (!userId.isEmpty()) {
        const QJsonObject entry = toCache(m_connected, m_outgoing, m_incoming, m_allowSearch);
        // The write runs on its own, so the page need not wait for it. Key and value are passed as
        // parameters rather than captured, because the temporary lambda is gone before the
        // coroutine finishes.
        fireAndForget([](QString key, QJsonObject value) -> QCoro::Task<> {
          (void)co_await AppDataCache::instance().writeJson(key, value);
        }(cacheKey(userId), entry), QStringLiteral("connections.cache_write"));
      }
      // Must follow the assignment of the lists, since it leaves out accounts already found in
      // them. It catches its own failures, so a problem with the suggestions does not turn this
      // load into a failed one.
      co_await refreshOtherAccountSuggestions();
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connections.load"));
    failed = true;
  }
  if (!self) co_return;
  // An older load that ends late changes nothing: the newest one owns the page.
  if (generation != m_generation) co_return;
  if (failed) m_error = connTexts().text(tx::commConnLoadError);
  m_loading = false;
  Q_EMIT changed();
}

// Suggests the saved accounts that are not the active one, have an email, appear in none of the
// three lists and were not dismissed. Emails are trimmed and lowercased on both sides, so case and
// outer spaces make no difference.
QCoro::Task<> ConnectionsController::refreshOtherAccountSuggestions() {
  QPointer<ConnectionsController> self(this);
  try {
    const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
    const std::optional<QString> active = co_await AccountStore::getActiveUserId();
    // Checked before the first use of a member, as either await above may outlast the controller.
    if (!self) co_return;
    QSet<QString> known;
    for (const QList<ConnectionListItem>* list : {&m_connected, &m_outgoing, &m_incoming})
      for (const ConnectionListItem& i : *list) {
        const QString e = i.user.email.value_or(QString()).trimmed().toLower();
        if (!e.isEmpty()) known.insert(e);
      }
    QList<SavedAccount> kept;
    for (const SavedAccount& a : accounts) {
      const QString e = a.email.trimmed().toLower();
      if ((active && a.userId == *active) || e.isEmpty() || known.contains(e) || m_dismissedEmails.contains(e)) continue;
      kept.append(a);
    }
    m_otherAccounts = kept;
    Q_EMIT changed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connections.suggestions"));
  }
}

// A blank query or a search already under way makes this a no-op; the second search is dropped,
// not queued. When the request fails the earlier results stay and a message is sent.
QCoro::Task<> ConnectionsController::doSearch() {
  const QString q = m_query.trimmed();
  if (q.isEmpty() || m_searching) co_return;
  QPointer<ConnectionsController> self(this);
  const SessionGuard account;
  m_searching = true;
  m_searched = true;
  Q_EMIT changed();
  try {
    const QList<ConnectionSearchResult> results = co_await ConnectionsApi::search(q);
    if (!self || !account) co_return;
    m_results = results;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connections.search"));
    if (!self) co_return;
    Q_EMIT message(connTexts().text(tx::commConnSearchFailed));
  }
  m_searching = false;
  Q_EMIT changed();
}

QCoro::Task<> ConnectionsController::toggleAllowSearch(bool value) {
  // m_userId is set by a load that succeeded with a known user, so the switch can't be saved
  // before that.
  if (m_savingAllowSearch || !m_userId || m_userId->isEmpty()) co_return;
  QPointer<ConnectionsController> self(this);
  const SessionGuard account;
  // The switch moves at once and is put back if the save fails. The way back is simply !value, so
  // callers should pass the opposite of the current state.
  m_allowSearch = value;
  m_savingAllowSearch = true;
  Q_EMIT changed();
  try {
    // A local copy lives in the coroutine frame and stays valid across the await, whatever happens
    // to the member.
    const QString user = *m_userId;
    (void)co_await SettingsService::setAllowSearch(user, value);
    if (!self) co_return;
    Q_EMIT message(connTexts().text(tx::commConnVisibilityUpdated));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connections.allow_search_save"));
    if (!self) co_return;
    Q_EMIT message(connTexts().text(tx::commConnVisibilityUpdateFailed));
    m_allowSearch = !value;
  }
  m_savingAllowSearch = false;
  Q_EMIT changed();
}

// Shared path of the connection actions. While m_busy is set a further action is dropped without a
// message. On success it sends successText, reloads the lists and, if a query is present, repeats
// the search so that its results reflect the change; m_busy stays set until all that is done.
QCoro::Task<> ConnectionsController::runAction(std::function<QCoro::Task<>()> action, QString failText,
                                               QString successText) {
  if (m_busy) co_return;
  QPointer<ConnectionsController> self(this);
  const SessionGuard account;
  m_busy = true;
  Q_EMIT changed();
  try {
    co_await action();
    if (!self || !account) co_return;
    Q_EMIT message(successText);
    // load() and doSearch() deal with their own request failures, so a reload that fails after a
    // successful action does not also send failText.
    co_await load();
    if (!self) co_return;
    if (!m_query.trimmed().isEmpty()) co_await doSearch();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connections.action"));
    if (!self) co_return;
    Q_EMIT message(failText);
  }
  if (!self) co_return;
  m_busy = false;
  Q_EMIT changed();
}

QCoro::Task<> ConnectionsController::sendRequest(QString email) {
  if (email.trimmed().isEmpty()) co_return;
  // The email is captured by value and the function object is moved or copied into runAction()'s
  // frame, so it outlives the request.
  std::function<QCoro::Task<>()> action = [email]() { return ConnectionsApi::request(email); };
  const QString fail = connTexts().text(tx::commConnRequestSendFailed);
  const QString done = connTexts().text(tx::commConnRequestSent);
  co_await runAction(action, fail, done);
}

// An empty id returns before runAction(), so no busy state or message appears. The lists are not
// edited here; the reload in runAction() brings in the new state.
QCoro::Task<> ConnectionsController::acceptConnection(QString connectionId) {
  if (connectionId.isEmpty()) co_return;
  std::function<QCoro::Task<>()> action = [connectionId]() { return ConnectionsApi::accept(connectionId); };
  const QString fail = connTexts().text(tx::commConnRequestAcceptFailed);
  const QString done = connTexts().text(tx::commConnRequestAccepted);
  co_await runAction(action, fail, done);
}

QCoro::Task<> ConnectionsController::removeConnection(QString connectionId) {
  if (connectionId.isEmpty()) co_return;
  std::function<QCoro::Task<>()> action = [connectionId]() { return ConnectionsApi::remove(connectionId); };
  const QString fail = connTexts().text(tx::commConnConnectionRemoveFailed);
  const QString done = connTexts().text(tx::commConnConnectionRemoved);
  co_await runAction(action, fail, done);
}

QCoro::Task<> ConnectionsController::connectToOtherAccount(SavedAccount account) {
  const QString email = account.email.trimmed();
  if (email.isEmpty()) co_return;
  QPointer<ConnectionsController> self(this);
  // The suggestion disappears at once, before the request is answered.
  m_otherAccounts.removeIf([&](const SavedAccount& a) { return a.userId == account.userId; });
  Q_EMIT changed();
  co_await sendRequest(email);
  if (!self) co_return;
  // After a failed request runAction() does not reload, so this load is what recomputes the
  // suggestions and can bring the account back.
  co_await load();
}

void ConnectionsController::dismissSuggestion(const SavedAccount& account) {
  // Stored in the same trimmed, lowercase form that refreshOtherAccountSuggestions() compares
  // with, so later loads keep leaving it out. The set lives in memory and lasts as long as this
  // controller.
  m_dismissedEmails.insert(account.email.trimmed().toLower());
  m_otherAccounts.removeIf([&](const SavedAccount& a) { return a.userId == account.userId; });
  Q_EMIT changed();
}

void ConnectionsController::requestsViewed() { ConnectionNotificationService::markRequestsViewed(); }

QCoro::Task<> ConnectionsController::loadAIConnections() {
  QPointer<ConnectionsController> self(this);
  const SessionGuard account;
  m_aiLoading = true;
  Q_EMIT changed();
  try {
    const QString userId = co_await signedInUserId();
    if (!self) co_return;
    if (!userId.isEmpty()) {
      // Both reads finish before either member is assigned. If one of them throws, the earlier
      // recipients and cameras both stay.
      const AIConfigStorage::UsersByCamera users = co_await AIConfigStorage::loadNotificationUsers();
      const QList<CameraItem> cameras = co_await CamerasService::list(userId);
      if (!self || !account) co_return;
      m_notificationUsers = users;
      m_cameras = cameras;
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connections.ai_load"));
  }
  if (!self) co_return;
  m_aiLoading = false;
  Q_EMIT changed();
}

QCoro::Task<std::optional<CameraShareDraft>> ConnectionsController::prepareCameraShare(ConnectionUser user) {
  QPointer<ConnectionsController> self(this);
  const SessionGuard account;
  // Refreshes m_cameras first, since the draft is built from it. A failure in there is only
  // reported, so the cameras may come from an earlier load.
  co_await loadAIConnections();
  if (!self || !account) co_return std::nullopt;
  if (m_cameras.isEmpty()) {
    Q_EMIT message(connTexts().text(tx::commConnNoCamerasToShare));
    co_return std::nullopt;
  }
  CameraShareDraft draft;
  draft.user = user;
  QSet<QString> cameraIds;
  // Each camera starts unticked; the set gives a quick test of whether a shared device is one of
  // them.
  for (const CameraItem& c : m_cameras) {
    draft.selection.append({c.id, false});
    cameraIds.insert(c.id);
  }
  try {
    const QJsonArray shares = co_await CameraSharesApi::myShares();
    if (!self || !account) co_return std::nullopt;
    // Ids go through QVariant, so a JSON number 42 and the string "42" compare as equal.
    for (const QJsonValue& s : shares) {
      if (!s.isObject() || s.toObject().value(QLatin1String("sharedUserId")).toVariant().toString() != user.userId)
        continue;
      // Splits the person's devices. With cameras c1 and c2 and shared devices [c2, d9], c2 is
      // ticked, c1 stays unticked and d9 goes to keptIds; saving without a change then sends [d9,
      // c2].
      for (const QJsonValue& d : s.toObject().value(QLatin1String("deviceIds")).toArray()) {
        const QString id = d.toVariant().toString();
        if (cameraIds.contains(id)) {
          for (auto& entry : draft.selection)
            if (entry.first == id) entry.second = true;
        } else {
          draft.keptIds.append(id);
        }
      }
      // The list holds one entry per person, so the first match is enough.
      break;
    }
  } catch (...) {
    // Without the person's current shares a save would drop their other devices.
    const QString reason = errorText(std::current_exception());
    AppErrors::reportCaught(QStringLiteral("connections.my_shares"));
    if (self) Q_EMIT message(connTexts().text(tx::commConnCameraShareFailed, reason));
    co_return std::nullopt;
  }
  co_return draft;
}

QCoro::Task<> ConnectionsController::saveCameraShare(CameraShareDraft draft) {
  QPointer<ConnectionsController> self(this);
  const SessionGuard account;
  // Kept ids count too: with keptIds [d9] and no tick the list is [d9], which is sent as an
  // update. Only a list that is empty altogether revokes all access and picks that message.
  const QStringList ids = draft.deviceIds();
  const QString name = draft.user.displayName();
  m_busy = true;
  Q_EMIT changed();
  try {
    co_await CameraSharesApi::setShare(draft.user.userId, ids);
    if (!self || !account) co_return;
    Q_EMIT message(ids.isEmpty() ? connTexts().text(tx::commConnAllAccessRevoked, name) : connTexts().text(tx::commConnCameraAccessUpdated, name));
    // Handles its own failures, so a refresh that goes wrong is not shown as a failed share.
    co_await loadAIConnections();
  } catch (...) {
    const QString reason = errorText(std::current_exception());
    AppErrors::reportCaught(QStringLiteral("connections.camera_share"));
    if (self) Q_EMIT message(connTexts().text(tx::commConnCameraShareFailed, reason));
  }
  if (!self) co_return;
  m_busy = false;
  Q_EMIT changed();
}
