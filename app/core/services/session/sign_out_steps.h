#pragma once

// What the features add to a sign-out: their steps around the wipe of the
// account's data and the secure-storage keys they keep for the account. The
// shell puts each feature's together; without it a sign-out does core's
// part alone.

#include <QStringList>

class SignOutSteps {
public:
  virtual ~SignOutSteps() = default;
  // Before the account's credentials and data are wiped.
  virtual void beforeWipe() {}
  // Once they are, and the cached profile is forgotten.
  virtual void afterWipe() {}
  // The keys of the secure store that go with the account.
  virtual QStringList secureKeys() const { return {}; }

  static SignOutSteps& current();
};
