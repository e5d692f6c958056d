// The user's Hugging Face token saved from the AI Settings page lands in the
// system keyring (Secret Service) of a throwaway D-Bus session.

#include "ai_settings_world.h"

#include "core/shared/services/storage/secure_store.h"
#include "features/local_ai/data/hf_token_storage.h"

#include <QUuid>

namespace {

class AiHfKeyringTest : public AiSettingsWorld {
protected:
  void SetUp() override {
    if (qEnvironmentVariable("HALVIX_REAL_KEYRING") != "1") GTEST_SKIP() << "needs the keyring session";
    AiSettingsWorld::SetUp();
    SecureStore::setInstance(std::make_unique<KeychainSecureStore>(
        "halvix-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces), Millis(5000)));
    backend.on("PUT", "/AiProvider/hf-token", ok());
  }
  void TearDown() override {
    if (!state && !chatHub) return;
    try {
      runTask(SecureStore::instance().removeAll(), Millis(20000));
    } catch (...) {
      // Entries left behind carry a service name of their own: nothing else sees them.
    }
    AiSettingsWorld::TearDown();
  }
};

TEST_F(AiHfKeyringTest, SaveAndClearThroughTheKeyring) {
  open();
  state->setHfText("hf_keyring_token");
  run(state->saveHf(false));
  EXPECT_EQ(snacks.last(), "Hugging Face token saved.");
  const localai::HfTokenStorage storage;
  EXPECT_EQ(runTask(SecureStore::instance().read(QString::fromLatin1(localai::HfTokenStorage::storageKey)), Millis(20000))
                .value_or(std::nullopt),
            "hf_keyring_token");
  EXPECT_EQ(runTask(storage.read(), Millis(20000)).value_or(std::nullopt), "hf_keyring_token");

  answer("/AiProvider/hf-token", QJsonObject{{"hasUserToken", true}, {"source", "user"}});
  run(state->load());
  run(state->saveHf(true));
  EXPECT_FALSE(runTask(SecureStore::instance().read(QString::fromLatin1(localai::HfTokenStorage::storageKey)), Millis(20000))
                   .value_or(std::nullopt)
                   .has_value());
}

}  // namespace
