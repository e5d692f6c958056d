#pragma once

// Whether any account is saved in secure storage, kept in the preferences (it
// holds no secret), so that a start tells a signed-out user from a signed-in
// one without opening the keyring. Two facts make it up, each written where it
// changes: the live session (saved by a sign-in or refresh, wiped by a sign-out)
// and the list of saved accounts (written with or without entries). An
// installation from before these facts were kept has neither: its start reads
// the keyring and then records what it found.

#include <QString>

class SavedAccountsMarker {
public:
  static constexpr const char* sessionKey = "accounts_saved_session";
  static constexpr const char* listKey = "accounts_saved_list";

  enum class Saved {
    none,     // nothing saved: the keyring need not be read
    some,     // a session or a saved account, in the keyring
    unknown,  // not recorded yet: read the keyring to know
  };
  static Saved saved();

  static void setSessionSaved(bool saved);
  static void setListSaved(bool saved);
  // Nothing saved any more (a fresh installation's wipe).
  static void setNothingSaved();
};
