#include "core/services/calls/call_history_store.h"

CallHistoryStore& CallHistoryStore::instance() {
  static CallHistoryStore store;
  return store;
}

CallHistoryStore::CallHistoryStore()
    : m_scope(AccountScope::add(QStringLiteral("CallHistoryStore"), [this] { reset(); })) {}

void CallHistoryStore::add(QVariantMap entry) {
  QList<QVariantMap> list = m_entries.value();
  list.prepend(std::move(entry));
  m_entries.setValue(list);
}
