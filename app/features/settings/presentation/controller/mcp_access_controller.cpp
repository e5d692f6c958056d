/*
 * Reads the user's devices, shares and resources into three lists of rows, and saves switch
 * changes on them. A toggle method changes its row in place, signals, then hands save() three
 * callbacks: one sends the new flags, one puts the old ones back, one reads the row again. save()
 * queues on a mutex kept per row key, so changes to different rows do not wait for each other. As
 * the lists may be replaced or the controller destroyed during a co_await, rows are looked up
 * again by id afterwards and a QPointer tells whether the controller still exists.
 */
#include "features/settings/presentation/controller/mcp_access_controller.h"

#include "core/observability/app_errors.h"
#include "l10n/keys/settings.h"

#include <QPointer>

#include <utility>

namespace {

// Turns a failed read into nullopt after reporting it, so a caller awaiting several reads gets an
// answer from each and decides afterwards. `site` is a bare pointer read after a suspension, so it
// must outlive the read; the callers pass string literals.
template <typename T>
QCoro::Task<std::optional<QList<T>>> mcpRead(QCoro::Task<QList<T>> read, const char* site) {
  try {
    const QList<T> rows = co_await std::move(read);
    co_return rows;
  } catch (...) {
    AppErrors::reportCaught(QString::fromLatin1(site));
    co_return std::nullopt;
  }
}

// Own eligible entries by device id; a later entry replaces an earlier one.
QHash<QString, EligibleDevice> mcpOwnEntries(const QList<EligibleDevice>& eligible) {
  QHash<QString, EligibleDevice> own;
  // Entries with another source are skipped. A device missing from the result is treated by load()
  // and rereadOwn() as switched off.
  for (const EligibleDevice& d : eligible)
    if (d.source == u"own") own.insert(d.deviceId, d);
  return own;
}

}  // namespace

McpAccessController::McpAccessController(std::function<void(const QString&)> showMessage, QObject* parent)
    : QObject(parent), m_showMessage(std::move(showMessage)) {}

// Groups the shares by person in one pass, with `at` mapping a user id to its position in
// `people`. Shares of users A, B, A give A the indexes 0 and 2 and B the index 1. The indexes
// point into m_shares, so the result holds only until that list is replaced.
QList<McpSharePerson> McpAccessController::people() const {
  QList<McpSharePerson> people;
  QHash<QString, int> at;
  for (int i = 0; i < m_shares.size(); ++i) {
    const ShareMcpRow& row = m_shares.at(i);
    auto it = at.constFind(row.sharedUserId);
    if (it == at.constEnd()) {
      it = at.insert(row.sharedUserId, int(people.size()));
      people.append(McpSharePerson{row.sharedUserId, QString(), {}});
    }
    // Taken after the append above, which may move the list's elements.
    McpSharePerson& person = people[*it];
    person.shares.append(i);
    // The first non-empty address wins; later shares of the same person do not change it.
    if (person.label.isEmpty() && !row.sharedEmail.isEmpty()) person.label = row.sharedEmail;
  }
  // A person the shares give no address for keeps an empty label: the page
  // names them in words, never by the account's id.
  return people;
}

QCoro::Task<> McpAccessController::load() {
  QPointer<McpAccessController> self(this);
  // A second load() raises the counter, so an earlier one still waiting finds its number outdated
  // and leaves without touching the rows or m_loading, which the newer one settles.
  const quint64 generation = ++m_generation;
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  // The four reads run together.
  auto devicesTask = mcpRead(McpAccessApi::myDevices(), "mcp_access.devices");
  auto eligibleTask = mcpRead(McpAccessApi::eligibleDevices(), "mcp_access.eligible");
  auto sharesTask = mcpRead(McpAccessApi::myShares(), "mcp_access.shares");
  auto resourcesTask = mcpRead(McpAccessApi::resources(), "mcp_access.resources");
  const std::optional<QList<OwnedDevice>> devices = co_await std::move(devicesTask);
  const std::optional<QList<EligibleDevice>> eligible = co_await std::move(eligibleTask);
  const std::optional<QList<ShareMcpRow>> shares = co_await std::move(sharesTask);
  const std::optional<QList<ResourceAccess>> resources = co_await std::move(resourcesTask);
  if (!self || generation != m_generation) co_return;
  m_loading = false;
  // One missing answer fails the whole load: the rows from before stay as they were and the error
  // is set.
  if (!devices || !eligible || !shares || !resources) {
    m_error = AppLocalizations::of(parent()).text(tx::settingsMcpLoadError);
    Q_EMIT changed();
    co_return;
  }
  const QHash<QString, EligibleDevice> own = mcpOwnEntries(*eligible);
  m_names.clear();
  m_own.clear();
  for (const OwnedDevice& device : *devices) {
    m_names.insert(device.id, device.name);
    const auto entry = own.constFind(device.id);
    // A device without an entry starts with write on, so switching it on
    // grants control as well; the row shows that at once.
    m_own.append(McpOwnRow{device, entry != own.constEnd(), entry != own.constEnd() ? entry->canWrite : true});
  }
  m_shares = *shares;
  m_resources = *resources;
  Q_EMIT changed();
}

// The pointer leads into m_own and is good only until that list changes, so callers use it before
// their next co_await. share() and resource() work the same way.
McpOwnRow* McpAccessController::own(const QString& deviceId) {
  for (McpOwnRow& row : m_own)
    if (row.device.id == deviceId) return &row;
  return nullptr;
}

ShareMcpRow* McpAccessController::share(const QString& userId, const QString& deviceId) {
  for (ShareMcpRow& row : m_shares)
    if (row.sharedUserId == userId && row.deviceId == deviceId) return &row;
  return nullptr;
}

ResourceAccess* McpAccessController::resource(const QString& key) {
  for (ResourceAccess& row : m_resources)
    if (row.resource == key) return &row;
  return nullptr;
}

// Looks up without inserting, so asking about a row that was never saved gives 0 and adds no
// entry.
int McpAccessController::pendingSaves(const QString& rowKey) const {
  const auto it = m_saves.constFind(rowKey);
  return it == m_saves.constEnd() ? 0 : it->queued;
}

// Runs one save once the earlier ones of the same row are done. Say two changes are queued and the
// first fails: queued drops from 2 to 1, and putting its old flags back would overwrite the second
// change, so the row is marked stale instead. When the second ends, whatever its result, queued is
// 0 and the row is read again.
QCoro::Task<> McpAccessController::save(QString key, Flags before, std::function<QCoro::Task<>()> send,
                                        std::function<void(Flags)> restore, std::function<QCoro::Task<>()> reread) {
  QPointer<McpAccessController> self(this);
  // The copy keeps the mutex alive should the controller be destroyed while this save waits;
  // declared before `turn`, it also outlives the guard.
  std::shared_ptr<AsyncMutex> mutex = m_saves[key].mutex;
  // Counted before waiting, so the save now running can tell that a later one exists.
  m_saves[key].queued++;
  AsyncMutex::Guard turn = co_await mutex->lock();
  if (!self) co_return;
  bool ok = true;
  // A handler cannot co_await, so a failure is only noted there and dealt with after the block.
  try {
    QCoro::Task<> sending = send();
    co_await std::move(sending);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("mcp_access.save"));
    ok = false;
  }
  if (!self) co_return;
  // Looked up again after the waits: a save of another row may have inserted into the hash and
  // moved its entries.
  RowSaves& row = m_saves[key];
  row.queued--;
  if (!ok) {
    if (m_showMessage) m_showMessage(AppLocalizations::of(parent()).text(tx::settingsMcpSaveFailed));
    if (row.queued == 0 && !row.stale) {
      restore(before);
      Q_EMIT changed();
    } else {
      row.stale = true;
    }
  }
  // The turn is still held during this read, so a newer change waits to be sent. It does raise
  // queued, though, which makes the reread methods drop their answer.
  if (row.queued == 0 && row.stale) {
    row.stale = false;
    QCoro::Task<> reading = reread();
    co_await std::move(reading);
  }
}

QCoro::Task<> McpAccessController::toggleOwn(QString deviceId, McpFlag flag, bool value) {
  McpOwnRow* row = own(deviceId);
  if (!row) co_return;
  const Flags before{row->enabled, row->canWrite};
  (flag == McpFlag::enabled ? row->enabled : row->canWrite) = value;
  // Copied so the request carries the flags as they stand now, even if another toggle changes the
  // row before this save gets its turn. Both flags are sent, not just the changed one.
  const bool enabled = row->enabled;
  const bool canWrite = row->canWrite;
  Q_EMIT changed();
  QPointer<McpAccessController> self(this);
  const QString key = ownKey(deviceId);
  std::function<QCoro::Task<>()> send = [deviceId, enabled, canWrite] {
    return McpAccessApi::setOwnMcp(deviceId, enabled, canWrite);
  };
  // Finds the row again by id, since load() may have rebuilt the list in the meantime; if the row
  // is gone, nothing is put back.
  std::function<void(Flags)> restore = [self, deviceId](Flags flags) {
    if (McpOwnRow* r = self ? self->own(deviceId) : nullptr) std::tie(r->enabled, r->canWrite) = flags;
  };
  // A coroutine lambda's captures live in the lambda, not in the coroutine; the copy of this
  // function in save()'s frame keeps them alive until the read ends.
  std::function<QCoro::Task<>()> reread = [self, deviceId]() -> QCoro::Task<> {
    if (self) co_await self->rereadOwn(deviceId);
  };
  co_await save(key, before, send, restore, reread);
}

// Takes the same path as toggleOwn(), but a row is found by both ids, as one device can be shared
// with several people and one person can have several devices.
QCoro::Task<> McpAccessController::toggleShare(QString sharedUserId, QString deviceId, McpFlag flag, bool value) {
  ShareMcpRow* row = share(sharedUserId, deviceId);
  if (!row) co_return;
  const Flags before{row->mcpEnabled, row->mcpCanWrite};
  (flag == McpFlag::enabled ? row->mcpEnabled : row->mcpCanWrite) = value;
  const bool enabled = row->mcpEnabled;
  const bool canWrite = row->mcpCanWrite;
  Q_EMIT changed();
  QPointer<McpAccessController> self(this);
  const QString key = shareKey(sharedUserId, deviceId);
  std::function<QCoro::Task<>()> send = [sharedUserId, deviceId, enabled, canWrite] {
    return McpAccessApi::setShareMcp(sharedUserId, deviceId, enabled, canWrite);
  };
  std::function<void(Flags)> restore = [self, sharedUserId, deviceId](Flags flags) {
    if (ShareMcpRow* r = self ? self->share(sharedUserId, deviceId) : nullptr) std::tie(r->mcpEnabled, r->mcpCanWrite) = flags;
  };
  std::function<QCoro::Task<>()> reread = [self, sharedUserId, deviceId]() -> QCoro::Task<> {
    if (self) co_await self->rereadShare(sharedUserId, deviceId);
  };
  co_await save(key, before, send, restore, reread);
}

QCoro::Task<> McpAccessController::toggleResource(QString key, McpFlag flag, bool value) {
  ResourceAccess* row = resource(key);
  if (!row) co_return;
  // Holds both flags because switching reading off can change both: from true/true the row goes to
  // false/false, and restoring brings back true/true.
  const Flags before{row->enabled, row->canWrite};
  if (flag == McpFlag::enabled) {
    row->enabled = value;
    // Reading off takes acting with it.
    if (!value) row->canWrite = false;
  } else {
    row->canWrite = value;
  }
  const bool enabled = row->enabled;
  const bool canWrite = row->canWrite;
  Q_EMIT changed();
  QPointer<McpAccessController> self(this);
  const QString rowKey = resourceKey(key);
  std::function<QCoro::Task<>()> send = [key, enabled, canWrite] { return McpAccessApi::setResourceMcp(key, enabled, canWrite); };
  std::function<void(Flags)> restore = [self, key](Flags flags) {
    if (ResourceAccess* r = self ? self->resource(key) : nullptr) std::tie(r->enabled, r->canWrite) = flags;
  };
  std::function<QCoro::Task<>()> reread = [self, key]() -> QCoro::Task<> {
    if (self) co_await self->rereadResource(key);
  };
  co_await save(rowKey, before, send, restore, reread);
}

QCoro::Task<> McpAccessController::rereadOwn(QString deviceId) {
  QPointer<McpAccessController> self(this);
  auto read = mcpRead(McpAccessApi::eligibleDevices(), "mcp_access.reread");
  const std::optional<QList<EligibleDevice>> eligible = co_await std::move(read);
  // A change made while the read ran is newer than this answer, which could flip the switch back,
  // so the answer is dropped. A failed read leaves the row as it shows.
  if (!self || !eligible || pendingSaves(ownKey(deviceId)) > 0) co_return;
  const QHash<QString, EligibleDevice> entries = mcpOwnEntries(*eligible);
  if (McpOwnRow* row = own(deviceId)) {
    const auto entry = entries.constFind(deviceId);
    // The same rule as in load(): no entry means switched off, with write preset to on.
    row->enabled = entry != entries.constEnd();
    row->canWrite = entry != entries.constEnd() ? entry->canWrite : true;
    Q_EMIT changed();
  }
}

QCoro::Task<> McpAccessController::rereadShare(QString userId, QString deviceId) {
  QPointer<McpAccessController> self(this);
  auto read = mcpRead(McpAccessApi::myShares(), "mcp_access.reread");
  const std::optional<QList<ShareMcpRow>> shares = co_await std::move(read);
  if (!self || !shares || pendingSaves(shareKey(userId, deviceId)) > 0) co_return;
  // A share no longer in the answer matches nothing here, and its row stays as it is.
  for (const ShareMcpRow& fresh : *shares) {
    if (fresh.sharedUserId != userId || fresh.deviceId != deviceId) continue;
    if (ShareMcpRow* row = share(userId, deviceId)) {
      row->mcpEnabled = fresh.mcpEnabled;
      row->mcpCanWrite = fresh.mcpCanWrite;
      Q_EMIT changed();
    }
  }
}

// Reads the whole resource list but copies back only the flags of the row with this key, so other
// rows, which may have saves of their own running, are untouched.
QCoro::Task<> McpAccessController::rereadResource(QString key) {
  QPointer<McpAccessController> self(this);
  auto read = mcpRead(McpAccessApi::resources(), "mcp_access.reread");
  const std::optional<QList<ResourceAccess>> resources = co_await std::move(read);
  if (!self || !resources || pendingSaves(resourceKey(key)) > 0) co_return;
  for (const ResourceAccess& fresh : *resources) {
    if (fresh.resource != key) continue;
    if (ResourceAccess* row = resource(key)) {
      row->enabled = fresh.enabled;
      row->canWrite = fresh.canWrite;
      Q_EMIT changed();
    }
  }
}
