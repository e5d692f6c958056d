/*
 * Checks that a log record leaves for the ingest only while the certificate pins are satisfied.
 * One record is logged online under an enforced pin table and no request arrives; the table is
 * then emptied and a flush delivers that same record. The connectivity controller is shared by the
 * whole process, so its mode is set before and after the test.
 */
#include "realtime_fixture.h"

#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/shared/services/api/shared_network.h"

#include <QJsonArray>

namespace {

// The log ingest goes through the pinned client: the pin is enforced on it.
class DiagnosticShipTest : public RealtimeFixture {
protected:
  void SetUp() override {
    RealtimeFixture::SetUp();
    backend.on("POST", "/ClientLogs/ingest", FakeReply::json(QJsonObject{{"ok", true}}));
    ConnectivityController::instance().setValue(ConnMode::offline);
  }
  void TearDown() override {
    ConnectivityController::instance().setValue(ConnMode::offline);
    RealtimeFixture::TearDown();
  }
};

TEST_F(DiagnosticShipTest, RecordsReachTheIngestOnlyPastThePinCheck) {
  auto& diag = DiagnosticLogService::instance();
  ASSERT_TRUE(runTask(diag.init()));
  CertPinning::setMode(PinMode::enforce);
  CertPinning::setPinTable(QHash<QString, QStringList>{{"127.0.0.1", {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}}});
  // Goes online only after the pin mode and table are in place, so the record logged next meets
  // both.
  ConnectivityController::instance().setValue(ConnMode::online);
  ASSERT_TRUE(runTask(diag.log("warn", "refused by the pin", std::nullopt, "pin.test", std::nullopt, {},
                               /*preferCrashReport=*/false),
                      Millis(10000)));
  EXPECT_TRUE(backend.requestsTo("/ClientLogs/ingest").isEmpty());

  // With the pins satisfied the buffered record is flushed.
  CertPinning::setPinTable(QHash<QString, QStringList>{});
  // Drops connections kept from before, so the flush has to open a new one under the emptied
  // table.
  SharedNetwork::manager().clearConnectionCache();
  ASSERT_TRUE(runTask(diag.flush(), Millis(10000)));
  const auto sent = backend.waitForRequest("/ClientLogs/ingest");
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->header("Content-Type"), "application/json");
  EXPECT_FALSE(sent->hasHeader("Authorization"));
  const QJsonArray logs = sent->json().value("logs").toArray();
  // Exactly one entry: the refused attempt must neither lose the record nor store it twice.
  ASSERT_EQ(logs.size(), 1);
  EXPECT_EQ(logs.at(0).toObject().value("tag").toString(), "pin.test");
}

}  // namespace
