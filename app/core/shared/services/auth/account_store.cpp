#include "core/shared/services/auth/account_store.h"

#include "core/shared/services/storage/secure_store.h"

QCoro::Task<> AccountStore::pruneUnrestorable() { co_return; }

QCoro::Task<> AccountStore::clearAll() {
  auto& store = SecureStore::instance();
  co_await store.remove(savedAccountsKey);
  co_await store.remove(activeAccountKey);
}
