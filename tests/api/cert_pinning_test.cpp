// Public-key pins: the SubjectPublicKeyInfo walk, and the check on live TLS
// connections to the fake backend in both modes.

#include "support/test_world.h"

#include "support/test_ca.h"

#include <QCryptographicHash>
#include <QProcess>

namespace {

QByteArray tlv(quint8 tag, const QByteArray& content) {
  QByteArray out(1, static_cast<char>(tag));
  const qsizetype n = content.size();
  if (n < 0x80) {
    out.append(static_cast<char>(n));
  } else if (n < 0x100) {
    out.append(char(0x81)).append(static_cast<char>(n));
  } else {
    out.append(char(0x82)).append(static_cast<char>(n >> 8)).append(static_cast<char>(n & 0xff));
  }
  return out + content;
}

QByteArray seq(const QByteArray& content) { return tlv(0x30, content); }

const QByteArray kSpki = seq(seq(QByteArray::fromHex("06072a8648ce3d0201")) + tlv(0x03, QByteArray(66, '\x04')));

// A certificate shell around `tbsContent`.
QByteArray certificate(const QByteArray& tbsContent) {
  return seq(seq(tbsContent) + seq(QByteArray::fromHex("06082a8648ce3d040302")) + tlv(0x03, QByteArray(8, '\1')));
}

QByteArray standardTbs(bool withVersion) {
  QByteArray tbs;
  if (withVersion) tbs += tlv(0xA0, tlv(0x02, QByteArray(1, '\2')));
  tbs += tlv(0x02, QByteArray::fromHex("1f2e3d"));
  tbs += seq(QByteArray::fromHex("06082a8648ce3d040302"));  // signature
  tbs += seq("issuer");
  tbs += seq("validity");
  tbs += seq("subject");
  return tbs + kSpki;
}

TEST(CertPinningWalk, FindsTheKeyOrGivesUp) {
  struct Case {
    const char* name;
    QByteArray der;
    std::optional<QByteArray> spki;
  };
  QByteArray fiveLengthBytes = QByteArray::fromHex("3085") + QByteArray(5, '\0') + QByteArray(10, 'x');
  QByteArray overrun = certificate(standardTbs(true));
  overrun.chop(20);
  QByteArray noSerial = standardTbs(true);
  noSerial.replace(tlv(0x02, QByteArray::fromHex("1f2e3d")), QByteArray());
  const std::vector<Case> cases{
      {"v3 certificate", certificate(standardTbs(true)), kSpki},
      {"v1 certificate without a version element", certificate(standardTbs(false)), kSpki},
      {"five length bytes", fiveLengthBytes, std::nullopt},
      {"length past the end", overrun, std::nullopt},
      {"no serial number", certificate(noSerial), std::nullopt},
      {"not a sequence", QByteArray::fromHex("0201"), std::nullopt},
      {"empty", QByteArray(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CertPinning::extractSpki(c.der), c.spki);
  }
  EXPECT_EQ(CertPinning::spkiPinOf(certificate(standardTbs(true))),
            QString::fromLatin1(QCryptographicHash::hash(kSpki, QCryptographicHash::Sha256).toBase64()));
}

// The RFC 7469 pin-sha256 of the test server's key, worked out by openssl.
QString opensslPin(const QString& certPath) {
  QProcess p;
  p.start("sh", {"-c", "openssl x509 -in \"$0\" -pubkey -noout | openssl pkey -pubin -outform der | "
                       "openssl dgst -sha256 -binary | openssl base64 -A",
                 certPath});
  p.waitForFinished(10000);
  return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

TEST(CertPinningWalk, PinOfARealCertificateIsItsRfc7469Pin) {
  const TestCa& ca = TestCa::instance();
  const QString expected = opensslPin(ca.serverCertPath());
  ASSERT_EQ(expected.size(), 44);
  EXPECT_EQ(CertPinning::spkiPinOf(ca.serverCertificate().toDer()), expected);
  EXPECT_EQ(CertPinning::spkiPinOf(ca.caCertificate().toDer()), opensslPin(ca.caCertPath()));
}

TEST(CertPinningWalk, PinTableFromBuildSettings) {
  CertPinning::setPinTable(std::nullopt);
  CertPinning::setMode(std::nullopt);
  const QJsonObject before = BuildSettings::instance().overrides();
  BuildSettings::instance().setOverrides(QJsonObject{
      {"certificatePins", QJsonObject{{"api.example", QJsonArray{"pinA", "pinB"}}, {"empty.example", QJsonArray{}}}},
      {"certificatePinMode", "enforce"}});
  EXPECT_TRUE(CertPinning::isPinned("api.example"));
  EXPECT_FALSE(CertPinning::isPinned("empty.example"));
  EXPECT_FALSE(CertPinning::isPinned("API.example"));  // exact host text
  EXPECT_EQ(CertPinning::mode(), PinMode::enforce);
  BuildSettings::instance().setOverrides(before);
  EXPECT_EQ(CertPinning::mode(), PinMode::reportOnly);
  EXPECT_EQ(CertPinning::modeText(PinMode::reportOnly), "PinMode.reportOnly");
}

class PinningTest : public ApiWorld {
protected:
  QString serverPin() const { return *CertPinning::spkiPinOf(TestCa::instance().serverCertificate().toDer()); }
};

TEST_F(PinningTest, LiveConnectionsByPinAndMode) {
  struct Case {
    const char* name;
    QStringList pins;  // for 127.0.0.1; empty: not pinned
    PinMode mode;
    bool answered;
    bool mismatchNoted;
  };
  const QString wrong = QString(43, u'A') + u'=';
  const std::vector<Case> cases{
      {"host not in the table", {}, PinMode::enforce, true, false},
      {"matching pin", {wrong, serverPin()}, PinMode::enforce, true, false},
      {"mismatch in report-only mode", {wrong}, PinMode::reportOnly, true, true},
      {"mismatch when enforcing", {wrong}, PinMode::enforce, false, true},
  };
  backend.on("GET", "/ping", FakeReply::json(QJsonObject{{"success", true}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedNetwork::manager().clearConnectionCache();
    QHash<QString, QStringList> table;
    if (!c.pins.isEmpty()) table.insert("127.0.0.1", c.pins);
    CertPinning::setPinTable(table);
    CertPinning::setMode(c.mode);
    QStringList noted;
    CertPinning::setMismatchListener([&noted](const QString& host, const QString&) { noted << host; });
    crashes->events.clear();
    clock.advance(Millis(7000));

    ApiRequestOptions options;
    options.authenticated = false;
    const ApiOutcome out = call("/ping", options);
    EXPECT_EQ(out.response.has_value(), c.answered) << out.message;
    EXPECT_EQ(!noted.isEmpty(), c.mismatchNoted);
    if (c.mismatchNoted) {
      EXPECT_EQ(noted.value(0), "127.0.0.1");
    }
    if (!c.answered) {
      EXPECT_EQ(out.status, 0);
      EXPECT_EQ(out.message, "Network error");
      const auto reports = crashes->at("api.transport");
      ASSERT_EQ(reports.size(), 1);
      EXPECT_EQ(reports[0].tags.value("transport_kind"), "transport");
    }
  }
}

}  // namespace
