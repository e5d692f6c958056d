/*
 * Switches sockets and uploads firmware on devices in the local network, and builds the URL for a
 * ping. Both requests must pass isPrivateHost before anything else; they are then signed with the
 * account's LAN credential and go out through LanHttp. They differ when no credential is stored: a
 * socket command still goes, without the header, while an upload is refused. Failures come back as
 * values, false or a result with a message, and not as exceptions.
 */
#include "core/services/lan/lan_device_client.h"

#include "core/runtime/service_owner.h"
#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_credentials.h"
#include "core/services/lan/lan_http.h"
#include "core/shared/utils/ordered_json.h"

#include <QCryptographicHash>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QList>
#include <QNetworkRequest>
#include <QUrl>
#include <QVariant>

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
    // Three digits at most keep value at 999 or below, so the sum cannot overflow before the range
    // check.
    if (part.isEmpty() || part.size() > 3) return std::nullopt;
    int value = 0;
    for (const QChar c : part) {
      // Compared with the ASCII digits, because QChar::isDigit would also let through digits of
      // other scripts.
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 255) return std::nullopt;
    out[i] = value;
  }
  return out;
}

QUrl lanDeviceUrl(const QString& host, const QString& path) {
  return QUrl(QStringLiteral("http://") + host.trimmed() + path, QUrl::StrictMode);
}

// "data.message", else "message", when that is a non-empty text.
std::optional<QString> lanFirmwareAnswerMessage(const QByteArray& body) {
  const auto json = OrderedJsonIo::parse(body);
  if (!json || !json->is_object()) return std::nullopt;
  auto text = [](const OrderedJson& obj) -> std::optional<QString> {
    const auto it = obj.find("message");
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    const QString s = QString::fromStdString(it->get<std::string>());
    if (s.isEmpty()) return std::nullopt;
    return s;
  };
  // The first "message" found decides, even when it is not usable.
  const auto data = json->find("data");
  // With {"data":{"message":5},"message":"ok"} the result is nullopt: the inner message exists but
  // is no text, and "ok" is not tried. The outer one is read when data is absent, is no object or
  // has no message.
  if (data != json->end() && data->is_object() && data->contains("message")) return text(*data);
  return text(*json);
}

// Status 0 marks a result that carries no HTTP status, such as a refusal before sending or a
// failed connection.
FirmwareUploadResult lanRefusal(const QString& message) { return FirmwareUploadResult{message, false, 0}; }

}  // namespace

LanDeviceClient& LanDeviceClient::instance() { return AppRoot::current().get<LanDeviceClient>(); }

QByteArray LanDeviceClient::socketCommandBody(const QString& deviceId, const QString& socketId, bool status) {
  OrderedJson body = OrderedJson::object();
  body["deviceId"] = deviceId.toStdString();
  body["socketId"] = socketId.toStdString();
  body["status"] = status;
  return OrderedJsonIo::toBytes(body);
}

// False covers a refused host, a failed connection and a status outside 200 to 299, so the caller
// cannot tell whether the device saw the command.
QCoro::Task<bool> LanDeviceClient::toggleSocket(QString deviceId, QString host, QString socketId, bool status) {
  if (!isPrivateHost(host)) co_return false;
  try {
    const QUrl url = lanDeviceUrl(host, QStringLiteral("/status"));
    if (!url.isValid()) co_return false;
    LanHttpRequest request;
    request.url = url;
    request.body = socketCommandBody(deviceId, socketId, status);
    request.headers = {{"Content-Type", "application/json"}};
    const std::optional<LanCredential> credential = co_await LanCredentials::instance().get();
    if (credential) {
      // Signs the very bytes already placed in request.body; a change to the body after this point
      // would leave the signature wrong.
      const QString signature = LanAuth::sign(QString::fromUtf8(request.body), QStringLiteral("POST"),
                                              LanAuth::newNonce(), QStringLiteral("/status"), credential->psk,
                                              credential->id, LanAuth::nowSeconds());
      if (!signature.isEmpty()) request.headers.append({"X-Halvix-Auth", signature.toUtf8()});
    }
    request.firstByte = socketTimeout;
    request.afterFirstByte = socketTimeout;
    // The same limit also bounds the whole exchange, so the two phases cannot add up to twice
    // socketTimeout.
    request.whole = socketTimeout;
    request.maxAnswerBytes = maxAnswerBytes;
    const LanHttpAnswer answer = co_await LanHttp::post(std::move(request));
    co_return answer.status >= 200 && answer.status <= 299;
  } catch (...) {
    // The device is unreachable on the LAN: the caller takes another route.
    co_return false;
  }
}

// Checks run from cheap to costly: host, image, credential, digest, signature, URL. Each failure
// returns its own message for the user, and nothing is sent until all have passed.
QCoro::Task<FirmwareUploadResult> LanDeviceClient::uploadFirmware(std::optional<QString> expectedSha256,
                                                                  QByteArray image, QString host) {
  if (!isPrivateHost(host)) co_return lanRefusal(QStringLiteral("refusing non-private host ") + host);
  if (image.isEmpty()) co_return lanRefusal(QStringLiteral("empty firmware image"));
  try {
    const std::optional<LanCredential> credential = co_await LanCredentials::instance().get();
    if (!credential)
      co_return lanRefusal(QStringLiteral(
          "No local-update key yet \u2014 connect to the internet once so the app can fetch this account's secure "
          "LAN key, then retry."));
    // Lower-case hex, which is why the expected value is lowered before comparing: an upper-case
    // digest from the release still matches. A missing one is refused just like a wrong one.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
    // The digest must come from the release: one computed here proves nothing.
    if (!expectedSha256 || expectedSha256->trimmed().toLower() != digest)
      co_return lanRefusal(QStringLiteral("firmware integrity check failed (downloaded image is corrupt)"));

    // The signature covers the digest and not the multipart body. The digest travels in
    // X-Firmware-SHA256, so the two headers belong together and must come from the same image.
    const QString signature = LanAuth::sign(digest, QStringLiteral("POST"), LanAuth::newNonce(),
                                            QStringLiteral("/firmware/upload"), credential->psk, credential->id,
                                            LanAuth::nowSeconds());
    if (signature.isEmpty())
      co_return lanRefusal(QStringLiteral("upload failed: the stored LAN key cannot sign"));
    const QUrl url = lanDeviceUrl(host, QStringLiteral("/firmware/upload"));
    if (!url.isValid()) co_return lanRefusal(QStringLiteral("refusing non-private host ") + host);

    // Allocated after the last refusal, so none of the early returns above has a multipart to
    // free.
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QVariant(QStringLiteral("form-data; name=\"File\"; filename=\"firmware.bin\"")));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QVariant(QStringLiteral("application/octet-stream")));
    file.setBody(image);
    multipart->append(file);

    LanHttpRequest request;
    request.url = url;
    request.multipart = multipart;
    request.headers = {{"X-Halvix-Auth", signature.toUtf8()}, {"X-Firmware-SHA256", digest.toLatin1()}};
    request.firstByte = firmwareFirstByteTimeout;
    request.afterFirstByte = firmwareReadTimeout;
    request.maxAnswerBytes = maxAnswerBytes;
    const LanHttpAnswer answer = co_await LanHttp::post(std::move(request));

    FirmwareUploadResult result;
    result.status = answer.status;
    result.ok = answer.status >= 200 && answer.status <= 299;
    result.message = result.ok ? QStringLiteral("flashing \u2014 the device will reboot")
                               : QStringLiteral("device rejected the update");
    // The device's own text replaces the default on success and on refusal alike; ok still follows
    // the status alone.
    if (auto m = lanFirmwareAnswerMessage(answer.body)) result.message = *m;
    co_return result;
  } catch (const std::exception& e) {
    co_return lanRefusal(QStringLiteral("upload failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    // Any other failure is still shown to the user as a failed upload.
    co_return lanRefusal(QStringLiteral("upload failed: unknown error"));
  }
}

// Takes a host with or without a port and gives nullopt for anything that does not make a plain
// private host. "localhost:8080" gives port 8080 and path /ping; "localhost" leaves the port to
// the http default.
std::optional<QUrl> LanDeviceClient::pingUrl(const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // These characters could end the host early or move it: in "a@b" the host would be b, not a.
  for (const QChar c : trimmed)
    if (c == u'/' || c == u'@' || c == u'?' || c == u'#' || c == u'\\' || c.isSpace()) return std::nullopt;
  // isPrivateHost drops a port by itself, so the text can be passed before it is split.
  if (!isPrivateHost(trimmed)) return std::nullopt;
  QString host = trimmed;
  std::optional<int> port;
  const qsizetype colon = host.indexOf(u':');
  if (colon >= 0) {
    bool ok = false;
    const int p = host.mid(colon + 1).toInt(&ok);
    // An empty port, as in "localhost:", fails toInt; 0 and 70000 fail the range.
    if (!ok || p <= 0 || p > 65535) return std::nullopt;
    port = p;
    host = host.left(colon);
  }
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  // Strict mode refuses a malformed host instead of repairing it, so the host in the URL is the
  // one that was checked.
  url.setHost(host, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  if (port) url.setPort(*port);
  url.setPath(QStringLiteral("/ping"));
  return url;
}

// Judges by the text alone and looks no name up. Besides "localhost" and names ending in ".local",
// it takes IPv4 literals from the loopback, private and link-local ranges.
bool LanDeviceClient::isPrivateHost(QStringView host) {
  QStringView h = host.trimmed();
  if (h.isEmpty()) return false;
  for (const QChar c : h)
    if (c == u'@' || c == u'/' || c == u'\\' || c == u'?' || c == u'#' || c.isSpace()) return false;
  if (h.startsWith(u'[')) h = h.mid(1);
  if (h.endsWith(u']')) h.chop(1);
  // A single colon introduces a port, which is cut off. "::" marks IPv6 text, which is left whole;
  // "::1" then fails the four-part test and is not private.
  if (h.contains(u':') && !h.contains(u"::")) h = h.left(h.indexOf(u':'));

  if (h == u"localhost" || h.endsWith(u".local")) return true;
  // Needed before the prefix tests: a name such as "10.example" also starts with "10." but is no
  // address.
  const auto parts = lanIpv4Parts(h);
  if (!parts) return false;
  // By the text, not the value: "010.1.1.1" does not start with "10.".
  if (h.startsWith(u"127.") || h.startsWith(u"10.") || h.startsWith(u"192.168.") || h.startsWith(u"169.254."))
    return true;
  // Of the addresses that begin with 172, those with a second part from 16 to 31 are private: 20
  // passes, 32 does not.
  return h.startsWith(u"172.") && (*parts)[1] >= 16 && (*parts)[1] <= 31;
}
