// Pictures of the transfer page in shots/wallet_transfer/: the form, the
// form while a send waits for the face check, and the face check's three
// dialogs; light, dark and Arabic.

#include "wallet_transfer/wallet_transfer_world.h"

#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "features/wallet/presentation/screens/wallet_transfer_screen.h"

namespace {

// Adds reduced motion to the shared world. The switch is static and outlives the test, so TearDown
// turns it off again for whatever runs next.
class WalletTransferShotsTest : public TransferWorld {
protected:
  void SetUp() override {
    TransferWorld::SetUp();
    HalvixMotion::setReduced(true);
  }
  void TearDown() override {
    // Let a held capture finish and its follow-up work run while the screen's fakes are still
    // there; only then drop the kept panel and take the world down.
    camera.release();
    settle();
    dialogs.last.reset();
    HalvixMotion::setReduced(false);
    TransferWorld::TearDown();
  }
  // The currencies are put straight into the state, so the picture does not wait for a backend
  // answer. The caller takes ownership of the bare pointer.
  WalletTransferScreen* filled() {
    auto* screen = new WalletTransferScreen(false);
    screen->state()->applyAllowed({"GBP", "USD", "EUR", "IRR"});
    screen->recipientField()->setText("riley@halvix.test");
    screen->amountField()->setText("12.50");
    screen->noteField()->setText("Dinner");
    return screen;
  }
  // The dialog the face check shows on `page` as things stand.
  QWidget* dialogOf(QWidget& page) {
    // With no answer scripted, present() dismisses the dialog at once and leaves its panel in
    // dialogs.last, which is then handed to the caller. Emptying it first keeps an older panel
    // from being returned when no dialog comes up.
    dialogs.last.reset();
    dialogs.answers.clear();
    (void)runTask(FacePaymentAuth::confirm(&page));
    return dialogs.last.release();
  }
};

TEST_F(WalletTransferShotsTest, TheFormItsSendingStateAndTheFaceDialogs) {
  LookShots shots(clock);
  const QSize size(480, 760);
  const Shows form{.parts = {"wallet-transfer-heading", "wallet-transfer-mode", "wallet-transfer-recipient", "wallet-transfer-amount",
                             "wallet-transfer-currency", "wallet-transfer-note", "wallet-transfer-send"},
                   .ownTexts = {"Dinner"}};
  shots.take("wallet_transfer", "form", [this]() -> QWidget* { return filled(); }, size, form);
  // A held capture stops send() in the middle of the face check, so the form can be pictured while
  // locked.
  camera.hold = true;
  shots.take("wallet_transfer", "sending", [this]() -> QWidget* {
    WalletTransferScreen* screen = filled();
    screen->send();
    (void)drive([this] { return camera.waiting(); });
    return screen;
  }, size, form);
  camera.release();
  camera.hold = false;

  QWidget page;
  const QSize dialog(420, 340);
  faces->available = false;
  const Shows faceDialog{.parts = {"halvix-overlay-title", "face-payment-icon", "face-payment-message", "halvix-dialog-confirm"}};
  shots.take("wallet_transfer", "could_not_verify", [&]() -> QWidget* { return dialogOf(page); }, dialog, faceDialog);
  faces->available = true;
  enrolled->faces.clear();
  shots.take("wallet_transfer", "not_set_up", [&]() -> QWidget* { return dialogOf(page); }, dialog, faceDialog);
  // With the enrolment back and no detection scripted, the check gets as far as the picture and
  // finds no match.
  enrol("u1");
  Shows retry = faceDialog;
  retry.parts << "halvix-dialog-cancel";
  shots.take("wallet_transfer", "not_recognised", [&]() -> QWidget* { return dialogOf(page); }, dialog, retry);
  for (const QString& title : dialogs.titles()) EXPECT_FALSE(title.isEmpty());
}

}  // namespace
