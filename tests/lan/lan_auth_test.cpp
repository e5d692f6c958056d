// LAN signatures: fixed vectors, the verification table, the replay cache.

#include "core/app_root/account_session.h"
#include "lan_world.h"

#include <gtest/gtest.h>

#include <QSet>

#include <limits>
#include <vector>

namespace {

// Checks how LAN requests are signed and which signatures are accepted. Fixed vectors pin the
// signed text and its MAC; the LanVerify fixture then stores a credential, builds good and damaged
// signatures and passes them to the verifier on a fake clock. Accepted nonces go into a replay
// cache shared through LanCallAuth, and its size shows which requests took a place. Order matters
// within the tests, because an accepted signature is refused the second time.
const QString body = QStringLiteral(R"({"deviceId":"d1","socketId":"2","status":true})");
const QString nonce = QStringLiteral("AAECAwQFBgcI");

}  // namespace

TEST(LanAuthVectors, MatchAnIndependentHmac) {
  // The signed text is the method in upper case, the path, the time and the nonce, each ended by a
  // line feed, and then the body as it is.
  EXPECT_EQ(LanAuth::canonical(body, "post", nonce, "/status", 1765000000),
            QString("POST\n/status\n1765000000\nAAECAwQFBgcI\n") + body);
  // Computed outside this code base (Python's hmac).
  EXPECT_EQ(LanAuth::sign(body, "POST", nonce, "/status", lanTestKey, "kid-1", 1765000000),
            "kid-1:1765000000:AAECAwQFBgcI:8129FUo67pTX2wOvEvi4OIgOqnIu1s3e9sWDEav2CKE=");
  // Unpadded and URL-safe spellings of the same key sign alike.
  for (const char* key : {"yMnKy8zNzs_Q0dLT1NXW19jZ2tvc3d7f4OHi4-Tl5uc", "  yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5uc "})
    EXPECT_EQ(LanAuth::mac(body, "POST", nonce, "/status", key, 1765000000),
              "8129FUo67pTX2wOvEvi4OIgOqnIu1s3e9sWDEav2CKE=")
        << key;
  // A key longer than a block is hashed first.
  const QString longKey = QString::fromLatin1(QByteArray(100, 7).toBase64());
  EXPECT_EQ(LanAuth::mac("", "GET", nonce, "/stream", longKey, 1765000000),
            "WX6Zg/JwLJVB630PomwjJGfoTShdwWAUesXSJfcLOzY=");
  // An empty body adds nothing, so the text ends with the line feed after the nonce.
  EXPECT_TRUE(LanAuth::canonical("", "GET", nonce, "/stream", 1).endsWith(nonce + u'\n'));
  // A key that cannot be decoded gives an empty signature instead of one made from part of the
  // key.
  EXPECT_TRUE(LanAuth::sign(body, "POST", nonce, "/status", "not base64!", "kid-1", 1).isEmpty());
  // Spaces are trimmed and the length is padded to a multiple of four: five characters get three
  // equals signs.
  EXPECT_EQ(LanAuth::normalizeB64(" abcde "), "abcde===");
}

TEST(LanAuthVectors, NoncesAreTwelveUrlSafeCharactersAndDiffer) {
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString n = LanAuth::newNonce();
    ASSERT_EQ(n.size(), 12) << n.toStdString();
    for (const QChar c : n) ASSERT_TRUE(c.isLetterOrNumber() || c == u'-' || c == u'_') << n.toStdString();
    seen.insert(n);
  }
  // A set drops duplicates, so 200 entries after 200 draws means that no nonce came twice.
  EXPECT_EQ(seen.size(), 200);
}

class LanVerify : public LanWorld {
protected:
  void SetUp() override {
    LanWorld::SetUp();
    storeCredential("u1", lanTestKeyId, lanTestKey);
  }
  // The defaults give a signature that verifies. A test overrides one argument to break just that
  // property, while the body, method and path stay fixed.
  QString signedAt(qint64 ts, const QString& n = nonce, const QString& keyId = lanTestKeyId,
                   const QString& key = lanTestKey) const {
    return LanAuth::sign(body, "POST", n, "/status", key, keyId, ts);
  }
};

TEST_F(LanVerify, RefusesEveryBadSignatureAndBurnsNoNonceDoingSo) {
  const qint64 now = LanAuth::nowSeconds();
  const QString good = signedAt(now);
  QString wrongMac = good;
  // The MAC ends in one padding character, so the edit hits the last character before it. An A
  // becomes B and anything else becomes A, so the result always differs.
  wrongMac[wrongMac.size() - 2] = wrongMac[wrongMac.size() - 2] == u'A' ? u'B' : u'A';
  const QStringList parts = good.split(u':');

  struct Case {
    const char* what;
    std::optional<QString> signature;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"no signature", std::nullopt, false},
      {"three parts", parts.mid(0, 3).join(u':'), false},
      {"five parts", good + ":x", false},
      {"empty nonce", QStringList{parts[0], parts[1], "", parts[3]}.join(u':'), false},
      {"empty key id", QStringList{"", parts[1], parts[2], parts[3]}.join(u':'), false},
      {"empty MAC", QStringList{parts[0], parts[1], parts[2], ""}.join(u':'), false},
      {"ts not a number", QStringList{parts[0], "12a", parts[2], parts[3]}.join(u':'), false},
      {"foreign key id", signedAt(now, nonce, "kid-2"), false},
      {"other key", signedAt(now, nonce, lanTestKeyId, QString::fromLatin1(QByteArray(32, 1).toBase64())), false},
      {"one MAC character off", wrongMac, false},
      {"signed 31 s ago", signedAt(now - 31), false},
      {"signed 31 s ahead", signedAt(now + 31), false},
      // The failures above used this nonce: it must still be fresh.
      {"good", good, true},
      {"replayed", good, false},
      {"30 s ago", signedAt(now - 30, "AAAAAAAAAAA1"), true},
      {"30 s ahead", signedAt(now + 30, "AAAAAAAAAAA2"), true},
  };
  // The rows run in order against one cache. The failing rows that carry the shared nonce leave it
  // unused, "good" then consumes it, and "replayed" finds it taken. The time rows show that the
  // window includes 30 seconds on both sides and excludes 31.
  for (const Case& c : cases) EXPECT_EQ(verify(body, c.signature), c.accepted) << c.what;
  // This and the next check use nonces of their own, so a refusal cannot come from the replay
  // cache.
  EXPECT_FALSE(verify(body + " ", signedAt(now, "AAAAAAAAAAA3"))) << "another body";
  EXPECT_FALSE(verify(body, signedAt(now, "AAAAAAAAAAA4"), "POST", "/other")) << "another path";
  // Three requests were accepted: the good one and the two at 30 seconds.
  EXPECT_EQ(LanCallAuth::replayCacheSize(), 3);
}

// Each of these carries a correct MAC: only the nonce's form or the time's
// range can refuse it.
TEST_F(LanVerify, RefusesNoncesOfAnotherFormAndTimesAtTheEndsOfTheRange) {
  const qint64 now = LanAuth::nowSeconds();
  // A line feed in the nonce moves the body's first line into it: the same
  // canonical text, the same MAC, and a nonce never seen.
  const QString captured = LanAuth::sign("first\nsecond", "POST", nonce, "/status", lanTestKey, lanTestKeyId, now);
  // Both signed texts end in the nonce, a line feed, "first", a line feed and "second". The first
  // signature has the nonce alone and both words in the body; this one has moved "first" into the
  // nonce.
  const QString shifted = LanAuth::sign("second", "POST", nonce + "\nfirst", "/status", lanTestKey, lanTestKeyId, now);
  // Everything from the fourth part on is the MAC. If the two differed, the refusal below would
  // prove nothing about the nonce's form.
  ASSERT_EQ(captured.section(u':', 3), shifted.section(u':', 3));
  ASSERT_TRUE(verify("first\nsecond", captured));
  EXPECT_FALSE(verify("second", shifted)) << "line feed in the nonce";

  struct Case {
    const char* what;
    QString nonce;
    qint64 ts;
  };
  const std::vector<Case> cases = {
      {"11 characters", "AAECAwQFBgc", now},
      {"13 characters", "AAECAwQFBgcIJ", now},
      {"standard alphabet", "AAECAwQFBg+/", now},
      {"padding", "AAECAwQFBg==", now},
      {"a space", "AAECAwQF Bgc", now},
      {"non-ASCII letter", QStringLiteral("AAECAwQFBgc\u00e9"), now},
      {"minimum 64-bit time", "AAAAAAAAAAB1", std::numeric_limits<qint64>::min()},
      {"maximum 64-bit time", "AAAAAAAAAAB2", std::numeric_limits<qint64>::max()},
  };
  for (const Case& c : cases) EXPECT_FALSE(verify(body, signedAt(c.ts, c.nonce))) << c.what;
  // The true difference is 2^64 - 1, which does not fit in 64 signed bits. Wrapped around it would
  // be -1 and look like one second.
  EXPECT_FALSE(LanAuth::withinWindow(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()));
  // Near the lower end a difference of exactly 30 still counts as inside the window.
  EXPECT_TRUE(LanAuth::withinWindow(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min() + 30));
  // Only the captured request was accepted, so it holds the one entry.
  EXPECT_EQ(LanCallAuth::replayCacheSize(), 1);
}

TEST_F(LanVerify, StoredKeyWithoutPaddingOrInUrlAlphabetVerifiesTheSame) {
  for (const char* stored : {"yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5uc", "yMnKy8zNzs_Q0dLT1NXW19jZ2tvc3d7f4OHi4-Tl5uc"}) {
    AccountSession::current().destroy<LanCredentials>();  // read again from the secure storage
    storeCredential("u1", lanTestKeyId, stored);
    // A new nonce for each spelling keeps the replay check out of the result.
    EXPECT_TRUE(verify(body, signedAt(LanAuth::nowSeconds(), LanAuth::newNonce()))) << stored;
  }
}

TEST_F(LanVerify, AFloodOfForgedRequestsEvictsNothing) {
  const qint64 now = LanAuth::nowSeconds();
  const QString captured = signedAt(now);
  ASSERT_TRUE(verify(body, captured));
  const QString otherKey = QString::fromLatin1(QByteArray(32, 9).toBase64());
  // More requests than the cache can hold, all signed with a wrong key. If refused requests took
  // places, the captured pair would be pushed out or the cache would fill up.
  for (int i = 0; i < LanCallAuth::replayCapacity + 500; ++i)
    ASSERT_FALSE(verify(body, signedAt(now, LanAuth::newNonce(), lanTestKeyId, otherKey)));
  EXPECT_EQ(LanCallAuth::replayCacheSize(), 1);
  EXPECT_FALSE(verify(body, captured)) << "the captured request replays after the flood";
}

TEST_F(LanVerify, AFullCacheRefusesUntilItsPairsAgeOut) {
  const qint64 now = LanAuth::nowSeconds();
  // consumeNonce returns false for a pair it has not seen and true for a known one, so this loop
  // fills the cache with distinct pairs.
  for (int i = 0; i < LanCallAuth::replayCapacity; ++i)
    ASSERT_FALSE(LanCallAuth::consumeNonce(lanTestKeyId, QString::number(i), now));
  const QString fresh = signedAt(now, "AAAAAAAAAAAz");
  EXPECT_FALSE(verify(body, fresh)) << "no room without dropping a pair that may still be replayed";
  EXPECT_TRUE(LanCallAuth::consumeNonce(lanTestKeyId, "0", now)) << "the oldest pair is still known";

  // One second past the window. The old pairs could no longer pass the time check, so they may be
  // dropped to make room.
  clock.advance(Millis(31000));
  EXPECT_TRUE(verify(body, signedAt(LanAuth::nowSeconds(), "AAAAAAAAAAAy")));
  EXPECT_EQ(LanCallAuth::replayCacheSize(), 1);
}

TEST_F(LanVerify, BeaconsSignAndVerifyAsBeacons) {
  const auto beacon = runTask(LanCallAuth::signBeacon("{\"v\":1}")).value_or(std::nullopt);
  ASSERT_TRUE(beacon);
  EXPECT_TRUE(LanAuth::verify("{\"v\":1}", beacon, "BEACON", "/call/beacon", lanTestKey, lanTestKeyId));
  // The method is part of the signed text, so a beacon cannot be passed off as a POST. The refusal
  // also leaves the nonce unused, and the next check depends on that.
  EXPECT_FALSE(verify("{\"v\":1}", beacon, "POST", "/call/beacon"));
  EXPECT_TRUE(runTask(LanCallAuth::verifyBeacon(beacon, "{\"v\":1}")).value_or(false));
  // The fallback is the value that fails the check, so a task that yields nothing cannot pass as a
  // refusal.
  EXPECT_FALSE(runTask(LanCallAuth::verifyBeacon(beacon, "{\"v\":1}")).value_or(true)) << "replayed";
}
