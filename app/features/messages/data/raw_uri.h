#pragma once

// An address split into its parts as written (RFC 3986, appendix B), with
// nothing decoded: QUrl turns "xn--" hosts into Unicode and decodes "%",
// which would hide exactly what the host rules look for.

#include <QString>
#include <QStringView>

#include <optional>

// The parts as views into the text they were split from, which must outlive
// them: the link rules split many addresses and keep only the host.
struct RawUriView {
  QStringView scheme;    // as written; empty when there is none
  bool hasAuthority = false;
  QStringView userInfo;  // before an "@" in the authority
  bool hasUserInfo = false;
  QStringView host;      // as written, brackets of an IP literal kept
  QStringView port;      // digits as written; empty when not named
  QStringView path, query, fragment;

  // Nothing when the scheme, the host literal or the port is malformed.
  static std::optional<RawUriView> split(QStringView text);
};

struct RawUri {
  QString scheme;        // as written; empty when there is none
  bool hasAuthority = false;
  QString userInfo;      // before an "@" in the authority
  bool hasUserInfo = false;
  QString host;          // as written, brackets of an IP literal kept
  QString port;          // digits as written; empty when not named
  QString path, query, fragment;

  // Nothing when the scheme, the host literal or the port is malformed.
  static std::optional<RawUri> split(const QString& text);
};
