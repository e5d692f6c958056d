#pragma once

// The process's one QNetworkAccessManager: every backend request shares its
// connections. Made on first use, owned by the application object.

class QNetworkAccessManager;

class SharedNetwork {
public:
  static QNetworkAccessManager& manager();
};
