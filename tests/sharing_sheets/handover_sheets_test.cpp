// Emergency control and the hand-over of an owned device: who it is for,
// what is sent, and what a refusal leaves.

#include "sheets_world.h"

#include "core/design_system/widgets/halvix_pressable.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/api_exceptions.h"
#include "features/sharing/access/advanced_access_api.h"
#include "features/sharing/presentation/sheets/device_handover_sheets.h"
#include "features/sharing/presentation/sheets/sharing_sheets.h"
#include "support/run_task.h"

#include <QJsonDocument>

namespace {

// Lets a test click through a sheet while the launcher that opened it is still waiting for the
// outcome.
class HandoverSheetsTest : public SheetsWorld {
protected:
  // Opens a sheet through its launcher; `result` holds what it gave back.
  template <typename Launch>
  QWidget* launch(Launch launcher, const QString& email, const QString& userId) {
    result.reset();
    // The launcher finishes only when the sheet closes, so its task runs detached. The lambda
    // captures nothing and takes its values as parameters, because parameters are copied into the
    // coroutine frame while captures would vanish with the temporary lambda.
    fireAndForget(
        [](Launch l, QWidget* where, QString e, QString u, std::optional<bool>* out) -> QCoro::Task<> {
          // These strings live in the coroutine frame until the launcher is done, so they stay
          // valid even if it holds references to them.
          QString deviceId = QStringLiteral("d1");
          QString name = QStringLiteral("Front door");
          *out = co_await l(where, deviceId, name, e, u);
        }(launcher, window.get(), email, userId, &result),
        QStringLiteral("test.launch"));
    // ASSERT needs a function that returns void, so a sheet that never opens is reported here and
    // the caller still gets the pointer, which may be null.
    EXPECT_TRUE(waitFor([&] { return presenter.sheet != nullptr; }));
    settle();
    return presenter.sheet;
  }
  QList<RecordedRequest> grants() const { return backend.requestsTo("/access/emergency"); }
  QList<RecordedRequest> transfers() const { return backend.requestsTo("/ownership/transfer"); }
  // Empty while the sheet is open, true after a request that was accepted, false after a
  // dismissal.
  std::optional<bool> result;
};

TEST_F(HandoverSheetsTest, APresetPersonIsGrantedWithBothKeysForThirtyMinutesByDefault) {
  QWidget* sheet = launch(showEmergencyAccessSheet, "guest@example.com", "guest");
  EXPECT_EQ(in(sheet, "connected-user-picker"), nullptr) << "a preset person cannot be changed";
  EXPECT_EQ(in<QLabel>(sheet, "emergency-granting-to")->text(), "Granting to guest@example.com");
  EXPECT_TRUE(in<HalvixChip>(sheet, "emergency-minutes-30")->isSelected());

  // A reason of blanks counts as none. The one typed next loses its outer spaces, so "Gas leak" is
  // sent.
  type(sheet, "emergency-reason", "   ");
  click(sheet, "emergency-submit");
  EXPECT_EQ(snacks().last(), "A reason is required for emergency access.");
  EXPECT_TRUE(grants().isEmpty());

  type(sheet, "emergency-reason", "  Gas leak  ");
  click(sheet, "emergency-submit");
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(result, true);
  ASSERT_EQ(grants().size(), 1);
  // QJsonObject writes its keys sorted, so the compact text is stable and compares the whole body:
  // an extra key or minutes sent as a string would fail.
  EXPECT_EQ(QJsonDocument(grants()[0].json()).toJson(QJsonDocument::Compact),
            R"({"granteeEmail":"guest@example.com","granteeUserId":"guest","minutes":30,"reason":"Gas leak","resourceId":"d1","resourceType":"device"})");
  EXPECT_EQ(snacks().last(), "Emergency access granted to guest@example.com for 30 min.");
}

TEST_F(HandoverSheetsTest, APickedPersonAndATypedAddressAreSentAsTheyCame) {
  connections = QJsonArray{connection("guest", "Gus", "guest@example.com")};
  QWidget* sheet = launch(showEmergencyAccessSheet, "", "");
  // The chip comes from the list of connections, so it is awaited before it can be clicked.
  ASSERT_TRUE(waitFor([&] { return in(sheet, "picker-chip-guest") != nullptr; }));
  // The person and the reason are both missing here, and the message shows that the person is
  // checked first.
  click(sheet, "emergency-submit");
  EXPECT_EQ(snacks().last(), "Choose who to grant emergency access to.");
  click(sheet, "picker-chip-guest");
  click(sheet, "emergency-minutes-240");
  type(sheet, "emergency-reason", "Flood");
  click(sheet, "emergency-submit");
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(grants().last().json().value("granteeUserId").toString(), "guest");
  EXPECT_EQ(grants().last().json().value("granteeEmail").toString(), "guest@example.com");
  EXPECT_EQ(grants().last().json().value("minutes").toInt(), 240);

  // launch() empties result again, so the wait below is for the transfer and not for the grant
  // before it.
  sheet = launch(showTransferOwnershipSheet, "", "");
  type(sheet, "connected-user-picker-field", " kim@example.com ");
  click(sheet, "transfer-confirm");
  click(sheet, "transfer-submit");
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  // The typed address is sent without its outer spaces, and no user id key goes with it, unlike
  // the picked person above.
  EXPECT_EQ(QJsonDocument(transfers().last().json()).toJson(QJsonDocument::Compact),
            R"({"resourceId":"d1","resourceType":"device","toEmail":"kim@example.com"})");
  EXPECT_EQ(snacks().last(), "Transfer sent to kim@example.com. They must accept it on their phone.");
}

TEST_F(HandoverSheetsTest, TheTransferAsksForThePersonBeforeTheTick) {
  QWidget* sheet = launch(showTransferOwnershipSheet, "", "");
  click(sheet, "transfer-submit");
  EXPECT_EQ(snacks().last(), "Choose who to transfer ownership to.");
  type(sheet, "connected-user-picker-field", "kim@example.com");
  click(sheet, "transfer-submit");
  EXPECT_EQ(snacks().last(), "Tick the confirmation — you will no longer own this device.");
  EXPECT_TRUE(transfers().isEmpty());

  // Without an email the label falls back to the user id, and the request carries the id alone.
  sheet = launch(showTransferOwnershipSheet, "", "guest");
  EXPECT_EQ(in<QLabel>(sheet, "transfer-to")->text(), "Transferring to guest");
  click(sheet, "transfer-confirm");
  click(sheet, "transfer-submit");
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(transfers().last().json().value("toUserId").toString(), "guest");
  EXPECT_FALSE(transfers().last().json().contains("toEmail"));
}

TEST_F(HandoverSheetsTest, TheBackendsRefusalsAreShownAndTheSheetKeepsEveryChoice) {
  // The device is someone else's: both sheets are refused.
  fake.addDevice("d1", "Front door", "neighbour");
  QWidget* sheet = launch(showEmergencyAccessSheet, "guest@example.com", "guest");
  click(sheet, "emergency-minutes-60");
  type(sheet, "emergency-reason", "Smoke");
  click(sheet, "emergency-submit");
  // One logged grant shows that the request left; a message shows that its answer came back.
  ASSERT_TRUE(waitFor([&] { return grants().size() == 1 && !snacks().isEmpty(); }));
  settle();
  EXPECT_EQ(snacks().last(), "Only the device owner can grant emergency access");
  EXPECT_FALSE(result.has_value()) << "the sheet stays";
  EXPECT_TRUE(in<HalvixChip>(sheet, "emergency-minutes-60")->isSelected());
  EXPECT_EQ(in<HalvixTextField>(sheet, "emergency-reason")->text(), "Smoke");
  // Closing with an empty QVariant stands for a dismissal, which the launcher reports as false,
  // not as an empty result.
  presenter.closeSheet(QVariant());
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(result, false) << "dismissed";

  sheet = launch(showTransferOwnershipSheet, "guest@example.com", "guest");
  click(sheet, "transfer-confirm");
  click(sheet, "transfer-submit");
  // The earlier refusal is already in the list, so waiting for just any message would end at once;
  // the new text itself is awaited.
  ASSERT_TRUE(waitFor([&] { return snacks().last() == "Only the device owner can hand it over"; }));
  EXPECT_EQ(transfers().size(), 1);
  EXPECT_FALSE(result.has_value());
}

// Calls the API directly, because the sheet stops a blank reason before anything is sent and the
// backend's own check would not be reached.
TEST_F(HandoverSheetsTest, TheBackendRefusesAReasonOfBlanksAndMinutesOffTheTable) {
  for (const QJsonObject& body :
       {QJsonObject{{"resourceId", "d1"}, {"granteeUserId", "guest"}, {"reason", "  "}, {"minutes", 30}},
        QJsonObject{{"resourceId", "d1"}, {"granteeUserId", "guest"}, {"reason", "x"}, {"minutes", 4320}}}) {
    // Only the reason and the minutes are read from each body. Each body has one bad value, blanks
    // in the first and 4320 in the second, so each refusal has a single cause.
    const QString reason = body.value("reason").toString();
    const int minutes = body.value("minutes").toInt();
    try {
      (void)taskResult(AdvancedAccessApi::grantEmergency("d1", "guest", "", reason, minutes));
      // Reached only when the call did not throw, so an accepted grant fails the test with the
      // values that got through.
      ADD_FAILURE() << "granted " << reason.toStdString() << " " << minutes;
    } catch (const ApiException& e) {
      EXPECT_EQ(e.status(), 403);
    }
  }
}

}  // namespace
