/*
 * Holds the user's contacts in one list, split into Google and own ones on request, and emits
 * changed() when it is altered. load() shows the cached list, then the service's answer, and is
 * the one place that writes the cache. Adding, editing and removing call the service first and
 * then adjust the list in place, without a reload. syncGoogle() hands over to the browser and sets
 * a flag; onLifecycle() reloads once when the app is active again. User search and connection
 * requests leave the contact list alone.
 */
#include "features/connections/presentation/controller/contacts_controller.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "l10n/keys/comm.h"
#include "platform/url_launcher.h"

#include <QJsonArray>
#include <QPointer>
#include <QUrl>

namespace {

const AppLocalizations& contactTexts() { return AppLocalizationScope::instance().current(); }

QJsonValue contactField(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

// Gives an empty string both for a session without an id and for a failed read, which is reported
// here.
QCoro::Task<QString> contactsUserId() {
  try {
    const AuthSession session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("contacts.user_id"));
    co_return QString();
  }
}

// load() searches this text for a known word; an exception of another type gives an empty text and
// so the general message.
QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return {};
  }
}

}  // namespace

// Starting from the current state gives the first change a correct predecessor to be compared
// with.
ContactsController::ContactsController(QObject* parent)
    : QObject(parent), m_lastState(AppLifecycle::instance().state()) {
  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
          [this](AppLifecycleState state) { onLifecycle(state); });
}

void ContactsController::onLifecycle(AppLifecycleState state) {
  // Recorded before the early return below, so that previous is the state just before this one
  // even when nothing is reloaded.
  const AppLifecycleState previous = std::exchange(m_lastState, state);
  // On the desktop coming back from the browser is the window turning
  // active again, so a return from inactive counts too.
  if (state != AppLifecycleState::resumed || previous == AppLifecycleState::resumed || !m_awaitingGoogleReturn) return;
  // Cleared before the reload, so one trip to the browser causes one reload and later activations
  // cause none.
  m_awaitingGoogleReturn = false;
  fireAndForget(load(), QStringLiteral("contacts.reload_after_google"));
}

// Together with ownContacts() this covers m_items exactly once, each part in list order.
QList<Contact> ContactsController::googleContacts() const {
  QList<Contact> out;
  for (const Contact& c : m_items)
    if (c.isGoogle()) out.append(c);
  return out;
}

QList<Contact> ContactsController::ownContacts() const {
  QList<Contact> out;
  for (const Contact& c : m_items)
    if (!c.isGoogle()) out.append(c);
  return out;
}

// Read back by Contact::fromJson when load() restores the cache. Absent fields are written as
// null.
QJsonObject ContactsController::contactToMap(const Contact& c) {
  return {{"id", contactField(c.id)},         {"userId", contactField(c.userId)},
          {"name", c.name},                   {"email", contactField(c.email)},
          {"phone", contactField(c.phone)},   {"resourceName", contactField(c.resourceName)},
          {"label", contactField(c.label)},   {"createdDate", contactField(c.createdDate)}};
}

QCoro::Task<> ContactsController::load() {
  QPointer<ContactsController> self(this);
  const SessionGuard account;
  // Each load takes a new number. If load 2 starts while load 1 waits, load 1 later finds 2 in
  // m_generation, so it changes neither the list nor the loading flag.
  const quint64 generation = ++m_generation;
  m_loading = true;
  Q_EMIT changed();
  const QString userId = co_await contactsUserId();
  if (!self || !account) co_return;
  if (!userId.isEmpty()) {
    try {
      const QString key = cacheKey(userId);
      const std::optional<QJsonObject> entry = co_await AppDataCache::instance().readJson(key);
      if (!self) co_return;
      if (entry && generation == m_generation) {
        QList<Contact> restored;
        for (const QJsonValue& v : entry->value(QLatin1String("items")).toArray())
          if (v.isObject()) restored.append(Contact::fromJson(v.toObject()));
        // An entry with no usable contacts does not blank a list that is already shown.
        if (!restored.isEmpty()) {
          m_items = restored;
          Q_EMIT changed();
        }
      }
    } catch (const AppDataCacheFormatError&) {
      // A broken cache entry does not end the load: the service is still asked, and a successful
      // answer overwrites the entry.
      AppErrors::reportCaught(QStringLiteral("contacts.cache_read"));
    }
  }
  try {
    const auto [total, contacts] = co_await ContactsService::getContacts(userId);
    (void)total;
    if (!self || !account) co_return;
    if (generation == m_generation) {
      m_items = contacts;
      if (!userId.isEmpty()) {
        QJsonArray items;
        for (const Contact& c : contacts) items.append(contactToMap(c));
        // Key and value are parameters, not captures, because the temporary lambda is gone before
        // the write finishes.
        fireAndForget([](QString key, QJsonObject value) -> QCoro::Task<> {
          (void)co_await AppDataCache::instance().writeJson(key, value);
        }(cacheKey(userId), QJsonObject{{"items", items}}), QStringLiteral("contacts.cache_write"));
      }
    }
  } catch (...) {
    const QString reason = failureText(std::current_exception());
    AppErrors::reportCaught(QStringLiteral("contacts.load"));
    if (!self) co_return;
    // Only the newest load speaks up. The contacts shown so far stay; the message depends on
    // whether the failure text contains "Network", with that exact case.
    if (generation == m_generation)
      Q_EMIT message(reason.contains(u"Network") ? contactTexts().text(tx::commAuthNetworkNotConnected)
                                                 : contactTexts().text(tx::commConnLoadContactsFailed));
  }
  if (!self || generation != m_generation) co_return;
  m_loading = false;
  Q_EMIT changed();
}

// One field with visible text is enough, and spaces alone do not count. The fields are tested
// trimmed but passed on as they were entered.
bool ContactsController::worthSaving(const ContactFields& fields) {
  return !fields.name.trimmed().isEmpty() || !fields.email.trimmed().isEmpty() || !fields.phone.trimmed().isEmpty();
}

QCoro::Task<> ContactsController::add(ContactFields fields) {
  // A contact with nothing in it is no contact.
  if (!worthSaving(fields)) co_return;
  QPointer<ContactsController> self(this);
  const SessionGuard account;
  try {
    const QString userId = co_await contactsUserId();
    const Contact added = co_await ContactsService::addContact(userId, fields);
    if (!self || !account) co_return;
    // The contact from the service's answer goes to the top, not the entered fields, so the list
    // shows what the service returned.
    m_items.prepend(added);
    Q_EMIT changed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("contacts.add"));
    if (self) Q_EMIT message(contactTexts().text(tx::commConnContactSaveFailed));
  }
}

QCoro::Task<> ContactsController::edit(Contact contact, ContactFields fields) {
  if (!worthSaving(fields)) co_return;
  QPointer<ContactsController> self(this);
  const SessionGuard account;
  try {
    const QString userId = co_await contactsUserId();
    const QString id = contact.id.value_or(QString());
    const Contact updated = co_await ContactsService::updateContact(userId, id, fields);
    if (!self || !account) co_return;
    // The entry is replaced where it stands, so its position is kept. If a reload has meanwhile
    // dropped it, nothing is inserted.
    for (Contact& c : m_items)
      if (c.id == updated.id) {
        c = updated;
        break;
      }
    Q_EMIT changed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("contacts.edit"));
    if (self) Q_EMIT message(contactTexts().text(tx::commConnContactSaveFailed));
  }
}

QCoro::Task<> ContactsController::remove(Contact contact) {
  QPointer<ContactsController> self(this);
  const SessionGuard account;
  try {
    const QString userId = co_await contactsUserId();
    const QString id = contact.id.value_or(QString());
    // The service comes first: if it throws, the contact stays in the list and a message is sent.
    co_await ContactsService::deleteContact(userId, id);
    if (!self || !account) co_return;
    m_items.removeIf([&](const Contact& c) { return c.id == contact.id; });
    Q_EMIT changed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("contacts.delete"));
    if (self) Q_EMIT message(contactTexts().text(tx::commConnContactDeleteFailed));
  }
}

QCoro::Task<> ContactsController::removeAllUser() {
  QPointer<ContactsController> self(this);
  const SessionGuard account;
  try {
    const QString userId = co_await contactsUserId();
    co_await ContactsService::deleteAllContacts(userId);
    if (!self || !account) co_return;
    // Mirrors the deletion locally instead of loading again; Google contacts stay.
    m_items.removeIf([](const Contact& c) { return !c.isGoogle(); });
    Q_EMIT changed();
    Q_EMIT message(contactTexts().text(tx::commConnRemovedAllManual));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("contacts.remove_all"));
    if (self) Q_EMIT message(contactTexts().text(tx::commConnRemoveContactsFailed));
  }
}

QCoro::Task<> ContactsController::removeAllGoogle() {
  QPointer<ContactsController> self(this);
  const SessionGuard account;
  try {
    const QString userId = co_await contactsUserId();
    co_await ContactsService::deleteAllGoogleContacts(userId);
    if (!self || !account) co_return;
    // The counterpart of removeAllUser(): the user's own contacts stay.
    m_items.removeIf([](const Contact& c) { return c.isGoogle(); });
    Q_EMIT changed();
    Q_EMIT message(contactTexts().text(tx::commConnRemovedAllGoogle));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("contacts.remove_all_google"));
    if (self) Q_EMIT message(contactTexts().text(tx::commConnRemoveGoogleFailed));
  }
}

QCoro::Task<> ContactsController::syncGoogle() {
  QPointer<ContactsController> self(this);
  // Only ever the session's own id: the backend imports into that account.
  const QString userId = co_await contactsUserId();
  if (!self) co_return;
  if (userId.isEmpty()) {
    Q_EMIT message(contactTexts().text(tx::commConnPleaseSignInFirst));
    co_return;
  }
  const QUrl url(ContactsService::googleImportUrl(userId));
  if (!UrlLauncher::instance().openExternal(url)) {
    Q_EMIT message(contactTexts().text(tx::commConnCouldNotOpenGoogle));
    co_return;
  }
  // Set only once the browser has opened; after a failed launch the next activation must not
  // trigger a reload.
  m_awaitingGoogleReturn = true;
  Q_EMIT message(contactTexts().text(tx::commConnFinishGoogleInBrowser));
}

// None stands for a blank query or a failed search, while an empty list means that nobody matched,
// so a caller can tell the two apart. The results are not stored here.
QCoro::Task<std::optional<QList<ConnectionSearchResult>>> ContactsController::searchUsers(QString query) {
  const QString q = query.trimmed();
  if (q.isEmpty()) co_return std::nullopt;
  QPointer<ContactsController> self(this);
  try {
    QList<ConnectionSearchResult> results = co_await ConnectionsApi::search(q);
    co_return results;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("contacts.search"));
    if (self) Q_EMIT message(contactTexts().text(tx::commConnSearchFailed));
    co_return std::nullopt;
  }
}

// The outcome goes out twice: as a message for the page and as a bool for the caller. The bool is
// returned even if the controller is gone by then.
QCoro::Task<bool> ContactsController::requestConnection(QString email) {
  QPointer<ContactsController> self(this);
  try {
    co_await ConnectionsApi::request(email);
    if (self) Q_EMIT message(contactTexts().text(tx::commConnRequestSent));
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("contacts.request"));
    if (self) Q_EMIT message(contactTexts().text(tx::commConnRequestSendFailed));
    co_return false;
  }
}
