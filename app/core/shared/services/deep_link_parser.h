#pragma once

// Classifies the link shapes that the app-link service does not dispatch by
// host itself: QR sign-in, verification and open links of the app's scheme
// and of the product's own web site. Pure: no state, no navigation.

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

enum class DeepLinkKind { verify, qrLogin, open, unknown };

struct DeepLinkTarget {
  DeepLinkKind kind = DeepLinkKind::unknown;
  std::optional<QString> route;
  QVariantMap params;
  bool otherProductScheme = false;

  static DeepLinkTarget unknownTarget(bool otherProductScheme = false);
};

class DeepLinkParser {
public:
  static DeepLinkTarget parse(const QUrl& uri);
  // The product's web-site hosts (a setting: main domain, www, staging).
  static bool isOwnWebHost(const QString& host);
  // The web app's host; accepted only for QR links.
  static bool isWebAppHost(const QString& host);

private:
  static DeepLinkTarget qrLoginTarget(const QUrl& uri);
  static QVariantMap verifyParams(const QUrl& uri);
  static std::optional<QString> canonicalVerifyKey(const QString& name);
};
