/*
 * Ties the account's kept tables to language changes: the constructor subscribes, and each change
 * destroys the tables recorded as depending on the language.
 */
#include "core/app_root/account_kept.h"

#include "core/i18n/app_localization_scope.h"

#include <utility>

AccountKept::AccountKept(AccountSession::Key) {
  QObject::connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { forgetLanguage(); });
}

AccountKept& AccountKept::current() { return AccountSession::current().get<AccountKept>(); }

AccountKept* AccountKept::currentIfAny() {
  AccountSession* session = AccountSession::currentIfAny();
  return session ? session->find<AccountKept>() : nullptr;
}

void AccountKept::forgetLanguage() {
  // The list is emptied before anything is destroyed, so a table asked for again records its slot
  // anew.
  const std::vector<std::size_t> gone = std::exchange(m_ofLanguage, {});
  for (const std::size_t slot : gone) destroySlot(slot);
}
