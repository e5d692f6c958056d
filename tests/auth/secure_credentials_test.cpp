// Saved sign-in names and passwords: a password is kept and handed out only
// behind a biometric check; without biometrics only the name is kept.

#include "auth_test_support.h"

#include "core/services/session/secure_credentials.h"
#include "platform/biometric_authenticator.h"

namespace {

// Stands in for the device's biometric check. The answers come from plain fields read when each
// coroutine runs, so a test can change them between two calls. Support and the ability to check
// share one flag.
class FakeBiometrics final : public BiometricAuthenticator {
public:
  bool supported = true;
  QList<BiometricKind> enrolled{BiometricKind::fingerprint};
  bool verifies = true;
  QList<BiometricPrompt> prompts;
  QCoro::Task<bool> isDeviceSupported() override { co_return supported; }
  QCoro::Task<bool> canCheckBiometrics() override { co_return supported; }
  QCoro::Task<QList<BiometricKind>> enrolledBiometrics() override { co_return QList<BiometricKind>(enrolled); }
  QCoro::Task<bool> authenticate(BiometricPrompt prompt) override {
    // Recorded before the answer is given, so a refused check leaves its prompt here too.
    prompts.append(prompt);
    co_return verifies;
  }
};

class SecureCredentialsTest : public TestWorld {
protected:
  // The installed instance owns the fake. The raw pointer is taken before the move, which empties
  // the unique_ptr, and the returned reference is good only while this fake stays installed.
  FakeBiometrics& installBiometrics() {
    auto fake = std::make_unique<FakeBiometrics>();
    auto* raw = fake.get();
    BiometricAuthenticator::setInstance(std::move(fake));
    return *raw;
  }
  // Keeps just the entries under the "sc_" prefix, so that whatever else is in the store does not
  // disturb the exact comparisons in the tests.
  QMap<QString, QString> credentialEntries() const {
    QMap<QString, QString> out;
    const auto all = store->contents();
    for (auto it = all.begin(); it != all.end(); ++it)
      if (it.key().startsWith("sc_")) out.insert(it.key(), it.value());
    return out;
  }
};

TEST_F(SecureCredentialsTest, WithoutBiometricsOnlyTheNameIsKeptAndNothingIsHandedOut) {
  signIn("u1");
  // Saving must also remove a password that is already there: the comparison below allows the name
  // alone, so a leftover "stale" would fail it.
  store->seed(SecureCredentials::passwordKey("u1"), "stale");  // from an earlier run
  runTask(SecureCredentials::saveForUser(" u1 ", "Ann@Example.com", "pw"));
  EXPECT_EQ(credentialEntries(), (QMap<QString, QString>{{"sc_user:u1", "Ann@Example.com"}}));
  // The task's own optional sits inside the one from runTask. value_or flattens the two, so an
  // empty outer value reads like "no name"; the bool checks below compare the outer optional and
  // would fail on an empty one.
  EXPECT_EQ(runTask(SecureCredentials::peekUsername()).value_or(std::nullopt), std::optional<QString>("Ann@Example.com"));
  EXPECT_EQ(runTask(SecureCredentials::hasSavedCredentials()), std::optional<bool>(false));
  EXPECT_EQ(runTask(SecureCredentials::isBiometricAvailable()), std::optional<bool>(false));
  EXPECT_EQ(runTask(SecureCredentials::deviceHasNoLock()), std::optional<bool>(true));
  EXPECT_FALSE(runTask(SecureCredentials::getWithBiometric("Use Face ID to sign in", std::nullopt)).value_or(std::nullopt));
  EXPECT_EQ(runTask(SecureCredentials::authenticate()), std::optional<bool>(false));
}

TEST_F(SecureCredentialsTest, BehindABiometricCheckThePairIsKeptAndReturnedOnlyWhenVerified) {
  auto& bio = installBiometrics();
  signIn("u1");
  runTask(SecureCredentials::saveForUser("u1", "ann", "pw"));
  runTask(SecureCredentials::saveForUser("   ", "nobody", "pw"));
  EXPECT_EQ(credentialEntries().size(), 2) << "a blank user id saves nothing";
  EXPECT_EQ(runTask(SecureCredentials::hasSavedCredentials()), std::optional<bool>(true));
  // No user id is passed, yet the pair saved for u1 comes back. The calls further down name the
  // user.
  const auto pair = runTask(SecureCredentials::getWithBiometric("Use Face ID to sign in", std::nullopt)).value_or(std::nullopt);
  ASSERT_TRUE(pair);
  EXPECT_EQ(*pair, (SavedCredentials{"ann", "pw"}));
  // hasSavedCredentials ran earlier, so a count of 1 also shows that asking whether a pair exists
  // raises no prompt. It is an ASSERT because the next lines index the list.
  ASSERT_EQ(bio.prompts.size(), 1);
  EXPECT_TRUE(bio.prompts[0].biometricOnly);
  EXPECT_EQ(bio.prompts[0].reason, "Use Face ID to sign in");

  bio.verifies = false;
  EXPECT_FALSE(runTask(SecureCredentials::getWithBiometric("r", QString("u1"))).value_or(std::nullopt));
  // Verification is switched on again first, which leaves the empty password as the sole reason
  // for the refusal below.
  bio.verifies = true;
  store->seed(SecureCredentials::passwordKey("u1"), "");
  EXPECT_FALSE(runTask(SecureCredentials::getWithBiometric("r", QString("u1"))).value_or(std::nullopt))
      << "a name with an empty password is not a saved pair";
  EXPECT_EQ(runTask(SecureCredentials::hasSavedCredentials()), std::optional<bool>(false));

  // Choosing not to keep the password drops it.
  runTask(SecureCredentials::saveForUser("u1", "ann", "pw"));
  // The save just above put a real password back in place of the seeded empty one, so there is
  // something to drop here.
  runTask(SecureCredentials::rememberSignInNameOnly("u1", "ann"));
  EXPECT_EQ(credentialEntries(), (QMap<QString, QString>{{"sc_user:u1", "ann"}}));
}

TEST_F(SecureCredentialsTest, FindsTheAccountBehindATypedNameAndWipesPerUser) {
  // Both a and b match the typed name once spaces and case are ignored, while x has no entry and
  // must be passed over without ending the search.
  store->seed("sc_user:a", "  Ann@Example.COM ");
  store->seed("sc_user:b", "ann@example.com");
  store->seed("sc_pass:b", "pw");
  EXPECT_EQ(runTask(SecureCredentials::userIdForIdentifier(" ann@example.com", {"x", "a", "b"})).value_or(std::nullopt),
            std::optional<QString>("a"))
      << "trimmed, any case, first candidate wins";
  // The "?" fallback differs from nullopt, so an empty outer value fails the check and cannot pass
  // for "no account found".
  EXPECT_EQ(runTask(SecureCredentials::userIdForIdentifier("  ", {"a"})).value_or(std::optional<QString>("?")),
            std::nullopt);
  // A store that cannot be read must surface as an exception; answering "no such account" would
  // hide the fault from the caller.
  store->failOn(FakeSecureStore::Op::read);
  EXPECT_THROW(runTask(SecureCredentials::userIdForIdentifier("ann", {"a"})), SecureStoreException);
  store->clearFaults();

  const auto none = runTask(SecureCredentials::clearForUser("  ")).value_or(SecureWipeResult{{"?"}, {}});
  EXPECT_TRUE(none.secureStoreCleared());
  EXPECT_EQ(credentialEntries().size(), 3) << "an empty id touches nothing";
  // The padded id still reaches b's name and password. The entry of a keeps its spaces and
  // capitals, since matching never rewrites what is stored.
  const auto wiped = runTask(SecureCredentials::clearForUser(" b ")).value_or(SecureWipeResult{{"?"}, {}});
  EXPECT_TRUE(wiped.secureStoreCleared());
  EXPECT_EQ(credentialEntries(), (QMap<QString, QString>{{"sc_user:a", "  Ann@Example.COM "}}));
}

}  // namespace
