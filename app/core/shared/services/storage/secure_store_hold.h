#pragma once

// Holds the calls made through SecureStore::instance() until released: they
// wait, as they wait for a wipe, and go to the store once it is let go. The
// start holds them until its first frame is drawn, so the keyring (its
// session, its key derivation) costs nothing before the window shows.

class SecureStoreHold {
public:
  static void hold();
  static void release();
  static bool isHeld();
};
