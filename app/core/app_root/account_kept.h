#pragma once

// What pages keep for the signed-in account's time in the process: names
// laid out once, the pictures of its people, decoded face pictures. Each
// table lives in the account's session, so the next account starts without
// any of them and an answer that comes late for the last account finds its
// table gone. A table of texts in the language goes too when the language
// changes.
//
//   auto& rows = AccountKept::current().table<SharePeopleKept>();
//   auto& lines = AccountKept::current().tableOfLanguage<TileLinesKept>();
//
// A table is any type made with no arguments; each type is one table.

#include "core/app_root/account_session.h"
#include "core/app_root/account_session_services.h"
#include "core/runtime/service_owner.h"

#include <QObject>

#include <cstddef>
#include <memory>
#include <vector>

class AccountKept final : public QObject, public ServiceOwner {
public:
  explicit AccountKept(AccountSession::Key key);

  // The live session's tables.
  static AccountKept& current();
  // The live session's tables without making them: null when there is no
  // session or it kept nothing yet.
  static AccountKept* currentIfAny();

  template <typename T>
  T& table() {
    return getOr<T>([] { return std::make_unique<T>(); });
  }
  // A table that is forgotten when the language changes as well.
  template <typename T>
  T& tableOfLanguage() {
    const std::size_t slot = ServiceSlots::of<T>();
    if (!find<T>()) m_ofLanguage.push_back(slot);
    return table<T>();
  }

private:
  void forgetLanguage();
  std::vector<std::size_t> m_ofLanguage;
};

// One per session, and nothing of it outlives the session.
HALVIX_ACCOUNT_SERVICE(AccountKept)
