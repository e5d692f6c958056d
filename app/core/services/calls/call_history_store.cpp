/*
 * Puts each added entry at the front of a copied list, which then replaces the notifier's whole
 * value.
 */
#include "core/services/calls/call_history_store.h"

CallHistoryStore& CallHistoryStore::instance() { return AccountSession::current().get<CallHistoryStore>(); }

CallHistoryStore::CallHistoryStore(AccountSession::Key) {}

void CallHistoryStore::add(QVariantMap entry) {
  QList<QVariantMap> list = m_entries.value();
  list.prepend(std::move(entry));
  m_entries.setValue(list);
}
