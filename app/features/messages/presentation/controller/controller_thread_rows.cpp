/*
 * Lets callers name a row by any of its three ids and translates that into the one key the
 * controller works with. Each change first looks the row up among the controller's rows, then
 * passes on the row's primary key. Once the controller is gone, lookups find nothing and changes
 * are dropped.
 */
#include "features/messages/presentation/controller/controller_thread_rows.h"

#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/presentation/controller/chat_thread_controller.h"

#include <utility>

namespace {

QString rowsField(const ThreadRow& row, const char* key) { return row.text(QLatin1String(key)).trimmed(); }

}  // namespace

QString ControllerThreadRows::primaryKey(const ThreadRow& row) {
  for (const char* key : {"messageId", "id", "localId"})
    if (const QString v = rowsField(row, key); !v.isEmpty()) return v;
  return {};
}

// Compares `key` with the trimmed fields of each row and returns a copy of the first match. A
// blank key matches nothing, so rows without a localId are not found by an empty one.
std::optional<ThreadRow> ControllerThreadRows::rowWithKey(const QString& key) const {
  if (!m_thread || key.trimmed().isEmpty()) return std::nullopt;
  for (const ThreadRow& row : m_thread->rows()) {
    for (const char* k : {"id", "messageId", "localId"})
      if (rowsField(row, k) == key) return row;
  }
  return std::nullopt;
}

void ControllerThreadRows::add(const QVariantMap& row) {
  if (m_thread) m_thread->addRow(row);
}

bool ControllerThreadRows::replace(const QString& key, const QVariantMap& row) {
  const auto existing = rowWithKey(key);
  // With messageId "42" and localId "attach-5", a call for "attach-5" reaches the controller as
  // "42". A found row also proves that m_thread is still there.
  return existing && m_thread->replaceRow(primaryKey(*existing), row);
}

std::optional<QVariantMap> ControllerThreadRows::find(const QString& key) const {
  const auto row = rowWithKey(key);
  if (!row) return std::nullopt;
  return row->toMap();
}

bool ControllerThreadRows::remove(const QString& key) {
  const auto existing = rowWithKey(key);
  return existing && m_thread->removeRow(primaryKey(*existing));
}

std::optional<QVariantMap> ControllerThreadRows::newestOwnUnconfirmed(
    const QString& ownUserId, const QString& peerUserId, const std::function<bool(const QVariantMap&)>& accept) const {
  if (!m_thread) return std::nullopt;
  for (const ThreadRow& row : m_thread->rows()) {
    if (rowsField(row, "from") != ownUserId || rowsField(row, "to") != peerUserId) continue;
    // The map for `accept` is built only for rows that passed the cheaper checks.
    if (dmHasServerId(row) || (accept && !accept(row.toMap()))) continue;
    return row.toMap();
  }
  return std::nullopt;
}

QList<ThreadRow> ControllerThreadRows::rows() const { return m_thread ? m_thread->rows() : QList<ThreadRow>{}; }

bool ControllerThreadRows::deferWhileLoading(const QString& peerUserId, std::function<void()> apply) {
  return m_thread && m_thread->deferWhileLoading(peerUserId, std::move(apply));
}
