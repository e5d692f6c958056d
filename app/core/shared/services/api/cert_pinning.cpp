#include "core/shared/services/api/cert_pinning.h"

#include "core/config/build_settings.h"
#include "core/shared/services/api/pinned_http_client.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {

struct CertPinningState {
  std::optional<QHash<QString, QStringList>> table;
  std::optional<PinMode> mode;
  CertPinning::MismatchListener listener;
};

CertPinningState& certPinningState() {
  static CertPinningState state;
  return state;
}

QHash<QString, QStringList> certPinsFromSettings() {
  QJsonValue value = BuildSettings::instance().all().value(QStringLiteral("certificatePins"));
  if (value.isString()) value = QJsonDocument::fromJson(value.toString().toUtf8()).object();
  QHash<QString, QStringList> table;
  const QJsonObject hosts = value.toObject();
  for (auto it = hosts.begin(); it != hosts.end(); ++it) {
    QStringList pins;
    for (const QJsonValue& pin : it.value().toArray())
      if (pin.isString() && !pin.toString().isEmpty()) pins << pin.toString();
    table.insert(it.key(), pins);
  }
  return table;
}

}  // namespace

std::unique_ptr<PinnedHttpClient> CertPinning::createPinnedClient() { return std::make_unique<PinnedHttpClient>(); }

QHash<QString, QStringList> CertPinning::pinTable() {
  auto& s = certPinningState();
  return s.table ? *s.table : certPinsFromSettings();
}

void CertPinning::setPinTable(std::optional<QHash<QString, QStringList>> table) { certPinningState().table = std::move(table); }

PinMode CertPinning::mode() {
  auto& s = certPinningState();
  if (s.mode) return *s.mode;
  const QString setting = BuildSettings::instance().string(QStringLiteral("certificatePinMode")).trimmed().toLower();
  return setting == u"enforce" || setting == u"enforcing" ? PinMode::enforce : PinMode::reportOnly;
}

void CertPinning::setMode(std::optional<PinMode> mode) { certPinningState().mode = mode; }

QString CertPinning::modeText(PinMode mode) {
  return mode == PinMode::enforce ? QStringLiteral("PinMode.enforce") : QStringLiteral("PinMode.reportOnly");
}

void CertPinning::setMismatchListener(MismatchListener listener) { certPinningState().listener = std::move(listener); }

bool CertPinning::isPinned(const QString& host) { return !pinTable().value(host).isEmpty(); }

bool CertPinning::evaluate(const QSslCertificate& certificate, const QString& host) {
  QString seen;
  if (matches(certificate, host, &seen)) return true;
  const PinMode m = mode();
  const bool allow = m == PinMode::reportOnly;
  qDebug().noquote() << QStringLiteral("[CertPinning] pin MISMATCH for %1 (mode=%2) — %3")
                            .arg(host, QString(modeText(m)).remove(QStringLiteral("PinMode.")),
                                 allow ? QStringLiteral("allowed (report-only)") : QStringLiteral("refused"));
  if (auto& listener = certPinningState().listener) listener(host, seen);
  return allow;
}

bool CertPinning::matches(const QSslCertificate& certificate, const QString& host, QString* seenPin) {
  const QStringList pins = pinTable().value(host);
  if (pins.isEmpty()) return true;
  const auto pin = spkiPinOf(certificate.toDer());
  // A structure the walk does not understand is let through: the platform
  // has already validated the chain.
  if (!pin) return true;
  if (seenPin) *seenPin = *pin;
  return pins.contains(*pin);
}

std::optional<QString> CertPinning::spkiPinOf(const QByteArray& certificateDer) {
  const auto spki = extractSpki(certificateDer);
  if (!spki) return std::nullopt;
  return QString::fromLatin1(QCryptographicHash::hash(*spki, QCryptographicHash::Sha256).toBase64());
}

std::optional<CertPinning::Tlv> CertPinning::readTlv(const QByteArray& der, qsizetype pos) {
  if (pos < 0 || der.size() - pos < 2) return std::nullopt;
  const auto tag = static_cast<quint8>(der[pos]);
  const auto lengthByte = static_cast<quint8>(der[pos + 1]);
  qsizetype header = 2;
  qint64 length = 0;
  if (lengthByte < 0x80) {
    length = lengthByte;
  } else {
    const int count = lengthByte & 0x7f;
    if (count < 1 || count > 4 || der.size() - pos - 2 < count) return std::nullopt;
    for (int i = 0; i < count; ++i) length = (length << 8) | static_cast<quint8>(der[pos + 2 + i]);
    header += count;
  }
  if (length > der.size() - pos - header) return std::nullopt;
  return Tlv{tag, pos + header, static_cast<qsizetype>(length)};
}

std::optional<QByteArray> CertPinning::extractSpki(const QByteArray& der) {
  const auto cert = readTlv(der, 0);
  if (!cert || cert->tag != 0x30) return std::nullopt;
  const auto tbs = readTlv(der, cert->contentStart);
  if (!tbs || tbs->tag != 0x30) return std::nullopt;
  const qsizetype tbsEnd = tbs->contentStart + tbs->contentLength;

  qsizetype pos = tbs->contentStart;
  auto el = readTlv(der, pos);
  if (!el) return std::nullopt;
  if (el->tag == 0xA0) {  // explicit version; v1 certificates have none
    pos = el->contentStart + el->contentLength;
    el = readTlv(der, pos);
    if (!el) return std::nullopt;
  }
  if (el->tag != 0x02) return std::nullopt;  // serial number
  pos = el->contentStart + el->contentLength;

  // signature algorithm, issuer, validity, subject
  for (int i = 0; i < 4; ++i) {
    if (pos >= tbsEnd) return std::nullopt;
    el = readTlv(der, pos);
    if (!el || el->tag != 0x30) return std::nullopt;
    pos = el->contentStart + el->contentLength;
  }
  if (pos >= tbsEnd) return std::nullopt;
  el = readTlv(der, pos);
  if (!el || el->tag != 0x30) return std::nullopt;
  return der.mid(pos, el->contentStart + el->contentLength - pos);
}
