#include "core/services/lan/lan_device_client.h"

#include <QList>

#include <array>
#include <optional>

namespace {

// The four parts of a dotted-decimal IPv4 literal, each 1 to 3 digits and at
// most 255; nullopt for anything else ("010.1.1.1" is a literal, "1.2.3" is not).
std::optional<std::array<int, 4>> lanIpv4Parts(QStringView text) {
  const QList<QStringView> parts = text.split(u'.');
  if (parts.size() != 4) return std::nullopt;
  std::array<int, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const QStringView part = parts[i];
    if (part.isEmpty() || part.size() > 3) return std::nullopt;
    int value = 0;
    for (const QChar c : part) {
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 255) return std::nullopt;
    out[i] = value;
  }
  return out;
}

}  // namespace

bool LanDeviceClient::isPrivateHost(QStringView host) {
  QStringView h = host.trimmed();
  if (h.isEmpty()) return false;
  for (const QChar c : h)
    if (c == u'@' || c == u'/' || c == u'\\' || c == u'?' || c == u'#' || c.isSpace()) return false;
  if (h.startsWith(u'[')) h = h.mid(1);
  if (h.endsWith(u']')) h.chop(1);
  if (h.contains(u':') && !h.contains(u"::")) h = h.left(h.indexOf(u':'));

  if (h == u"localhost" || h.endsWith(u".local")) return true;
  const auto parts = lanIpv4Parts(h);
  if (!parts) return false;
  // By the text, not the value: "010.1.1.1" does not start with "10.".
  if (h.startsWith(u"127.") || h.startsWith(u"10.") || h.startsWith(u"192.168.") || h.startsWith(u"169.254."))
    return true;
  return h.startsWith(u"172.") && (*parts)[1] >= 16 && (*parts)[1] <= 31;
}
