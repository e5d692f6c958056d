#include "features/messages/presentation/controller/messages_home_controller.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_texts.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/lan/lan_messaging.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/services/ai_platform/moderation_api.h"
#include "core/services/ai_platform/persona_api.h"
#include "core/services/connections/connections_api.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/data/chat_outbox.h"
#include "core/shared/services/chat_view_service.h"
#include "features/messages/data/conversation_sort.h"
#include "features/messages/data/direct_messages_api.h"
#include "features/messages/data/disappearing_messages.h"
#include "core/shared/models/dm_roster_stability.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/services/inbox_unread_total.h"
#include "features/messages/services/starred_mirror.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"
#include "features/messages/presentation/controller/dm_live_events.h"
#include "features/messages/presentation/controller/messages_home_handoffs.h"
#include "features/messages/services/peer_call_logs.h"
#include "l10n/keys/msg.h"

#include "core/observability/app_errors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMetaType>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace {

const QString pinsPrefix = QStringLiteral("messages_pinned_conversations_");

QString firstOf(const QJsonObject& o, const char* camel, const char* pascal) {
  const QJsonValue v = o.contains(QLatin1String(camel)) ? o.value(QLatin1String(camel)) : o.value(QLatin1String(pascal));
  return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
}

QVariantMap connectionMap(const ConnectionListItem& item) {
  const ConnectionUser& u = item.user;
  return {{"userId", u.userId},
          {"firstName", u.firstName.value_or(QString())},
          {"lastName", u.lastName.value_or(QString())},
          {"email", u.email.value_or(QString())},
          {"pictureUrl", u.pictureUrl.value_or(QString())},
          {"status", item.status}};
}

// A date-time for the database; anything else is no time.
QVariantMap storable(QVariantMap entry) {
  const auto at = normalizeConversationTimestamp(entry.value(QStringLiteral("lastAt")));
  entry.insert(QStringLiteral("lastAt"), at ? QVariant(*at) : QVariant());
  entry.insert(QStringLiteral("userId"), DmRow::text(entry.value(QStringLiteral("userId"))));
  return entry;
}

const QStringList& rosterEvents() {
  static const QStringList names = {"GroupCreated", "GroupUpdated", "GroupDeleted", "GroupMemberAdded",
                                    "GroupMemberRemoved"};
  return names;
}

const AppLocalizations& homeTexts() { return AppLocalizationScope::instance().current(); }

}  // namespace

MessagesHomeController::MessagesHomeController(QVariantMap routeArguments, QObject* parent)
    : QObject(parent), m_routeArguments(std::move(routeArguments)) {
  // Entry changes are told at most once a frame.
  m_tellTimer.setSingleShot(true);
  m_tellTimer.setInterval(16);
  connect(&m_tellTimer, &QTimer::timeout, this, &MessagesHomeController::tellTouched);
  // The account this screen belongs to ends: nothing of its inbox stays.
  if (AccountSession* session = m_session.get())
    connect(session, &QObject::destroyed, this, [this] { forget(); });
  connect(&AccountSession::events(), &AccountSessionEvents::began, this, [this](AccountSession* session) {
    if (session != m_session.get()) forget();
  });
}

MessagesHomeController::~MessagesHomeController() { dispose(); }

void MessagesHomeController::setPorts(Ports ports) { m_ports = std::move(ports); }

bool MessagesHomeController::live() const { return m_mounted && bool(m_session); }

void MessagesHomeController::bump() {
  ++m_revision;
  ++m_listRevision;
  ++m_tilesRevision;
  m_tellTimer.stop();
  Q_EMIT changed();
}

void MessagesHomeController::bumpTiles() {
  ++m_revision;
  ++m_tilesRevision;
  // What was touched is told with this change.
  m_tellTimer.stop();
  Q_EMIT changed();
}

void MessagesHomeController::touch(const QString& id) {
  ++m_revision;
  if (!id.isEmpty() && !m_touchedSet.contains(id)) {
    m_touchedSet.insert(id);
    m_touched.append(id);
  }
  if (!m_tellTimer.isActive()) m_tellTimer.start();
}

void MessagesHomeController::tellTouched() { Q_EMIT changed(); }

void MessagesHomeController::show(const QString& text) {
  if (!live()) return;
  if (m_ports.showMessage)
    m_ports.showMessage(text);
  else
    MessageService::show(text);
}

void MessagesHomeController::start() {
  if (m_started || !m_mounted) return;
  m_started = true;
  AppLifecycle* lifecycle = m_ports.lifecycle ? m_ports.lifecycle : &AppLifecycle::instance();
  m_lifecycleState = lifecycle->state();
  connect(lifecycle, &AppLifecycle::stateChanged, this, &MessagesHomeController::onLifecycle);
  fireAndForget(init(), QStringLiteral("messages.init"));
}

QCoro::Task<> MessagesHomeController::init() {
  const QPointer<MessagesHomeController> self(this);
  const AuthSession stored = co_await AuthStorage::read();
  if (!self || !self->live()) co_return;
  const QString uid = stored.userId.value_or(QString()).trimmed();
  if (uid.isEmpty()) {
    if (m_ports.replaceRoute) m_ports.replaceRoute(QStringLiteral("/login"));
    Q_EMIT finished();
    co_return;
  }
  m_userId = uid;
  m_names = InboxNames(uid);
  m_names.load();
  loadPins();
  // The archive, folders and mutes are the live session's: a change of
  // account brings the next one's, and the page draws again.
  AccountSession::forEachSession(this, [this](AccountSession& session) {
    connect(&session.get<ChatOrganiser>().revision(), &ChangeNotifier::changed, this, [this] { bump(); });
    connect(&session.get<ChatNotificationPrefs>().revision(), &ChangeNotifier::changed, this, [this] {
      updateGlobalUnreadCount();
      bump();
    });
  });
  connect(&AccountSession::events(), &AccountSessionEvents::began, this, [this] { bump(); });

  fireAndForget(loadBlockedUsers(), QStringLiteral("messages.blocked"));
  // The profile runs beside the cache, so the cached inbox does not wait for the network.
  fireAndForget(fetchProfile(), QStringLiteral("messages.profile"));

  co_await loadCachedConnections();
  if (!self || !self->live()) co_return;
  QVariantList cached = co_await loadCachedConversations(uid);
  if (!self || !self->live()) co_return;
  if (!cached.isEmpty()) {
    InboxList::sortByLastAt(cached);
    m_inbox.conversations = std::move(cached);
    bump();
  }
  // What the store kept is counted from the first frame on: every stored
  // conversation's count, not only those of the rows it lists.
  fireAndForget(
      [](QPointer<MessagesHomeController> home, QString user) -> QCoro::Task<> {
        const InboxUnreadTotal::Counts stored = co_await InboxUnreadTotal::stored(user);
        if (!home || !home->live() || user != home->m_userId || stored.isEmpty()) co_return;
        // A count the list or the server's pages gave already is newer.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
          if (!home->m_inbox.unreadCounts.contains(it.key()) && !home->m_unreadElsewhere.contains(it.key()))
            home->m_unreadElsewhere.insert(it.key(), it.value());
        home->updateGlobalUnreadCount();
      }(self, uid),
      QStringLiteral("messages.storedUnread"));

  connectHub();
  // LAN texts are stored by the LAN service; here they reach the inbox and the open thread.
  connect(&LanMessaging::instance(), &LanMessaging::inbound, this, &MessagesHomeController::onLanInbound);
  connect(&CallManager::instance(), &ChangeNotifier::changed, this, &MessagesHomeController::followLanSignaling);
  followLanSignaling();
  DMSSignalRService& dms = DMSSignalRService::instance();
  dms.addGroupHandler(QStringLiteral("GroupMessageReceived"), this,
                      [this](const QJsonObject& payload) { onGroupMessage(payload); });
  for (const QString& event : rosterEvents())
    dms.addGroupHandler(event, this, [this](const QJsonObject&) {
      fireAndForget(loadGroupConversations(), QStringLiteral("messages.groups"));
    });
  co_await loadStarredIds();
  if (!self || !self->live()) co_return;
  fireAndForget(syncStarredFromServer(), QStringLiteral("messages.starredSync"));

  std::vector<QCoro::Task<>> loaders;
  loaders.push_back(loadUserContacts());
  loaders.push_back(loadAllConnections());
  loaders.push_back(loadPreviousChats(true));
  loaders.push_back(loadGroupConversations());
  co_await waitAll(std::move(loaders));
  if (!self || !self->live()) co_return;
  fireAndForget(countUnreadElsewhere(), QStringLiteral("messages.unreadElsewhere"));
  co_await fetchPresence(QStringList());
  if (self) Q_EMIT self->finished();
}

QCoro::Task<> MessagesHomeController::fetchProfile() {
  const QPointer<MessagesHomeController> self(this);
  auto request = [](QString uid, QPointer<MessagesHomeController> target) -> QCoro::Task<> {
    try {
      const std::optional<QJsonObject> answer = co_await DirectMessagesApi::person(uid, false);
      if (!target || !target->live() || !answer) co_return;
      target->m_firstName = firstOf(*answer, "firstName", "FirstName");
      target->m_lastName = firstOf(*answer, "lastName", "LastName");
    } catch (const std::exception&) {
      // The names stay empty.
    }
  };
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(request(m_userId, self));
  (void)co_await waitAllWithin(std::move(tasks), profileLimit);
  if (!self || !self->live()) co_return;
  m_initialLoad = false;
  bump();
  if (!m_routeArgsHandled) {
    m_routeArgsHandled = true;
    co_await handleRouteArguments();
  }
}

QCoro::Task<> MessagesHomeController::handleRouteArguments() {
  const QPointer<MessagesHomeController> self(this);
  try {
    if (m_routeArguments.contains(QStringLiteral("openGroupId"))) {
      const QString groupId = DmRow::text(m_routeArguments.value(QStringLiteral("openGroupId"))).trimmed();
      if (groupId.isEmpty()) co_return;
      co_await delay(openGroupDelay);
      if (!self || !self->live()) co_return;
      QJsonObject group;
      for (const QVariant& v : std::as_const(m_groups)) {
        const QVariantMap entry = v.toMap();
        if (DmRow::text(entry.value(QStringLiteral("userId"))) == groupId)
          group = QJsonObject::fromVariantMap(entry.value(QStringLiteral("group")).toMap());
      }
      if (group.isEmpty()) {
        const std::optional<QJsonObject> answer = co_await DirectMessagesApi::group(groupId);
        if (!self || !self->live()) co_return;
        if (answer) group = *answer;
      }
      if (!group.isEmpty()) {
        m_activeGroupId = groupId;
        Q_EMIT groupOpened(groupId, group);
        bump();
      }
      co_return;
    }
    const QString userId = DmRow::text(m_routeArguments.value(QStringLiteral("openUserId"))).trimmed();
    if (userId.isEmpty() || m_activeChat) co_return;
    co_await delay(openUserDelay);
    if (!self || !self->live() || m_activeChat) co_return;
    for (const QVariantList* list : {&m_inbox.conversations, &m_connections})
      for (const QVariant& v : *list)
        if (DmRow::text(v.toMap().value(QStringLiteral("userId"))) == userId) {
          openChat(v.toMap());
          co_return;
        }
    const std::optional<QJsonObject> answer = co_await DirectMessagesApi::person(userId);
    if (!self || !self->live() || !answer) co_return;
    const QJsonObject& d = *answer;
    const QString first = firstOf(d, "firstName", "FirstName");
    const QString last = firstOf(d, "lastName", "LastName");
    const QString email = firstOf(d, "email", "Email");
    QString display = (first + QLatin1Char(' ') + last).trimmed();
    if (display.isEmpty()) display = email;
    openChat({{"userId", userId},
              {"firstName", first},
              {"lastName", last},
              {"email", email},
              {"displayName", display},
              {"pictureUrl", firstOf(d, "pictureUrl", "PictureUrl")}});
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("messages_home_controller.handle_route_arguments"));
    // Nothing opens.
  }
}

QCoro::Task<> MessagesHomeController::loadCachedConnections() {
  const QPointer<MessagesHomeController> self(this);
  try {
    const QVariantList rows = co_await ChatLocalDb::getContacts(m_userId);
    if (!self || !self->live() || rows.isEmpty()) co_return;
    m_connections = rows;
    m_names.setPeople(m_connections);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("messages_home_controller.load_cached_connections"));
  }
}

QCoro::Task<QVariantList> MessagesHomeController::loadCachedConversations(QString uid) {
  const QPointer<MessagesHomeController> self(this);
  QVariantList kept;
  if (uid.isEmpty()) co_return kept;
  try {
    const QVariantList rows = co_await ChatLocalDb::getConversations(uid);
    for (const QVariant& v : rows) {
      if (!self) co_return QVariantList{};
      QVariantMap row = v.toMap();
      const QString peer = DmRow::text(row.value(QStringLiteral("userId"))).trimmed();
      if (peer.isEmpty()) continue;
      const bool empty = DmRow::text(row.value(QStringLiteral("lastMessage"))).trimmed().isEmpty() &&
                         !normalizeConversationTimestamp(row.value(QStringLiteral("lastAt")));
      if (empty && !m_openedThreadIds.contains(peer)) {
        const int stored = co_await ChatLocalDb::getMessagesCount(uid, peer);
        if (!self) co_return QVariantList{};
        if (stored == 0) {
          fireAndForget(ChatLocalDb::deleteConversation(uid, peer), QStringLiteral("messages.cacheDelete"));
          continue;
        }
      }
      row.insert(QStringLiteral("userId"), peer);
      row.insert(QStringLiteral("displayName"),
                 m_names.resolve(peer, DmRow::text(row.value(QStringLiteral("displayName")))));
      kept.append(row);
    }
  } catch (const std::exception&) {
    co_return QVariantList{};
  }
  co_return kept;
}

QCoro::Task<> MessagesHomeController::loadAllConnections() {
  const QPointer<MessagesHomeController> self(this);
  QList<ConnectionListItem> items;
  try {
    items = co_await ConnectionsApi::list(QStringLiteral("connected"));
  } catch (const std::exception&) {
    co_return;  // the cached people stay
  }
  if (!self || !self->live()) co_return;
  QList<PersonaItem> personas;
  try {
    personas = co_await PersonaApi::list();
  } catch (const std::exception&) {
    // Only the personas are missing from this load.
  }
  if (!self || !self->live()) co_return;
  // Callers are named from the people just loaded.
  CallerIdentityResolver::instance().primePersonas(personas);
  fireAndForget(CallerIdentityResolver::instance().refresh(), QStringLiteral("messages.caller_index"));
  QVariantList people;
  QSet<QString> seen{m_userId.toLower()};
  for (const ConnectionListItem& item : items) {
    if (item.user.userId.isEmpty()) continue;
    people.append(connectionMap(item));
    seen.insert(item.user.userId.toLower());
  }
  // A persona never repeats a connection, the user or an earlier persona, whatever the letter case.
  for (const PersonaItem& persona : personas) {
    const QString key = persona.id.toLower();
    if (!persona.isActive || key.isEmpty() || seen.contains(key)) continue;
    seen.insert(key);
    people.append(QVariantMap{{"userId", persona.id},
                              {"email", QString()},
                              {"firstName", persona.displayName()},
                              {"lastName", QString()},
                              {"pictureUrl", persona.pictureUrl.value_or(QString())},
                              {"status", persona.kindLabel()},
                              {"isPersona", true},
                              {"kind", persona.kind}});
  }
  m_connections = people;
  m_names.setPeople(people);
  m_names.seedFromPeople(people);
  fireAndForget(
      [](QString uid, QVariantList list) -> QCoro::Task<> {
        try {
          co_await ChatLocalDb::saveContacts(uid, list);
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("messages_home_controller.load_all_connections"));
        }
      }(m_userId, people),
      QStringLiteral("messages.saveConnections"));
  // Names of the inbox follow the people the user knows.
  bool renamed = false;
  for (QVariant& v : m_inbox.conversations) {
    QVariantMap entry = v.toMap();
    const QString id = DmRow::text(entry.value(QStringLiteral("userId")));
    const QString name = m_names.resolve(id, DmRow::text(entry.value(QStringLiteral("displayName"))));
    if (name == DmRow::text(entry.value(QStringLiteral("displayName")))) continue;
    entry.insert(QStringLiteral("displayName"), name);
    v = entry;
    renamed = true;
  }
  if (renamed) {
    persist(m_inbox.conversations);
    bump();
  }
}

QCoro::Task<> MessagesHomeController::loadUserContacts() {
  const QPointer<MessagesHomeController> self(this);
  try {
    auto [total, contacts] = co_await ContactsService::getContacts(m_userId);
    (void)total;
    if (!self || !self->live()) co_return;
    m_contacts = std::move(contacts);
  } catch (const std::exception&) {
    // The dialogs list no contacts.
  }
}

QCoro::Task<> MessagesHomeController::loadPreviousChats(bool reset) {
  if (m_userId.isEmpty() || !live()) co_return;
  if (reset) {
    m_inbox.offset = 0;
    m_inbox.hasMore = true;
    m_inbox.total = 0;
  }
  if (!m_inbox.hasMore || m_loadingFirst || m_loadingMore) co_return;
  // The next page is on its way for the counts: the list takes it from there.
  if (!reset && m_countingElsewhere) {
    m_loadWhenCounted = true;
    co_return;
  }
  const QPointer<MessagesHomeController> self(this);
  const int from = m_inbox.offset;
  if (reset) {
    m_loadingFirst = true;
    if (m_inbox.conversations.isEmpty()) bump();
  } else {
    m_loadingMore = true;
    bump();
  }
  try {
    const int to = from + InboxList::pageSize - 1;
    InboxList::Page page;
    if (const auto read = m_prefetched.constFind(from); !reset && read != m_prefetched.cend()) {
      // Read already, for the unread counts.
      page = *read;
      m_prefetched.remove(from);
    } else {
      if (reset) m_prefetched.clear();
      const std::optional<QJsonObject> answer = co_await DirectMessagesApi::conversations(m_userId, from, to);
      if (!self || !self->live()) co_return;
      page = InboxList::parsePage(answer);
    }
    for (QVariant& v : page.entries) {
      QVariantMap entry = v.toMap();
      entry.insert(QStringLiteral("displayName"),
                   m_names.resolve(DmRow::text(entry.value(QStringLiteral("userId"))),
                                   DmRow::text(entry.value(QStringLiteral("displayName")))));
      v = entry;
    }
    const InboxList::PageMerge merge = InboxList::applyPage(m_inbox, page, reset, m_userId);
    m_refreshFailed = false;
    if (merge.listChanged || merge.unreadChanged) bump();
    updateGlobalUnreadCount();
    persist(page.entries);
  } catch (const std::exception&) {
    if (self && self->live()) {
      m_refreshFailed = true;
      show(homeTexts().text(tx::msgRefreshConversationsFailed));
    }
  }
  if (!self || !self->live()) co_return;
  const bool wasMore = m_loadingMore;
  m_loadingFirst = false;
  m_loadingMore = false;
  if (m_inbox.conversations.isEmpty() || wasMore || m_refreshFailed) bump();
}

QCoro::Task<> MessagesHomeController::loadGroupConversations() {
  const QPointer<MessagesHomeController> self(this);
  try {
    const std::optional<QJsonObject> answer = co_await DirectMessagesApi::groups();
    if (!self || !self->live() || !answer) co_return;
    const QJsonObject& data = *answer;
    QJsonArray list;
    for (const char* key : {"value", "data", "items", "groups"})
      if (data.value(QLatin1String(key)).isArray()) {
        list = data.value(QLatin1String(key)).toArray();
        break;
      }
    QHash<QString, QVariantMap> existing;
    for (const QVariant& v : std::as_const(m_groups)) existing.insert(v.toMap().value("userId").toString(), v.toMap());
    QVariantList groups;
    for (const QJsonValue& g : list) {
      const QJsonObject group = g.toObject();
      const QString id = firstOf(group, "id", "Id").isEmpty() ? firstOf(group, "_id", "groupId") : firstOf(group, "id", "Id");
      if (id.isEmpty()) continue;
      const QVariantMap old = existing.value(id);
      QVariant lastAt = old.value(QStringLiteral("lastAt"));
      if (!DmRow::isPresent(lastAt)) {
        const QString updated = firstOf(group, "updatedDate", "UpdatedDate");
        lastAt = updated.isEmpty() ? QVariant(firstOf(group, "createdDate", "CreatedDate")) : QVariant(updated);
        if (lastAt.toString().isEmpty()) lastAt = QVariant();
      }
      groups.append(QVariantMap{{"isGroup", true},
                                {"groupId", id},
                                {"userId", id},
                                {"displayName", firstOf(group, "name", "Name")},
                                {"pictureUrl", firstOf(group, "pictureUrl", "PictureUrl")},
                                {"lastMessage", old.value(QStringLiteral("lastMessage")).toString()},
                                {"lastAt", lastAt},
                                {"unread", 0},
                                {"group", group.toVariantMap()}});
    }
    m_groups = groups;
    updateGlobalUnreadCount();
    bump();
  } catch (const std::exception&) {
    // The groups stay as they were.
  }
}

QCoro::Task<> MessagesHomeController::loadBlockedUsers() {
  const QPointer<MessagesHomeController> self(this);
  try {
    const QList<BlockedUser> users = co_await ModerationApi::blocked();
    if (!self || !self->live()) co_return;
    QSet<QString> ids;
    for (const BlockedUser& user : users) {
      ids.insert(user.userId);
      const QString name = user.name.trimmed();
      if (!name.isEmpty() && !looksLikeRawUserId(name)) m_names.remember(user.userId, name);
    }
    setBlockedIds(std::move(ids));
  } catch (const std::exception&) {
    // The known set stays.
  }
}

QCoro::Task<> MessagesHomeController::loadStarredIds() {
  const QPointer<MessagesHomeController> self(this);
  try {
    QSet<QString> ids = co_await ChatLocalDb::getStarredMessageIds(m_userId);
    if (!self || !self->live()) co_return;
    m_starred = std::move(ids);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("messages_home_controller.load_starred_ids"));
  }
}

QCoro::Task<> MessagesHomeController::syncStarredFromServer() {
  const QPointer<MessagesHomeController> self(this);
  try {
    const std::optional<QSet<QString>> starred = co_await StarredMirror::sync(m_userId);
    if (!self || !self->live() || !starred || *starred == m_starred) co_return;
    m_starred = *starred;
    bump();
  } catch (const std::exception&) {
    // The stars known here stay.
  }
}

QCoro::Task<> MessagesHomeController::unstarMessage(QString messageId) {
  const QPointer<MessagesHomeController> self(this);
  co_await StarredMirror::unstar(m_userId, messageId);
  if (!self || !self->live() || !m_starred.remove(messageId)) co_return;
  bump();
}

QCoro::Task<> MessagesHomeController::fetchPresence(QStringList ids) {
  const QPointer<MessagesHomeController> self(this);
  DMSSignalRService& dms = DMSSignalRService::instance();
  if (!dms.connected()) co_return;
  if (ids.isEmpty())
    for (const QVariant& v : std::as_const(m_inbox.conversations))
      ids.append(DmRow::text(v.toMap().value(QStringLiteral("userId"))));
  // Peers past the first hundred learn of presence from its events alone.
  ids = DmLiveEvents::presenceBatch(ids, m_userId);
  if (ids.isEmpty()) co_return;
  try {
    const QList<QJsonObject> rows = co_await dms.getPresence(ids);
    if (!self || !self->live()) co_return;
    bool changedAny = false;
    for (const QJsonObject& row : rows) {
      const QString id = firstOf(row, "userId", "UserId");
      if (id.isEmpty()) continue;
      const QJsonValue online = row.contains(QLatin1String("isOnline")) ? row.value(QLatin1String("isOnline"))
                                                                      : row.value(QLatin1String("IsOnline"));
      const bool was = m_online.contains(id);
      if (online.toBool()) m_online.insert(id); else m_online.remove(id);
      changedAny = changedAny || was != m_online.contains(id);
    }
    if (changedAny) bumpTiles();
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("messages_home_controller.fetch_presence"));
  }
}

void MessagesHomeController::connectHub() {
  DMSSignalRService::Listeners l;
  l.owner = this;
  l.onDirectError = [this](const QJsonObject& payload) { onDirectError(payload); };
  l.onConnectionState = [this](bool up) { onConnectionState(up); };
  // The events of a conversation are filled in by the thread's own handlers.
  fireAndForget(DMSSignalRService::instance().connect(std::move(l)), QStringLiteral("messages.hub"));
}

void MessagesHomeController::onConnectionState(bool up) {
  if (!up || !live()) return;
  fireAndForget(ChatOutbox::instance().flush(m_userId), QStringLiteral("messages.flush"));
  Q_EMIT threadSyncRequested();
  fireAndForget(fetchPresence({}), QStringLiteral("messages.presence"));
  if (m_activeChat) {
    const QString peer = DmRow::text(m_activeChat->value(QStringLiteral("userId")));
    if (!peer.isEmpty()) fireAndForget(fetchPresence({peer}), QStringLiteral("messages.presence"));
  }
}

void MessagesHomeController::onGroupMessage(const QJsonObject& payload) {
  if (!live()) return;
  const QString groupId = firstOf(payload, "groupId", "GroupId");
  for (QVariant& v : m_groups) {
    QVariantMap entry = v.toMap();
    if (DmRow::text(entry.value(QStringLiteral("userId"))) != groupId) continue;
    entry.insert(QStringLiteral("lastMessage"), firstOf(payload, "body", "Body"));
    const auto at = DmRow::parseIso(firstOf(payload, "timestamp", "Timestamp"));
    entry.insert(QStringLiteral("lastAt"), at ? *at : Clock::instance().nowUtc().toLocalTime());
    v = entry;
    touch(groupId);
    Q_EMIT entryChanged(groupId);
    return;
  }
}

void MessagesHomeController::onDirectError(const QJsonObject& payload) {
  const QString text = DmRow::text(payload.value(QStringLiteral("error")).toVariant()).trimmed();
  if (!text.isEmpty()) show(text);
}

void MessagesHomeController::onLifecycle(AppLifecycleState state) {
  const AppLifecycleState previous = std::exchange(m_lifecycleState, state);
  if (!live() || !AppLifecycle::isResume(previous, state)) return;
  if (!m_userId.isEmpty()) fireAndForget(ChatOutbox::instance().flush(m_userId), QStringLiteral("messages.flush"));
  Q_EMIT threadSyncRequested();
}

void MessagesHomeController::onListScrolled(int value, int maximum) {
  if (!m_inbox.hasMore || m_loadingFirst || m_loadingMore) return;
  if (std::max(0, maximum - value) < nextPageDistance)
    fireAndForget(loadPreviousChats(false), QStringLiteral("messages.nextPage"));
}

void MessagesHomeController::raiseUnread(const QString& id) {
  if (!live() || id.isEmpty()) return;
  m_inbox.unreadCounts[id] = m_inbox.unreadCounts.value(id, 0) + 1;
  // An unread folder may now hold the conversation.
  touch(id);
  Q_EMIT entryChanged(id);
  updateGlobalUnreadCount();
}

void MessagesHomeController::updateGlobalUnreadCount() {
  if (!live()) return;
  // A count the list changed since the last total is the list's own now.
  for (auto it = m_countedLast.cbegin(); it != m_countedLast.cend(); ++it)
    if (m_inbox.unreadCounts.value(it.key(), -1) != it.value()) m_unreadElsewhere.remove(it.key());
  for (auto it = m_inbox.unreadCounts.cbegin(); it != m_inbox.unreadCounts.cend(); ++it)
    if (!m_countedLast.contains(it.key())) m_unreadElsewhere.remove(it.key());
  m_countedLast = m_inbox.unreadCounts;
  // Totals, never increments: a second counter cannot double them.
  const QHash<QString, int> all = unreadTotals();
  UnreadService::instance().setDmCount(all.isEmpty() ? 0 : ChatNotificationPrefs::instance().badgeTotal(all));
}

QHash<QString, int> MessagesHomeController::unreadTotals() const {
  return InboxUnreadTotal::overlay(m_unreadElsewhere, m_inbox.unreadCounts);
}

QCoro::Task<> MessagesHomeController::countUnreadElsewhere() {
  // The pages beyond those listed are read once, for their counts; the list
  // takes each of them from here when it scrolls that far, so no page is
  // asked for twice.
  if (m_userId.isEmpty() || !m_inbox.hasMore || m_countingElsewhere) co_return;
  const QPointer<MessagesHomeController> self(this);
  const QString uid = m_userId;
  m_countingElsewhere = true;
  InboxList::Inbox beyond;
  beyond.offset = m_inbox.offset;
  bool complete = true;
  for (int pages = 0; pages < maxCountedPages && beyond.hasMore; ++pages) {
    const int from = beyond.offset;
    std::optional<QJsonObject> answer;
    try {
      answer = co_await DirectMessagesApi::conversations(uid, from, from + InboxList::pageSize - 1);
    } catch (const std::exception&) {
      complete = false;
    }
    if (!self) co_return;
    if (!live() || uid != m_userId) {
      m_countingElsewhere = false;
      co_return;
    }
    if (!complete) break;
    const InboxList::Page page = InboxList::parsePage(answer);
    (void)InboxList::applyPage(beyond, page, false, uid);
    if (from >= m_inbox.offset) m_prefetched.insert(from, page);
    if (beyond.offset == from) break;
  }
  m_countingElsewhere = false;
  if (std::exchange(m_loadWhenCounted, false))
    fireAndForget(loadPreviousChats(false), QStringLiteral("messages.nextPage"));
  if (!complete) co_return;
  // The list's own counts are newer than any page read meanwhile.
  QHash<QString, int> elsewhere;
  for (auto it = beyond.unreadCounts.cbegin(); it != beyond.unreadCounts.cend(); ++it)
    if (!m_inbox.unreadCounts.contains(it.key())) elsewhere.insert(it.key(), it.value());
  const QHash<QString, int> before = unreadTotals();
  m_unreadElsewhere = std::move(elsewhere);
  updateGlobalUnreadCount();
  // The store keeps those conversations too, so the next start counts them
  // from its first frame.
  QVariantList unlisted;
  for (const QVariant& v : std::as_const(beyond.conversations))
    if (m_unreadElsewhere.contains(DmRow::text(v.toMap().value(QStringLiteral("userId"))))) unlisted.append(v);
  persist(unlisted);
  if (unreadTotals() == before) co_return;
  // The sidebar's total changed; the list did not.
  ++m_revision;
  Q_EMIT changed();
}

void MessagesHomeController::persist(const QVariantList& entries) {
  if (m_userId.isEmpty() || entries.isEmpty()) return;
  QVariantList rows;
  for (const QVariant& v : entries) rows.append(storable(v.toMap()));
  fireAndForget(
      [](QString uid, QVariantList list) -> QCoro::Task<> {
        try {
          co_await ChatLocalDb::saveConversations(uid, list);
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("messages_home_controller.persist"));
        }
      }(m_userId, rows),
      QStringLiteral("messages.persist"));
}

void MessagesHomeController::forgetConversation(const QString& peerId) {
  if (!live() || peerId.isEmpty()) return;
  QVariantList kept;
  for (const QVariant& v : std::as_const(m_inbox.conversations))
    if (DmRow::text(v.toMap().value(QStringLiteral("userId"))) != peerId) kept.append(v);
  const bool changed = kept.size() != m_inbox.conversations.size() || m_inbox.unreadCounts.contains(peerId);
  m_inbox.conversations = std::move(kept);
  m_inbox.unreadCounts.remove(peerId);
  if (!changed) return;
  bump();
  persist(m_inbox.conversations);
  updateGlobalUnreadCount();
}

QCoro::Task<> MessagesHomeController::refreshConversation(QString peerId, std::optional<QVariantMap> newest,
                                                          bool keepWhenEmpty) {
  const QPointer<MessagesHomeController> self(this);
  const QString uid = m_userId;
  if (uid.isEmpty() || peerId.isEmpty()) co_return;
  try {
    if (!newest) {
      if (co_await ChatLocalDb::getMessagesCount(uid, peerId) == 0) {
        if (keepWhenEmpty) co_return;
        co_await ChatLocalDb::deleteConversation(uid, peerId);
        if (self) self->forgetConversation(peerId);
        co_return;
      }
      newest = co_await ChatLocalDb::getLastVisibleMessage(uid, peerId);
      if (!newest) co_return;
    }
  } catch (const std::exception&) {
    // The preview stays as it was; the store is read again at the next change.
    co_return;
  }
  if (!self || !self->live()) co_return;
  std::optional<QVariantMap> old;
  const qsizetype at = InboxList::rowOf(m_inbox.conversations, m_inbox.rows, peerId);
  if (at >= 0) old = m_inbox.conversations.at(at).toMap();
  const auto oldText = [&](const char* key) { return old ? DmRow::text(old->value(QLatin1String(key))) : QString(); };
  const QVariantMap& row = *newest;
  QString body = DmRow::text(row.value(QStringLiteral("body")));
  if (body.isEmpty()) body = DmRow::text(row.value(QStringLiteral("text")));
  const QString candidate = oldText("displayName").isEmpty() ? peerId : oldText("displayName");
  const QVariantMap entry{
      {QStringLiteral("userId"), peerId},
      {QStringLiteral("displayName"), m_names.resolve(peerId, candidate)},
      {QStringLiteral("email"), oldText("email")},
      {QStringLiteral("pictureUrl"), oldText("pictureUrl")},
      {QStringLiteral("lastMessage"), body},
      {QStringLiteral("lastAt"), dmMessageTimestamp(row.value(QStringLiteral("timestamp")))},
      {QStringLiteral("lastOutgoing"), DmRow::text(row.value(QStringLiteral("from"))) == uid},
      {QStringLiteral("lastVoice"), MessageRow::kind(row) == MessageKind::voice ||
                                        !DmRow::text(row.value(QStringLiteral("audio"))).isEmpty()},
      {QStringLiteral("unread"), old && old->contains(QStringLiteral("unread")) ? old->value(QStringLiteral("unread"))
                                                                                 : QVariant(m_inbox.unreadCounts.value(peerId, 0))},
  };
  InboxList::placeByLastAt(m_inbox.conversations, m_inbox.rows, at, entry);
  touch(peerId);
  Q_EMIT entryChanged(peerId);
  persistEntry(entry);
}

void MessagesHomeController::persistEntry(const QVariantMap& entry) {
  if (m_userId.isEmpty() || DmRow::text(entry.value(QStringLiteral("userId"))).isEmpty()) return;
  persist({entry});
}

void MessagesHomeController::openChat(const QVariantMap& entry) {
  if (!live()) return;
  const auto merged = InboxList::ensureConversationEntry(m_inbox, entry, InboxList::Interaction::opened);
  if (!merged) return;
  const QString peer = DmRow::text(merged->value(QStringLiteral("userId")));
  m_openedThreadIds.insert(peer);
  m_activeChat = *merged;
  m_activeGroupId.reset();
  ChatViewService::instance().setActiveConversation(true, peer);
  persistEntry(*merged);
  updateGlobalUnreadCount();
  bump();
  Q_EMIT entryChanged(peer);
  Q_EMIT chatOpened(*merged);
}

void MessagesHomeController::closeChat() {
  if (!m_activeChat) return;
  m_activeChat.reset();
  if (live()) ChatViewService::instance().setActiveConversation(false);
  bump();
}

void MessagesHomeController::notePreview(const QVariantMap& person, const QDateTime& at, const QString& text,
                                         bool outgoing, InboxList::Interaction why) {
  if (!live()) return;
  const auto merged =
      InboxList::ensureConversationEntry(m_inbox, person, why, at, text, outgoing);
  if (!merged) return;
  persistEntry(*merged);
  const QString id = DmRow::text(merged->value(QStringLiteral("userId")));
  touch(id);
  Q_EMIT entryChanged(id);
}

void MessagesHomeController::notePreviews(const QList<CallLogRules::InboxPreview>& previews) {
  if (!live()) return;
  QVariantList changedEntries;
  for (const CallLogRules::InboxPreview& p : previews) {
    const auto merged = InboxList::ensureConversationEntry(m_inbox, p.person, InboxList::Interaction::callPreview, p.at,
                                                           p.text, p.outgoing);
    if (merged) changedEntries.append(*merged);
  }
  if (changedEntries.isEmpty()) return;
  persist(changedEntries);
  for (const QVariant& entry : changedEntries) touch(DmRow::text(entry.toMap().value(QStringLiteral("userId"))));
  for (const QVariant& entry : changedEntries) Q_EMIT entryChanged(DmRow::text(entry.toMap().value(QStringLiteral("userId"))));
}

void MessagesHomeController::loadPins() {
  m_pinnedOrder = Preferences::instance().getStringList(pinsPrefix + m_userId).value_or(QStringList());
  m_pinned = QSet<QString>(m_pinnedOrder.begin(), m_pinnedOrder.end());
}

void MessagesHomeController::savePins() {
  if (m_userId.isEmpty()) return;
  (void)Preferences::instance().setStringList(pinsPrefix + m_userId, m_pinnedOrder);
}

void MessagesHomeController::togglePin(const QString& peerId) {
  if (peerId.isEmpty() || !live()) return;
  if (m_pinned.remove(peerId)) {
    m_pinnedOrder.removeAll(peerId);
  } else {
    m_pinned.insert(peerId);
    m_pinnedOrder.prepend(peerId);
  }
  savePins();
  bump();
}

void MessagesHomeController::setBlockedIds(QSet<QString> ids) {
  if (ids == m_blocked) return;
  m_blocked = std::move(ids);
  bumpTiles();
}

void MessagesHomeController::setSearchQuery(const QString& text) {
  if (text == m_searchQuery) return;
  m_searchQuery = text;
  bump();
}

void MessagesHomeController::setActiveFolderId(const QString& id) {
  if (id == m_activeFolderId) return;
  m_activeFolderId = id;
  bump();
}

void MessagesHomeController::setViewMode(MessagesViewMode mode) {
  if (mode == m_viewMode) return;
  m_viewMode = mode;
  bump();
}

ChatFolder MessagesHomeController::activeFolder() const {
  // With the account gone (its inbox forgotten as it ends) only the built-in
  // folders are left: its organiser is not asked for again.
  if (!m_session) return ChatOrganiser::builtInFolders().first();
  const QList<ChatFolder> tabs = ChatOrganiser::instance().tabs();
  for (const ChatFolder& f : tabs)
    if (f.id == m_activeFolderId) return f;
  return ChatOrganiser::builtInFolders().first();
}

InboxList::FilterInput MessagesHomeController::filterInput() const {
  InboxList::FilterInput in;
  in.conversations = &m_inbox.conversations;
  in.groups = &m_groups;
  in.unreadCounts = &m_inbox.unreadCounts;
  in.pinnedIds = m_pinned;
  in.query = m_searchQuery;
  in.folder = activeFolder();
  in.userId = m_userId;
  in.savedTitle = homeTexts().text(tx::msgSidebarSaved);
  in.isMuted = [](const QString& id) { return ChatNotificationPrefs::instance().isMuted(id); };
  in.isArchived = [](const QString& id) { return ChatOrganiser::instance().isArchived(id); };
  return in;
}

void MessagesHomeController::makeShown() {
  m_filtered = InboxList::filterConversations(filterInput());
  m_filteredRevision = m_listRevision;
  m_filteredRows = InboxList::RowHint();
  m_touched.clear();
  m_touchedSet.clear();
  ++m_shownBase;
  m_movesBegin += m_moves.size();
  m_moves.clear();
}

bool MessagesHomeController::moveTouched() {
  if (m_touched.isEmpty()) return true;
  // Past a handful, one new list costs less than the moves.
  if (m_touched.size() > std::max<qsizetype>(64, m_filtered.size() / 8)) return false;
  const InboxList::FilterInput in = filterInput();
  const qsizetype first =
      !m_filtered.isEmpty() && m_filtered.first().toMap().value(QStringLiteral("isSavedMessages")).toBool() ? 1 : 0;
  const QStringList touched = std::exchange(m_touched, QStringList());
  m_touchedSet.clear();
  for (const QString& id : touched) {
    // The Saved Messages entry is made from the own conversation.
    if (id == m_userId) return false;
    QVariant now;
    if (const qsizetype r = InboxList::rowOf(m_inbox.conversations, m_inbox.rows, id); r >= 0) {
      now = m_inbox.conversations.at(r);
    } else {
      for (qsizetype g = 0; g < m_groups.size() && !now.isValid(); ++g)
        if (InboxList::idAt(m_groups, g) == id) now = m_groups.at(g);
    }
    const qsizetype from = InboxList::rowOf(m_filtered, m_filteredRows, id, first, &m_pinned);
    const bool shown = now.isValid() && InboxList::shows(in, now.toMap());
    if (from < 0 && !shown) continue;
    const qsizetype to =
        InboxList::placeShown(m_filtered, m_filteredRows, first, m_pinned, from, shown ? now : QVariant());
    m_moves.append(ShownMove{id, from, to});
  }
  // A list nobody follows does not keep its moves for ever.
  if (m_moves.size() > 4096) {
    m_movesBegin += m_moves.size();
    m_moves.clear();
    ++m_shownBase;
  }
  return true;
}

const QVariantList& MessagesHomeController::filteredConversations() {
  if (m_filteredRevision != m_listRevision || !moveTouched()) makeShown();
  return m_filtered;
}

int MessagesHomeController::sidebarTotal(const QHash<QString, int>& counts) {
  // The same total as the app's messages badge: muted chats do not count.
  // Nothing to count asks no account's rules: the screen redraws empty
  // while its account's session is being destroyed.
  if (counts.isEmpty()) return 0;
  return ChatNotificationPrefs::instance().badgeTotal(counts);
}

QString MessagesHomeController::badgeText(int count) {
  return HalvixTexts::digits(count > 99 ? QStringLiteral("99+") : QString::number(count));
}

bool MessagesHomeController::showsNearby() const {
  return live() && CallManager::instance().hasLanSignaling();
}

QList<LanCallPeer> MessagesHomeController::nearbyPeers() const {
  return showsNearby() ? CallManager::instance().hub().lanPeers() : QList<LanCallPeer>();
}

void MessagesHomeController::followLanSignaling() {
  if (!live()) return;
  LanCallDiscovery* stream = CallManager::instance().hub().lanPeersStream();
  const bool shown = CallManager::instance().hasLanSignaling();
  if (stream != m_nearbyStream) {
    if (m_nearbyStream) disconnect(m_nearbyStream, nullptr, this, nullptr);
    m_nearbyStream = stream;
    if (stream) connect(stream, &LanCallDiscovery::peersChanged, this, [this] { Q_EMIT nearbyChanged(); });
  } else if (shown == m_nearbyShown) {
    return;
  }
  m_nearbyShown = shown;
  Q_EMIT nearbyChanged();
}

QString MessagesHomeController::lanPeerName(const QString& userId) const {
  for (const LanCallPeer& peer : CallManager::instance().hub().lanPeers())
    if (peer.uid == userId) return peer.name;
  return userId;
}

void MessagesHomeController::openLanChat(const LanCallPeer& peer) {
  openChat({{QStringLiteral("userId"), peer.uid},
            {QStringLiteral("displayName"), peer.name},
            {QStringLiteral("email"), QString()},
            {QStringLiteral("pictureUrl"), QString()}});
}

void MessagesHomeController::onLanInbound(const LanChatMessage& message) {
  if (!live() || message.from.isEmpty()) return;
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(message.sentAt).toLocalTime();
  // Only opening the conversation or writing in it clears its count.
  const auto merged = InboxList::ensureConversationEntry(
      m_inbox, {{QStringLiteral("userId"), message.from}, {QStringLiteral("displayName"), lanPeerName(message.from)}},
      InboxList::Interaction::incoming, at, message.text, false);
  if (merged) persistEntry(*merged);
  const bool open = m_activeChat && DmRow::text(m_activeChat->value(QStringLiteral("userId"))) == message.from;
  if (open) {
    touch(message.from);
    Q_EMIT entryChanged(message.from);
    // No receipt and no read mark: LAN texts have none. The row carries the
    // id it is stored under, so the stored copy is the same row.
    Q_EMIT lanRowArrived({{QStringLiteral("localId"), LanMessaging::inboundRowId(message.from, message.clientMsgId)},
                          {QStringLiteral("from"), message.from},
                          {QStringLiteral("to"), message.to},
                          {QStringLiteral("body"), message.text},
                          {QStringLiteral("type"), messageKindName(MessageKind::text)},
                          {QStringLiteral("timestamp"), at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
                          {QStringLiteral("isDelivered"), true},
                          {QStringLiteral("isRead"), false},
                          {QStringLiteral("transport"), QStringLiteral("lan")}});
    return;
  }
  raiseUnread(message.from);
}

PeerCallLogs& MessagesHomeController::callLogs() const {
  return m_ports.callLogs ? *m_ports.callLogs : PeerCallLogs::history();
}

QCoro::Task<QVariant> MessagesHomeController::pushScreen(QString screen, QString route, QVariant input) {
  if (!m_ports.pushScreen) co_return QVariant();
  const QVariant result = co_await m_ports.pushScreen(std::move(screen), std::move(route), std::move(input));
  co_return result;
}

void MessagesHomeController::syncChatViewState() {
  if (!live()) return;
  const QString peer = m_activeChat ? DmRow::text(m_activeChat->value(QStringLiteral("userId"))) : QString();
  if (peer.isEmpty())
    ChatViewService::instance().setActiveConversation(false);
  else
    ChatViewService::instance().setActiveConversation(true, peer);
}

QCoro::Task<> MessagesHomeController::confirmConversationDeletion(QVariantMap entry) {
  if (!live() || !m_ports.prompt) co_return;
  const QPointer<MessagesHomeController> self(this);
  const std::optional<ConversationDeletionChoice> choice = co_await m_ports.prompt->askConversationDeletion(entry);
  if (!self || !self->live() || !choice || *choice == ConversationDeletionChoice::cancel) co_return;
  co_await deleteConversation(std::move(entry), *choice == ConversationDeletionChoice::all);
}

QCoro::Task<> MessagesHomeController::deleteConversation(QVariantMap entry, bool forEveryone) {
  const QString peer = DmRow::text(entry.value(QStringLiteral("userId"))).trimmed();
  if (peer.isEmpty() || m_userId.isEmpty() || !live() || m_deleting.contains(peer)) co_return;
  const QPointer<MessagesHomeController> self(this);
  const QString uid = m_userId;
  m_deleting.insert(peer);
  bumpTiles();
  Q_EMIT entryChanged(peer);
  const auto finish = [self, peer] {
    if (!self || !self->live() || !self->m_deleting.remove(peer)) return;
    self->bumpTiles();
    Q_EMIT self->entryChanged(peer);
  };

  try {
    co_await DirectMessagesApi::deleteConversation(uid, peer, forEveryone);
    if (!self || !self->live()) co_return;
    co_await ChatLocalDb::deleteConversation(uid, peer);
  } catch (const std::exception&) {
    // Nothing was removed here.
    if (self && self->live()) self->show(homeTexts().text(tx::msgDeleteConversationFailed));
    finish();
    co_return;
  }
  if (!self || !self->live()) co_return;

  const bool wasOpen = m_activeChat && DmRow::text(m_activeChat->value(QStringLiteral("userId"))) == peer;
  QVariantList kept;
  for (const QVariant& v : std::as_const(m_inbox.conversations))
    if (DmRow::text(v.toMap().value(QStringLiteral("userId"))) != peer) kept.append(v);
  m_inbox.conversations = std::move(kept);
  m_inbox.unreadCounts.remove(peer);
  m_inbox.total = std::max(m_inbox.total - 1, 0);
  // The next page starts one earlier, so it skips nothing.
  if (m_inbox.offset > 0) m_inbox.offset = std::max(m_inbox.offset - 1, 0);
  if (wasOpen) {
    m_activeChat.reset();
    ChatViewService::instance().setActiveConversation(false);
  }
  bump();
  if (wasOpen) Q_EMIT chatDismissed(peer);
  persist(m_inbox.conversations);
  updateGlobalUnreadCount();

  // The conversation is gone whatever happens to its call logs now.
  const CallLogDeletion logs = co_await deleteCallLogsForPeer(peer);
  if (!self || !self->live()) co_return;
  const AppLocalizations& t = homeTexts();
  const QString base = forEveryone ? t.text(tx::msgConversationDeleted) : t.text(tx::msgConversationHidden);
  QString text = base;
  if (logs.attempted > 0)
    text = logs.removed == logs.attempted ? t.text(tx::msgConvAndCallLogsDeleted, base)
           : logs.removed > 0             ? t.text(tx::msgConvSomeCallLogsRemoved, base)
                                          : t.text(tx::msgConvCallLogsFailed, base);
  show(text);
  finish();
}

QCoro::Task<MessagesHomeController::CallLogDeletion> MessagesHomeController::deleteCallLogsForPeer(QString peerId) {
  CallLogDeletion result;
  if (peerId.isEmpty()) co_return result;
  const QPointer<MessagesHomeController> self(this);
  PeerCallLogs& logs = callLogs();
  const QSet<QString> ids = logs.idsFor(peerId);
  if (ids.isEmpty()) co_return result;
  result.attempted = static_cast<int>(ids.size());
  try {
    co_await logs.removeFromCache(ids);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("messages.callLogsCache"));
  }
  // One after another, never side by side.
  QStringList ordered(ids.begin(), ids.end());
  ordered.sort();
  for (const QString& id : std::as_const(ordered)) {
    const bool deleted = co_await logs.deleteOnServer(id);
    if (deleted) ++result.removed;
  }
  co_return result;
}

void MessagesHomeController::handlePlusPressed() {
  if (!live()) return;
  if (m_viewMode == MessagesViewMode::calls) {
    if (m_ports.showNewCallDialog) m_ports.showNewCallDialog();
    return;
  }
  fireAndForget(showMessagesPlusMenu(), QStringLiteral("messages.plusMenu"));
}

QCoro::Task<> MessagesHomeController::showMessagesPlusMenu() {
  if (!live() || !m_ports.prompt) co_return;
  const QPointer<MessagesHomeController> self(this);
  const std::optional<MessagesPlusEntry> picked = co_await m_ports.prompt->choosePlusEntry();
  if (!self || !self->live() || !picked) co_return;
  switch (*picked) {
    case MessagesPlusEntry::newConversation:
      if (m_ports.showNewMessageDialog) m_ports.showNewMessageDialog();
      break;
    case MessagesPlusEntry::newGroup:
      co_await createGroupThenOpen();
      break;
    case MessagesPlusEntry::browseGroups:
      (void)co_await pushScreen(QString::fromLatin1(MessagesHomeScreens::groupsList),
                                QStringLiteral("/dashboard/messages/groups"), QVariant());
      break;
  }
}

QCoro::Task<> MessagesHomeController::openMessageSettings() {
  if (!live()) co_return;
  const QPointer<MessagesHomeController> self(this);
  auto handoff = std::make_shared<MessageSettingsHandoff>();
  handoff->userId = m_userId;
  handoff->openSearch = [self] {
    if (self) fireAndForget(self->openGlobalSearch(), QStringLiteral("messages.search"));
  };
  handoff->openArchive = [self] {
    if (self) fireAndForget(self->openArchivedChats(), QStringLiteral("messages.archive"));
  };
  handoff->mutedCount = static_cast<int>(ChatNotificationPrefs::instance().mutedChatIds().size());
  handoff->archivedCount = static_cast<int>(ChatOrganiser::instance().archivedChatIds().size());
  handoff->conversations = m_inbox.conversations;
  // Named, not temporaries: g++ 12 destroys a temporary argument of an awaited coroutine twice.
  const QString settingsScreen = QString::fromLatin1(MessagesHomeScreens::settings);
  const QString settingsRoute = QStringLiteral("/dashboard/messages/settings");
  const QVariant settingsInput = QVariant::fromValue(handoff);
  (void)co_await pushScreen(settingsScreen, settingsRoute, settingsInput);
  if (!self || !self->live()) co_return;
  co_await loadBlockedUsers();
  // Folder, archive and mute changes made there show at once.
  if (self && self->live()) self->bump();
}

QCoro::Task<> MessagesHomeController::openArchivedChats() {
  if (!live()) co_return;
  const QPointer<MessagesHomeController> self(this);
  auto handoff = std::make_shared<ArchivedChatsHandoff>();
  handoff->conversations = m_inbox.conversations;
  handoff->unreadCounts = m_inbox.unreadCounts;
  handoff->openChat = [self](QVariantMap entry) {
    if (self) self->openChat(entry);
  };
  handoff->deleteEntries = [self](QVariantList entries) -> QCoro::Task<QStringList> {
    QStringList deleted;
    for (const QVariant& v : entries) {
      if (!self) break;
      const QVariantMap entry = v.toMap();
      const bool gone = co_await self->deleteConversationForOrganiser(entry);
      if (gone) deleted.append(DmRow::text(entry.value(QStringLiteral("userId"))));
    }
    co_return deleted;
  };
  const QString archiveScreen = QString::fromLatin1(MessagesHomeScreens::archive);
  const QString archiveRoute = QStringLiteral("/dashboard/messages/archive");
  const QVariant archiveInput = QVariant::fromValue(handoff);
  (void)co_await pushScreen(archiveScreen, archiveRoute, archiveInput);
  if (!self || !self->live()) co_return;
  updateGlobalUnreadCount();
  bump();
}

QCoro::Task<bool> MessagesHomeController::deleteConversationForOrganiser(QVariantMap entry) {
  const QString peer = DmRow::text(entry.value(QStringLiteral("userId")));
  if (peer.isEmpty() || !live()) co_return false;
  const QPointer<MessagesHomeController> self(this);
  const QString uid = m_userId;
  try {
    co_await DirectMessagesApi::deleteConversationWith(peer);
  } catch (const std::exception&) {
    co_return false;  // it stays, without a message
  }
  try {
    co_await ChatLocalDb::deleteConversation(uid, peer);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("messages.archiveDelete"));
  }
  if (!self || !self->live()) co_return true;
  QVariantList kept;
  for (const QVariant& v : std::as_const(m_inbox.conversations))
    if (DmRow::text(v.toMap().value(QStringLiteral("userId"))) != peer) kept.append(v);
  m_inbox.conversations = std::move(kept);
  m_inbox.unreadCounts.remove(peer);
  bump();
  co_return true;
}

QCoro::Task<> MessagesHomeController::openGlobalSearch() {
  if (!live()) co_return;
  const QPointer<MessagesHomeController> self(this);
  auto handoff = std::make_shared<ChatSearchHandoff>();
  handoff->userId = m_userId;
  handoff->resolveName = [self](QString id) { return self ? self->m_names.resolve(id, QString()) : id; };
  handoff->roster = m_inbox.conversations;
  const QVariant answer = co_await pushScreen(QString::fromLatin1(MessagesHomeScreens::search),
                                              QStringLiteral("/dashboard/messages/search"),
                                              QVariant::fromValue(handoff));
  if (!self || !self->live() || !answer.canConvert<ChatSearchResult>()) co_return;
  const ChatSearchResult result = answer.value<ChatSearchResult>();
  if (result.userId.isEmpty()) co_return;
  QVariantMap entry{{QStringLiteral("userId"), result.userId}};
  for (const QVariant& v : std::as_const(m_inbox.conversations))
    if (DmRow::text(v.toMap().value(QStringLiteral("userId"))) == result.userId) {
      entry = v.toMap();
      break;
    }
  openChat(entry);
  if (result.messageId.isEmpty()) co_return;
  // The thread lays out its rows before it can scroll to one.
  co_await delay(searchScrollDelay);
  if (self && self->live()) Q_EMIT self->scrollToMessageRequested(result.messageId);
}

QCoro::Task<> MessagesHomeController::createGroupThenOpen() {
  if (!live()) co_return;
  const QPointer<MessagesHomeController> self(this);
  const QVariant created = co_await pushScreen(QString::fromLatin1(MessagesHomeScreens::createGroup),
                                               QStringLiteral("/dashboard/messages/groups/create"), QVariant());
  if (!self || !self->live()) co_return;
  const QJsonObject group = created.toJsonObject();
  if (group.isEmpty()) co_return;
  fireAndForget(loadGroupConversations(), QStringLiteral("messages.groups"));
  co_await openGroup(group);
}

void MessagesHomeController::startConversationWith(const QVariantMap& connection) {
  if (!live()) return;
  openChat(connection);
  setViewMode(MessagesViewMode::messages);
}

void MessagesHomeController::startCall(const QString& peerId, bool video) {
  if (!live() || peerId.isEmpty() || !m_ports.startCall) return;
  m_ports.startCall(peerId, video);
}

void MessagesHomeController::startGroupCallFromPicker(bool video) {
  if (!live()) return;
  QVariantList candidates;
  for (const QVariant& v : std::as_const(m_connections))
    if (DmRow::text(v.toMap().value(QStringLiteral("userId"))) != m_userId) candidates.append(v);
  if (candidates.isEmpty()) {
    show(homeTexts().text(tx::msgAddConnectionForGroupCall));
    return;
  }
  if (m_ports.pickAndStartGroupCall) m_ports.pickAndStartGroupCall(candidates, video);
}

QCoro::Task<> MessagesHomeController::openGroup(QJsonObject group) {
  if (!live()) co_return;
  const QPointer<MessagesHomeController> self(this);
  QString id = firstOf(group, "id", "Id");
  if (id.isEmpty()) id = firstOf(group, "_id", "groupId");
  // The group counts as read as soon as it opens.
  if (!id.isEmpty() && m_inbox.unreadCounts.remove(id) > 0) {
    bump();
    Q_EMIT entryChanged(id);
    updateGlobalUnreadCount();
  }
  QVariantMap input;
  input.insert(QStringLiteral("group"), group.toVariantMap());
  input.insert(QStringLiteral("fromCall"), false);
  (void)co_await pushScreen(QString::fromLatin1(MessagesHomeScreens::groupChat),
                            QStringLiteral("/dashboard/messages/group"), input);
  if (!self || !self->live()) co_return;
  syncChatViewState();
  co_await loadGroupConversations();
}

void MessagesHomeController::forget() {
  m_inbox = InboxList::Inbox{};
  m_unreadElsewhere.clear();
  m_countedLast.clear();
  m_prefetched.clear();
  m_loadWhenCounted = false;
  m_groups.clear();
  m_connections.clear();
  m_contacts.clear();
  m_names = InboxNames(QString());
  m_pinned.clear();
  m_pinnedOrder.clear();
  m_blocked.clear();
  m_starred.clear();
  m_online.clear();
  m_activeChat.reset();
  m_activeGroupId.reset();
  m_userId.clear();
  m_firstName.clear();
  m_lastName.clear();
  m_filtered.clear();
  m_mounted = false;
  ++m_revision;
  ++m_listRevision;
  Q_EMIT changed();
}

void MessagesHomeController::dispose() {
  if (!m_mounted) return;
  m_mounted = false;
  if (AppLifecycle* lifecycle = m_ports.lifecycle ? m_ports.lifecycle : &AppLifecycle::instance())
    disconnect(lifecycle, nullptr, this, nullptr);
  if (!m_session) return;
  // Only a session that still lives has a hub and a chat view to leave.
  DMSSignalRService& dms = DMSSignalRService::instance();
  dms.removeGroupHandler(QStringLiteral("GroupMessageReceived"), this);
  for (const QString& event : rosterEvents()) dms.removeGroupHandler(event, this);
  fireAndForget(dms.dispose(), QStringLiteral("messages.hubDispose"));
  ChatViewService::instance().setActiveConversation(false);
}
