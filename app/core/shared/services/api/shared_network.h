#pragma once

// The process's one QNetworkAccessManager: every backend request shares its
// connections. Made on first use, owned by the application object.

class QNetworkAccessManager;

class SharedNetwork {
public:
  static QNetworkAccessManager& manager();

  // Makes `nam` end its exchanges first when the root is taken down: each
  // one still running is aborted, so whoever waits on it hears "aborted"
  // while the services it belongs to are still there, instead of waiting
  // on a reply that the manager's destruction takes away unfinished.
  static void endFirstAtClose(QNetworkAccessManager& nam);
  // Aborts what every such manager still has running; the root's first
  // close step (the account session's end) calls it before anything goes.
  static void endAll();
  // Whether the root is being taken down: an exchange asked for now is
  // refused, as nothing would be left to hear its answer.
  static bool isClosing();
};
