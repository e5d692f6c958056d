// Public-key pins: the key the TLS library parsed, and the check on live TLS
// connections to the fake backend in both modes.

#include "core/shared/services/api/shared_network.h"
#include "support/test_world.h"

#include "support/test_ca.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// With `sh -c`, the first argument after the script is $0 and the next ones $1, $2. Paths
// therefore reach openssl through quoted parameters and need no escaping inside the script text.
// The call blocks for at most 20 seconds and returns standard output only, trimmed. Callers get no
// exit status, so they judge success by the result itself, such as a certificate that is not null.
QString runShell(const QString& script, const QStringList& args) {
  QProcess p;
  p.start("sh", QStringList{"-c", script} + args);
  p.waitForFinished(20000);
  return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// The RFC 7469 pin-sha256 of a certificate's key, worked out by openssl.
QString opensslPin(const QString& certPath) {
  // The key leaves the certificate as PEM, becomes DER, and is hashed to raw bytes before base64,
  // where -A keeps the output on one line. None of this goes through CertPinning, so the expected
  // value is independent of the code under test.
  return runShell("openssl x509 -in \"$0\" -pubkey -noout | openssl pkey -pubin -outform der | "
                  "openssl dgst -sha256 -binary | openssl base64 -A",
                  {certPath});
}

// Expects the complete SubjectPublicKeyInfo in DER, not just the key bits, and gives the same text
// form as opensslPin: a 32-byte digest in base64, 44 characters with one '=' at the end.
QString pinOfDer(const QByteArray& der) {
  return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toBase64());
}

// Certificates made now: each carries its own key, and in an extension the
// complete SubjectPublicKeyInfo of a second key, the decoy.
struct DecoyCertificate {
  QSslCertificate certificate;
  // The PEM file inside the caller's temporary directory; it can be read only while that directory
  // object lives.
  QString path;
  QString decoyPin;
};

// The name prefixes all three files, so several certificates can share one directory. The
// algorithm is "EC" or "RSA" and applies to the certificate's own key; the decoy is an EC key in
// both cases.
DecoyCertificate makeDecoyCertificate(const QTemporaryDir& dir, const QString& name, const QString& keyAlgorithm) {
  const QString decoyKey = dir.filePath(name + "-decoy.pem");
  const QString key = dir.filePath(name + "-key.pem");
  const QString cert = dir.filePath(name + ".pem");
  // od prints the public key as spaced hex over several lines, and tr joins it, because the DER:
  // value given to openssl below has to be one argument of plain hex.
  const QString decoyDerHex = runShell(
      "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out \"$0\" 2>/dev/null && "
      "openssl pkey -in \"$0\" -pubout -outform der | od -An -v -tx1 | tr -d ' \\n'",
      {decoyKey});
  // Hashing the bytes decoded from that same hex ties the decoy pin to exactly what goes into the
  // extension.
  const QByteArray decoyDer = QByteArray::fromHex(decoyDerHex.toLatin1());
  const QString keyOptions = keyAlgorithm == "RSA" ? "-pkeyopt rsa_keygen_bits:2048" : "-pkeyopt ec_paramgen_curve:P-256";
  runShell("openssl genpkey -algorithm " + keyAlgorithm + " " + keyOptions +
               " -out \"$0\" 2>/dev/null && openssl req -x509 -key \"$0\" -out \"$1\" -subj /CN=pin.test -days 2 "
               "-addext \"1.3.6.1.4.1.55555.1=DER:$2\" 2>/dev/null",
           {key, cert, decoyDerHex});
  const auto certs = QSslCertificate::fromPath(cert);
  // value(0) yields a null certificate when nothing could be read from the file; both tests assert
  // on that before they go on.
  return {certs.value(0), cert, pinOfDer(decoyDer)};
}

// Code that took its key bytes from the extension would return decoyPin and fail the comparison
// with openssl's answer. EC and RSA are both tried because their key structures differ in form and
// length.
TEST(CertPinningKey, PinIsThatOfTheKeyTheConnectionUses) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const TestCa& ca = TestCa::instance();
  EXPECT_EQ(CertPinning::spkiPinOf(ca.serverCertificate()), opensslPin(ca.serverCertPath()));
  EXPECT_EQ(CertPinning::spkiPinOf(ca.caCertificate()), opensslPin(ca.caCertPath()));
  // A certificate without a key gives no pin at all, rather than the hash of empty input.
  EXPECT_FALSE(CertPinning::spkiPinOf(QSslCertificate()).has_value());

  for (const char* algorithm : {"EC", "RSA"}) {
    SCOPED_TRACE(algorithm);
    const DecoyCertificate made = makeDecoyCertificate(dir, algorithm, algorithm);
    ASSERT_FALSE(made.certificate.isNull());
    ASSERT_EQ(made.decoyPin.size(), 44);
    const QString own = opensslPin(made.path);
    // 32 digest bytes make 44 base64 characters. If openssl could not be run, the text would be
    // empty and the test would stop here.
    ASSERT_EQ(own.size(), 44);
    EXPECT_EQ(CertPinning::spkiPinOf(made.certificate), own);
    EXPECT_NE(own, made.decoyPin);
  }
}

// evaluate() answers whether the connection may go on, and the listener shows whether a mismatch
// was noticed. The two are separate: in report-only mode a certificate with no readable key is
// allowed but still reported.
TEST(CertPinningKey, EnforcingRefusesADecoyPinAndAnUnreadableKey) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const DecoyCertificate made = makeDecoyCertificate(dir, "enforce", "EC");
  ASSERT_FALSE(made.certificate.isNull());
  struct Case {
    const char* name;
    QSslCertificate certificate;
    QString pin;
    PinMode mode;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"own key pinned", made.certificate, opensslPin(made.path), PinMode::enforce, true},
      {"only the key in the extension pinned", made.certificate, made.decoyPin, PinMode::enforce, false},
      {"no readable key, enforcing", QSslCertificate(), made.decoyPin, PinMode::enforce, false},
      {"no readable key, report-only", QSslCertificate(), made.decoyPin, PinMode::reportOnly, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CertPinning::setPinTable(QHash<QString, QStringList>{{"pin.test", {c.pin}}});
    CertPinning::setMode(c.mode);
    QStringList noted;
    // The listener holds a reference to this round's list, so it has to be replaced in the next
    // round and removed after the loop, before anything else calls evaluate().
    CertPinning::setMismatchListener([&noted](const QString& host, const QString&) { noted << host; });
    EXPECT_EQ(CertPinning::evaluate(c.certificate, "pin.test"), c.allowed);
    // The listener stays silent only for the first row. In the report-only row, allowed is true
    // but the mode is not enforce, so the right side is false and the list must hold an entry.
    EXPECT_EQ(noted.isEmpty(), c.allowed && c.mode == PinMode::enforce);
  }
  // Table, mode and listener are static state shared by the whole process; left in place, they
  // would leak into later tests.
  CertPinning::setPinTable(std::nullopt);
  CertPinning::setMode(std::nullopt);
  CertPinning::setMismatchListener({});
}

TEST(CertPinningKey, PinTableFromBuildSettings) {
  // Values set directly have to be cleared first, so that the table and the mode come from the
  // build settings.
  CertPinning::setPinTable(std::nullopt);
  CertPinning::setMode(std::nullopt);
  const QJsonObject before = BuildSettings::instance().overrides();
  BuildSettings::instance().setOverrides(QJsonObject{
      {"certificatePins", QJsonObject{{"api.example", QJsonArray{"pinA", "pinB"}}, {"empty.example", QJsonArray{}}}},
      {"certificatePinMode", "enforce"}});
  EXPECT_TRUE(CertPinning::isPinned("api.example"));
  // A host listed with no pins counts as not pinned, so an empty list does not block it.
  EXPECT_FALSE(CertPinning::isPinned("empty.example"));
  EXPECT_FALSE(CertPinning::isPinned("API.example"));  // exact host text
  EXPECT_EQ(CertPinning::mode(), PinMode::enforce);
  BuildSettings::instance().setOverrides(before);
  // No setter ran in between, so mode() must follow the settings as they change; without the
  // override it falls back to report-only.
  EXPECT_EQ(CertPinning::mode(), PinMode::reportOnly);
  EXPECT_EQ(CertPinning::modeText(PinMode::reportOnly), "PinMode.reportOnly");
}

class PinningTest : public ApiWorld {
protected:
  // Dereferences the result unchecked, so the test CA's server certificate must have a readable
  // key.
  QString serverPin() const { return *CertPinning::spkiPinOf(TestCa::instance().serverCertificate()); }
};

TEST_F(PinningTest, LiveConnectionsByPinAndMode) {
  struct Case {
    const char* name;
    QStringList pins;  // for 127.0.0.1; empty: not pinned
    PinMode mode;
    bool answered;
    bool mismatchNoted;
  };
  // 43 characters plus '=' have the length and shape of a real pin, so the rows that use it test a
  // mismatch and not a malformed entry.
  const QString wrong = QString(43, u'A') + u'=';
  // The matching row lists the wrong pin first: one match anywhere in the list is enough.
  const std::vector<Case> cases{
      {"host not in the table", {}, PinMode::enforce, true, false},
      {"matching pin", {wrong, serverPin()}, PinMode::enforce, true, false},
      {"mismatch in report-only mode", {wrong}, PinMode::reportOnly, true, true},
      {"mismatch when enforcing", {wrong}, PinMode::enforce, false, true},
  };
  backend.on("GET", "/ping", FakeReply::json(QJsonObject{{"success", true}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A connection kept from the previous row could be reused without a new handshake, and this
    // row's pins would then not be put to the test.
    SharedNetwork::manager().clearConnectionCache();
    QHash<QString, QStringList> table;
    // An unpinned host is left out of the table entirely, not entered with an empty list.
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
      // The refused connection never yields an HTTP answer, hence status 0 and the general
      // message; the reason appears only in the crash report checked below.
      EXPECT_EQ(out.status, 0);
      EXPECT_EQ(out.message, "Network error");
      const auto reports = crashes->at("api.transport");
      ASSERT_EQ(reports.size(), 1);
      EXPECT_EQ(reports[0].tags.value("transport_kind"), "transport");
    }
  }
}

}  // namespace
