// Firmware updates from the device page: the version list and picker, the
// cloud request over the device hub, and the local update through the API,
// a second server holding the images and a fake device on the loopback.

#include "card_world.h"

#include "support/fake_hub.h"
#include "support/fake_lan_device.h"

#include "core/config/build_settings.h"
#include "core/services/realtime/signalr_service.h"
#include "features/devices/presentation/controller/firmware_update_controller.h"
#include "features/devices/services/firmware_download.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Gives lower-case hex, the form the device is expected to receive in its digest header.
QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An omitted type or id becomes an empty string in the JSON, not a missing key; the parser test
// builds its item with missing keys by hand.
QJsonObject version(const char* v, const char* type = "", const char* id = "") {
  return QJsonObject{{"id", id}, {"frameworkVersion", v}, {"hardwareDeviceType", type}};
}

// Takes a connection and drops it as soon as the request arrives.
class DroppingServer : public QTcpServer {
public:
  DroppingServer() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        // Waiting for the first bytes puts the failure after the connection is made, in the middle
        // of a request, rather than at connecting. abort() closes the socket without any reply.
        connect(s, &QTcpSocket::readyRead, s, [s] { s->abort(); });
      }
    });
  }
};

}  // namespace

TEST(FirmwareVersions, ParsedFilteredAndPickedAsTheBackendListsThem) {
  // Six entries give four versions: the number 7 is no object and the entry with an empty version
  // is dropped, while a missing type or an empty id is accepted. Keys are read in both spellings,
  // as entry "b" shows.
  const QJsonObject data{{"value", QJsonArray{version("1.0", "Extension", "a"), QJsonValue(7),
                                              QJsonObject{{"Id", "b"}, {"FrameworkVersion", "1.1"}},
                                              version("", "Extension"), version("1.0", "Hub", "c"),
                                              version("2.0", "Hub")}}};
  const QList<FirmwareVersion> all = FirmwareUpdateController::parseVersions(data);
  ASSERT_EQ(all.size(), 4);
  EXPECT_EQ(all[1], (FirmwareVersion{"b", "1.1", ""}));
  EXPECT_TRUE(FirmwareUpdateController::parseVersions(std::nullopt).isEmpty());
  // A "value" that is no list ends the search with an empty result; the list under "items" is not
  // used in its place.
  EXPECT_TRUE(FirmwareUpdateController::parseVersions(QJsonObject{{"value", "x"}, {"items", QJsonArray{version("1")}}})
                  .isEmpty());
  EXPECT_EQ(FirmwareUpdateController::parseVersions(QJsonObject{{"Versions", QJsonArray{version("3")}}}).size(), 1);

  struct Case {
    const char* kind;
    QStringList offered;
  };
  // Versions of the device's kind and those without a type are offered, in the backend's order.
  // The kind is compared without case, so "HUB" gets 1.1, 1.0 and 2.0, while "Cameras" gets just
  // the untyped 1.1.
  for (const Case& c : {Case{"Extension", {"1.0", "1.1"}}, Case{"HUB", {"1.1", "1.0", "2.0"}},
                        Case{"Cameras", {"1.1"}}}) {
    QStringList got;
    for (const auto& v : FirmwareUpdateController::versionsToOffer(all, c.kind)) got << v.frameworkVersion;
    EXPECT_EQ(got, c.offered) << c.kind;
  }
  // When no version fits the kind, the whole list is offered instead of an empty picker.
  const QList<FirmwareVersion> otherKind{{"x", "4.0", "Hub"}};
  EXPECT_EQ(FirmwareUpdateController::versionsToOffer(otherKind, "Extension"), otherKind);

  // The version 1.0 occurs twice but is listed once, with the type of its first entry, Extension.
  // The installed version is trimmed to "1.1" and preselected at index 1; an unknown one such as
  // 9.9 preselects index 0.
  const FirmwarePickerModel picker = FirmwareUpdateController::pickerModel(all, " 1.1 ");
  EXPECT_EQ(picker.versions, (QStringList{"1.0", "1.1", "2.0"}));
  EXPECT_EQ(picker.labels, (QStringList{"1.0 · Extension", "1.1", "2.0 · Hub"}));
  EXPECT_EQ(picker.initial, 1);
  EXPECT_EQ(picker.installed, "1.1");
  EXPECT_EQ(FirmwareUpdateController::pickerModel(all, "9.9").initial, 0);

  // Sizes are rounded to the nearest KB: 1536 / 1024 is 1.5 and shows as 2, while 511 / 1024 is
  // just under a half and shows as 0.
  EXPECT_EQ(FirmwareUpdateController::uploadingText(1536), "Uploading 2 KB to the device over WiFi…");
  EXPECT_EQ(FirmwareUpdateController::uploadingText(511), "Uploading 0 KB to the device over WiFi…");
}

// Three parties take part in a local update: `backend` is the API that lists versions and answers
// the download request, `storage` is a separate server that can hold the image, and `device`
// receives the upload. Tests set the download reply, run the controller with a scripted picker,
// then read what each party recorded and what the page log holds.
class FirmwareUpdateTest : public CardWorld {
protected:
  void SetUp() override {
    CardWorld::SetUp();
    // The device gets the same key id and key that CardWorld stores as a credential, so it can
    // check the signature on the upload. It has to be listening before record() asks for its port.
    device = std::make_unique<FakeLanDevice>(lanTestKeyId, lanTestKey);
    ASSERT_TRUE(device->listen());
    // One version fits the Extension used in these tests and one belongs to a hub, so the filter
    // has something to leave out.
    backend.on("GET", "/HardwareVersion/getVersions",
               envelope(QJsonArray{version("1.2.0", "Extension", "v1"), version("0.9.0", "Hub", "v0")}));
    // Answers the first step of a SignalR connection and offers WebSockets alone, for the cloud
    // test that connects a real service.
    backend.on("POST", "/SignalRConnectionHub/negotiate", [](const RecordedRequest&) {
      return FakeReply::json(QJsonObject{
          {"negotiateVersion", 1}, {"connectionId", "c"}, {"connectionToken", "t"},
          {"availableTransports",
           QJsonArray{QJsonObject{{"transport", "WebSockets"}, {"transferFormats", QJsonArray{"Text"}}}}}});
    });
  }

  QJsonObject record() const {
    return QJsonObject{{"deviceId", "strip-1"},
                       {"frameworkVersion", "1.0.0"},
                       {"localIP", QStringLiteral("127.0.0.1:%1").arg(device->port())}};
  }

  // The picker stores the model it was shown and answers with `pick` as it stands at that moment;
  // an empty `pick` acts as closing the picker without a choice. It captures the fixture, so the
  // controller must not outlive the test.
  std::unique_ptr<FirmwareUpdateController> controller(QJsonObject rec) {
    auto c = std::make_unique<FirmwareUpdateController>(context("Extension", std::move(rec)));
    c->setPicker([this](FirmwarePickerModel model) -> QCoro::Task<std::optional<QString>> {
      pickerShown = model;
      co_return std::optional<QString>(pick);
    });
    return c;
  }

  // Runs the local update; a hanging server is given the head time-out on the fake clock.
  void runLocal(FirmwareUpdateController& c) {
    auto task = startVoid(c.updateFromLocalNetwork());
    // The first wait is in real time and lets ordinary downloads finish. If the task is still
    // running, its request is already waiting for a reply, so moving the fake clock by headTimeout
    // ends it without a real wait of that length.
    if (!QTest::qWaitFor([&] { return task.done(); }, 1500)) {
      clock.advance(FirmwareDownload::headTimeout);
      // A failed ASSERT leaves only this helper, which is why the callers wrap it in
      // ASSERT_NO_FATAL_FAILURE.
      ASSERT_TRUE(QTest::qWaitFor([&] { return task.done(); }, 5000));
    }
  }

  void serveDownload(FakeReply reply) { backend.on("GET", "/HardwareVersion/downloadByVersion", std::move(reply)); }
  // Puts the digest on the redirect itself, since the digest has to come from the API and not from
  // the server that holds the image.
  FakeReply redirectTo(const QString& location, const QString& digest) const {
    return FakeReply::raw(302).withHeader("location", location.toUtf8()).withHeader("x-firmware-sha256", digest.toUtf8());
  }

  std::unique_ptr<FakeLanDevice> device;
  // A server of its own, so a token sent along to another host would appear in its request log.
  FakeBackend storage;
  std::optional<QString> pick = QStringLiteral("1.2.0");
  std::optional<FirmwarePickerModel> pickerShown;
};

TEST_F(FirmwareUpdateTest, TheLocalUpdateFetchesTheImageFromStorageAndPushesItToTheDevice) {
  const QByteArray image(1536, 'f');
  const QString digest = sha256Hex(image);
  storage.on("GET", "/fw/1.2.0.bin", FakeReply::raw(200, image, "application/octet-stream"));
  // The digest is given in upper case to show that the comparison ignores case; the device still
  // gets it in lower case, as checked below.
  serveDownload(redirectTo(storage.url("/fw/1.2.0.bin").toString(), digest.toUpper()));

  auto c = controller(record());
  ASSERT_NO_FATAL_FAILURE(runLocal(*c));

  ASSERT_TRUE(pickerShown);
  // The hub's 0.9.0 has been filtered out before the picker opens.
  EXPECT_EQ(pickerShown->versions, QStringList{"1.2.0"});
  EXPECT_EQ(pickerShown->installed, "1.0.0");
  EXPECT_EQ(page->confirmations,
            QStringList{"Update over local network | Download v1.2.0 and install it on \"Desk strip\" directly over WiFi?"});
  const auto api = backend.requestsTo("/HardwareVersion/downloadByVersion");
  ASSERT_EQ(api.size(), 1);
  // The token goes to the API, but the request that follows the redirect carries none.
  EXPECT_EQ(api[0].header("authorization"), "Bearer access-1");
  EXPECT_EQ(api[0].query.queryItemValue("deviceId"), "strip-1");
  EXPECT_EQ(api[0].query.queryItemValue("frameworkVersion"), "1.2.0");
  EXPECT_EQ(api[0].query.queryItemValue("deviceType"), "Extension");
  const auto fetched = storage.requestsTo("/fw/1.2.0.bin");
  ASSERT_EQ(fetched.size(), 1);
  EXPECT_FALSE(fetched[0].hasHeader("authorization"));

  const auto pushed = device->requests();
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed[0].path, "/firmware/upload");
  // The device must receive the image byte for byte, as one multipart file part, with a valid
  // signature and the digest in a header.
  EXPECT_EQ(pushed[0].file, image);
  EXPECT_TRUE(pushed[0].body.contains("name=\"File\"; filename=\"firmware.bin\""));
  EXPECT_TRUE(pushed[0].headers.contains("x-halvix-auth"));
  EXPECT_TRUE(pushed[0].signatureOk);
  EXPECT_EQ(pushed[0].headers.value("x-firmware-sha256"), digest.toLatin1());
  EXPECT_EQ(page->messages, (QStringList{"Uploading 2 KB to the device over WiFi…",
                                         "Update sent — the device is installing v1.2.0 and will reboot."}));
  // Busy is switched on once and off once over the whole run, without flickering between its
  // steps.
  EXPECT_EQ(page->busy, (QList<bool>{true, false}));
}

TEST_F(FirmwareUpdateTest, ARelativeRedirectIsResolvedAgainstTheApiAndFollowedWithoutTheToken) {
  const QByteArray image(511, 'r');
  backend.on("GET", "/files/fw.bin", FakeReply::raw(200, image));
  // Relative to /HardwareVersion/downloadByVersion, "../files/fw.bin" becomes /files/fw.bin on the
  // API's own host. The token is left out even there, so following a redirect drops it whatever
  // the host.
  serveDownload(redirectTo("../files/fw.bin", sha256Hex(image)));
  auto c = controller(record());
  ASSERT_NO_FATAL_FAILURE(runLocal(*c));
  const auto fetched = backend.requestsTo("/files/fw.bin");
  ASSERT_EQ(fetched.size(), 1);
  EXPECT_FALSE(fetched[0].hasHeader("authorization"));
  ASSERT_EQ(device->requests().size(), 1);
  EXPECT_EQ(page->messages.value(0), "Uploading 0 KB to the device over WiFi…");
}

TEST_F(FirmwareUpdateTest, EveryFailedDownloadOrUploadEndsInItsMessage) {
  const QByteArray image(2048, 'i');
  const QString digest = sha256Hex(image);
  DroppingServer dropping;
  ASSERT_TRUE(dropping.listen(QHostAddress::LocalHost));
  const QString corrupt = QStringLiteral("Local update failed: firmware integrity check failed (downloaded image is corrupt)");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    QString message;
  };
  // Each row's arrange step runs just before its own round and may replace a route's reply, so the
  // rows rely on the latest registration being the one answered.
  const std::vector<Case> cases = {
      {"a redirect without a location", [&] { serveDownload(FakeReply::raw(302)); },
       "Firmware download failed (bad redirect)."},
      {"a redirect to a file", [&] { serveDownload(redirectTo("file:///etc/passwd", digest)); },
       "Firmware download failed (bad redirect)."},
      {"a redirect to a missing image",
       [&] { serveDownload(redirectTo(storage.url("/fw/missing.bin").toString(), digest)); },
       "Firmware download failed (404)."},
      {"a refused token", [&] { serveDownload(FakeReply::raw(401)); }, "Firmware download failed (401)."},
      {"an empty image", [&] { serveDownload(FakeReply::raw(200).withHeader("x-firmware-sha256", digest.toLatin1())); },
       "Firmware download was empty."},
      {"no digest", [&] { serveDownload(FakeReply::raw(200, image)); }, corrupt},
      {"a wrong digest",
       [&] { serveDownload(FakeReply::raw(200, image).withHeader("x-firmware-sha256", sha256Hex("other").toLatin1())); },
       corrupt},
      {"a digest only from the storage",
       [&] {
         // The storage sends the right digest, but the API's 307 has none, so the image is
         // refused: a digest from the server that delivered the bytes proves nothing about them.
         storage.on("GET", "/fw/d.bin", FakeReply::raw(200, image).withHeader("x-firmware-sha256", digest.toLatin1()));
         serveDownload(FakeReply::raw(307).withHeader("location", storage.url("/fw/d.bin").toEncoded()));
       },
       corrupt},
      {"an image over the cap",
       [&] {
         // The cap is added to a copy of the current overrides to keep the others. At 1024 bytes
         // it is below the 2048-byte image, whose digest is correct, so size alone causes the
         // refusal.
         QJsonObject overrides = BuildSettings::instance().overrides();
         overrides.insert(FirmwareDownload::maxBytesSetting, "1024");
         BuildSettings::instance().setOverrides(overrides);
         serveDownload(FakeReply::raw(200, image).withHeader("x-firmware-sha256", digest.toLatin1()));
       },
       "Firmware download failed (image too large)."},
      {"a dropped connection",
       [&] { serveDownload(redirectTo(QStringLiteral("http://127.0.0.1:%1/fw.bin").arg(dropping.serverPort()), digest)); },
       "Firmware download failed (network error)."},
      {"a storage that never answers",
       [&] {
         // This reply never comes, so runLocal() has to move the fake clock to reach the time-out.
         storage.on("GET", "/fw/slow.bin", FakeReply::never());
         serveDownload(redirectTo(storage.url("/fw/slow.bin").toString(), digest));
       },
       "Firmware download failed (timed out)."},
      {"a failing version list",
       [&] { backend.on("GET", "/HardwareVersion/getVersions", FakeReply::json(QJsonObject{{"success", false}}, 500)); },
       "Connect your phone to the internet to download the firmware, then retry the local update."},
  };
  const QJsonObject settingsBefore = BuildSettings::instance().overrides();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->messages.clear();
    page->busy.clear();
    c.arrange();
    auto ctl = controller(record());
    ASSERT_NO_FATAL_FAILURE(runLocal(*ctl));
    // Just the last message is compared, since a run may report progress before it fails.
    EXPECT_EQ(page->messages.value(page->messages.size() - 1), c.message);
    // Busy has to be switched off on the failing paths too, or the page would stay blocked.
    EXPECT_EQ(page->busy, (QList<bool>{true, false}));
    // The lowered cap and the failing version list would otherwise carry over into the following
    // rows.
    BuildSettings::instance().setOverrides(settingsBefore);
    backend.on("GET", "/HardwareVersion/getVersions", envelope(QJsonArray{version("1.2.0", "Extension")}));
  }
  // The device saw no request in any row: an image is checked completely before a single upload
  // starts.
  EXPECT_TRUE(device->requests().isEmpty());
}

TEST_F(FirmwareUpdateTest, NoAddressOrNoChoiceStopsBeforeAnyDownload) {
  QJsonObject noAddress = record();
  noAddress.remove("localIP");
  auto c = controller(noAddress);
  // A missing address is found before anything is loaded, so busy is not even switched on.
  ASSERT_NO_FATAL_FAILURE(runLocal(*c));
  EXPECT_EQ(page->messages, QStringList{"This device has no local network address yet."});
  EXPECT_TRUE(page->busy.isEmpty());

  page->messages.clear();
  // Without a choice the run ends before the confirmation. The next run makes a choice but
  // declines, so exactly one confirmation is recorded for the two.
  pick.reset();
  auto cancelled = controller(record());
  ASSERT_NO_FATAL_FAILURE(runLocal(*cancelled));
  page->confirmAnswer = false;
  pick = QStringLiteral("1.2.0");
  auto declined = controller(record());
  ASSERT_NO_FATAL_FAILURE(runLocal(*declined));
  EXPECT_EQ(page->confirmations.size(), 1);
  EXPECT_TRUE(backend.requestsTo("/HardwareVersion/downloadByVersion").isEmpty());
  EXPECT_TRUE(page->messages.isEmpty());
  // Both stopped runs switched busy on and off again, and neither left a message: cancelling is
  // not reported as an error.
  EXPECT_EQ(page->busy, (QList<bool>{true, false, true, false}));
}

TEST_F(FirmwareUpdateTest, TheCloudUpdateAsksTheHubAfterConnectingIt) {
  FakeHub hub(backend, QStringLiteral("/SignalRConnectionHub"));
  hub.onInvoke("UpdateVersionRequest", HubAnswer::ok());
  SignalRService service;
  DeviceConfigCardContext ctx = context("Extension", record());
  // context() leaves the hub and its connect callback unset, so this test adds both. The service
  // starts unconnected, and the controller must call the callback before it sends.
  ctx.hub = &service;
  int connects = 0;
  ctx.connectHub = [&service, &connects]() -> QCoro::Task<> {
    ++connects;
    // Returns the service's own task; the lambda is no coroutine itself, so its captures are not
    // needed once it has returned.
    return service.connect(SignalRService::Callbacks{});
  };
  FirmwareUpdateController c(ctx);
  c.setPicker([](FirmwarePickerModel) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("1.2.0"); });
  ASSERT_TRUE(runTask(c.updateFirmware(), Millis(10000)));

  EXPECT_EQ(connects, 1);
  ASSERT_EQ(hub.invocations().size(), 1);
  const HubInvocation sent = hub.invocations()[0];
  EXPECT_EQ(sent.target, "UpdateVersionRequest");
  // The request travels as one string argument holding JSON text, not as a JSON object, and the
  // key order is part of the comparison.
  EXPECT_EQ(sent.arguments[0].toString(), R"({"deviceId":"strip-1","frameworkVersion":"1.2.0"})");
  EXPECT_EQ(page->confirmations, QStringList{"Update firmware | Update \"Desk strip\" to firmware 1.2.0 now?"});
  EXPECT_EQ(page->messages, QStringList{"Update to 1.2.0 requested"});
  EXPECT_EQ(page->busy, (QList<bool>{true, false}));
  // Closes the connection while the fake hub and the service still exist; both are locals that end
  // with the test.
  runTask(service.dispose());
}

TEST_F(FirmwareUpdateTest, TheCloudUpdateTellsAFailedListFromAnEmptyOneAndAMissingHub) {
  struct Case {
    const char* what;
    FakeReply versions;
    QString message;
  };
  const std::vector<Case> cases = {
      {"a failed list", FakeReply::json(QJsonObject{{"success", false}}, 500), "Could not load the firmware versions"},
      {"an empty list", envelope(QJsonArray{}), "No firmware versions available"},
      {"no hub to send to", envelope(QJsonArray{version("1.2.0")}), "Failed to send update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->messages.clear();
    backend.on("GET", "/HardwareVersion/getVersions", c.versions);
    auto ctl = controller(record());
    ASSERT_TRUE(runTask(ctl->updateFirmware(), Millis(10000)));
    // Comparing the whole list makes sure that each outcome gives one message and no second, more
    // general one.
    EXPECT_EQ(page->messages, QStringList{c.message});
  }
}
