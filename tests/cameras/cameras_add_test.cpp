// The add camera page on the fake backend and a real preferences file:
// the IP form typed and pressed, the local tab over test webcams (saving,
// renaming, removing, another computer's record of the same device id),
// and the product camera's device form.

#include "cameras_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/cameras/presentation/screens/cameras_add_screen.h"
#include "features/devices/presentation/screens/add_device_screen.h"
#include "l10n/keys/cameras.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

// Builds the add camera page inside the test window, with its webcam list and its navigation
// replaced by ports. Tests act through the widgets or the page's state, then read three results:
// requests recorded by the backend, messages in snacks, and routes collected in a list. The page
// loads its webcams asynchronously, so open() must come before the helpers that look for fields or
// rows. Waiting is done by moving the test clock forward, either until a condition holds or for a
// fixed stretch.
class AddCamera : public CamerasWorld {
protected:
  // The screen is owned by the unique_ptr and is also a child of window. It has to be deleted
  // while window still exists, because a parent deletes its children and the pointer would then
  // free it a second time.
  void TearDown() override {
    screen.reset();
    CamerasWorld::TearDown();
  }
  // Returns once the webcam list has loaded, whether it succeeded or failed, so rows can be read
  // at once. With enumerationFails the port throws and the given devices are never returned.
  AddCameraScreen& open(QList<CaptureDevice> devices = {}, bool enumerationFails = false) {
    AddCameraPorts ports;
    ports.listWebcams = [devices, enumerationFails]() -> QList<CaptureDevice> {
      if (enumerationFails) throw std::runtime_error("no device list");
      return devices;
    };
    // Navigation is only recorded, so the page stays in place and a test can see where it wanted
    // to go.
    ports.replaceRoute = [this](const QString& r) { routes << r; };
    screen = std::make_unique<AddCameraScreen>(ports);
    screen->setParent(window.get());
    screen->resize(900, 700);
    window->show();
    screen->show();
    EXPECT_TRUE(driveUntil(clock, [&] { return !screen->state().loadingLocal(); }));
    return *screen;
  }
  // Clears the field and sends real key presses, so the editor's own input handling runs. A failed
  // ASSERT here leaves only this helper; the calling test goes on.
  void type(const char* field, const QString& text) {
    auto* f = screen->findChild<HalvixTextField*>(field);
    ASSERT_NE(f, nullptr) << field;
    auto* editor = qobject_cast<QLineEdit*>(f->editor());
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QTest::keyClicks(editor, text);
  }
  void pressAdd() {
    auto* b = screen->findChild<HalvixButton*>("add-camera-submit");
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }
  QStringList rowNames() const {
    QStringList out;
    for (QLabel* l : screen->findChildren<QLabel*>("add-camera-row-name"))
      out << l->text();
    return out;
  }
  QWidget* row(const QString& deviceId) const { return screen->findChild<QWidget*>("add-camera-row-" + deviceId); }
  // A missing row gives an empty string, which fails a comparison with a status text instead of
  // crashing.
  QString status(const QString& deviceId) const {
    QWidget* r = row(deviceId);
    return r ? r->findChild<QLabel*>("add-camera-row-status")->text() : QString();
  }
  void click(const QString& deviceId, const char* button) {
    QWidget* r = row(deviceId);
    ASSERT_NE(r, nullptr) << deviceId.toStdString();
    auto* b = r->findChild<QToolButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
  }
  // Runs 20 rounds of 5 ms, 100 ms of test time, with events handled in each. It serves where
  // there is no condition to wait for, such as showing that no request goes out.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      clock.advance(Millis(5));
      QCoreApplication::processEvents();
    }
  }
  static QJsonObject bodyOf(const RecordedRequest& r) { return QJsonDocument::fromJson(r.body).object(); }

  std::unique_ptr<AddCameraScreen> screen;
  QStringList routes;
};

TEST_F(AddCamera, TheIpFormSendsWhatWasTypedAndLeavesOnSuccess) {
  backend.on("POST", "/cameras", okReply(camera("new-1", "Gate")));
  open();
  screen->tabs()->setCurrentIndex(2);
  ASSERT_EQ(screen->pages()->currentWidget()->objectName(), "add-camera-ip");

  // Blank name or address: the message and no request.
  for (const auto& [name, address] : {std::pair<QString, QString>{"   ", "10.0.0.9"}, {"Gate", "  "}}) {
    // The first round has a blank name with a good address, the second a good name with a blank
    // address, so each field is refused on its own.
    type("add-camera-name", name);
    type("add-camera-address", address);
    pressAdd();
    settle();
  }
  // The whole list is compared: two presses give exactly two messages and nothing else.
  EXPECT_EQ(snacks.texts(), QStringList(2, texts().text(tx::camerasAddNameIpRequired)));
  // The page's list is read from the same path, so GET requests are expected here and only the
  // method tells an add apart.
  for (const RecordedRequest& r : backend.requestsTo("/cameras")) EXPECT_EQ(r.method, "GET");

  type("add-camera-name", " Gate ");
  type("add-camera-address", " rtsp://10.0.0.9/live ");
  // Three kinds of input are set up here: padded text that must be trimmed, a username of spaces
  // that must be left out, and a password never touched that must still be sent as an empty
  // string.
  type("add-camera-username", "   ");
  screen->findChild<QComboBox*>("add-camera-stream-type")->setCurrentText("HLS");
  pressAdd();
  ASSERT_TRUE(driveUntil(clock, [&] { return !routes.isEmpty(); }));
  std::optional<RecordedRequest> post;
  for (const RecordedRequest& r : backend.requestsTo("/cameras"))
    if (r.method == "POST") post = r;
  ASSERT_TRUE(post);
  const QJsonObject body = bodyOf(*post);
  EXPECT_EQ(body.value("name").toString(), "Gate");
  EXPECT_EQ(body.value("ip").toString(), "rtsp://10.0.0.9/live");
  EXPECT_FALSE(body.contains("username"));
  // A missing key would also read as an empty string, so the type is checked first to prove that
  // the password is present.
  EXPECT_TRUE(body.value("password").isString());
  EXPECT_EQ(body.value("password").toString(), "");
  EXPECT_EQ(body.value("streamType").toString(), "HLS");
  EXPECT_EQ(post->query.queryItemValue("userId"), "u1");
  EXPECT_EQ(snacks.texts().last(), texts().text(tx::camerasAddSuccess));
  EXPECT_EQ(routes, QStringList{"/dashboard/cameras"});
}

TEST_F(AddCamera, AFailedAddKeepsTheForm) {
  backend.on("POST", "/cameras", FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 500));
  open();
  screen->tabs()->setCurrentIndex(2);
  type("add-camera-name", "Gate");
  type("add-camera-address", "10.0.0.9");
  // The spaces around and inside this password are deliberate input: unlike name and address, it
  // must not be trimmed.
  type("add-camera-password", " p w ");
  pressAdd();
  ASSERT_TRUE(driveUntil(clock, [&] { return snacks.texts().contains(texts().text(tx::camerasAddFailed)); }));
  // Gives a late navigation time to happen before the check that there was none.
  settle();
  EXPECT_TRUE(routes.isEmpty());
  EXPECT_FALSE(screen->state().adding());
  EXPECT_EQ(screen->findChild<HalvixTextField*>("add-camera-name")->text(), "Gate");
  // The password goes as typed.
  for (const RecordedRequest& r : backend.requestsTo("/cameras")) {
    if (r.method == "POST") {
      EXPECT_EQ(bodyOf(r).value("password").toString(), " p w ");
    }
  }
}

TEST_F(AddCamera, TheLocalTabListsThisComputersWebcams) {
  struct Case {
    const char* name;
    QList<CaptureDevice> devices;
    bool fails;
    QStringList shown;
  };
  // The failing case holds a device on purpose: an exception must lead to the same empty list as
  // no webcams at all. In the last case the unlabelled device is third, so it is named by its
  // position, Camera 3.
  const Case cases[] = {
      {"none", {}, false, {}},
      {"a failing enumeration", {{"/dev/video0", "Desk"}}, true, {}},
      {"an unlabelled third", {{"/dev/video0", "Desk"}, {"/dev/video1", "Door"}, {"/dev/video2", ""}}, false,
       {"Desk", "Door", "Camera 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.devices, c.fails);
    EXPECT_EQ(rowNames(), c.shown);
    auto* empty = screen->findChild<QLabel*>("add-camera-local-empty");
    EXPECT_EQ(empty->isVisible(), c.shown.isEmpty());
    if (c.shown.isEmpty()) {
      EXPECT_EQ(empty->text(), texts().text(tx::camerasLocalNoneDetected));
    }
    // Removes this round's page before the next is built, so the window never holds two pages with
    // rows of the same names.
    screen.reset();
  }
}

TEST_F(AddCamera, SavingRenamingAndRemovingAWebcam) {
  // "pc-1" is the device id the dashboard stored first; this page keeps it.
  ASSERT_TRUE(Preferences::instance().setString("device_name", "Study PC"));
  QJsonArray saved;
  // The handler reads saved by reference on each request, so later changes to the list show up at
  // the page's next load.
  backend.on("GET", "/cameras", [&saved](const RecordedRequest&) { return listReply(saved); });
  backend.on("POST", "/cameras/local/upsert", okReply());
  backend.on("PUT", "/cameras/update", okReply(webcam("w1", "Desk", "/dev/video0", "Desk", "pc-1")));
  backend.on("DELETE", "/cameras/delete", okReply());
  // Another computer's record of the same device node.
  saved = {webcam("other", "Their cam", "/dev/video1", "Door", "pc-9")};
  open({{"/dev/video0", "Desk"}, {"/dev/video1", "Door"}});
  // Neither webcam counts as saved. /dev/video1 does match a record by device id, but that record
  // belongs to pc-9 and this computer is pc-1, so its row still offers the save button.
  EXPECT_EQ(status("/dev/video0"), texts().text(tx::camerasNotSaved));
  EXPECT_EQ(status("/dev/video1"), texts().text(tx::camerasNotSaved));
  ASSERT_NE(row("/dev/video1")->findChild<QToolButton*>("add-camera-save"), nullptr);

  click("/dev/video0", "add-camera-save");
  const auto upsert = backend.waitForRequest("/cameras/local/upsert");
  ASSERT_TRUE(upsert);
  const QJsonObject entry = bodyOf(*upsert).value("cameras").toArray().at(0).toObject();
  EXPECT_EQ(entry.value("localDeviceId").toString(), "/dev/video0");
  EXPECT_EQ(entry.value("hostDeviceId").toString(), "pc-1");
  EXPECT_EQ(entry.value("hostDeviceName").toString(), "Study PC");
  EXPECT_EQ(Preferences::instance().getString("device_id").value_or(QString()), "pc-1");
  // The new record joins the list before the test waits for the success message, so a reload after
  // the save can find it.
  saved.append(webcam("w1", "Desk", "/dev/video0", "Desk", "pc-1"));
  ASSERT_TRUE(driveUntil(clock, [&] { return snacks.texts().contains(texts().text(tx::camerasLocalSaved)); }));
  settle();
  EXPECT_EQ(status("/dev/video0"), texts().text(tx::camerasSaved));

  // A blank rename keeps the name and still sends.
  ASSERT_TRUE(screen->state().savedFor("/dev/video0"));
  // Goes straight to the state, with three spaces as the name. The request must carry the old
  // name, Desk, and the id w1 of the saved record.
  fireAndForget(screen->state().renameLocal("/dev/video0", "   "), "test.rename");
  const auto put = backend.waitForRequest("/cameras/update");
  ASSERT_TRUE(put);
  EXPECT_EQ(bodyOf(*put).value("name").toString(), "Desk");
  EXPECT_EQ(put->query.queryItemValue("cameraId"), "w1");
  ASSERT_TRUE(driveUntil(clock, [&] { return snacks.texts().contains(texts().text(tx::camerasLocalUpdated)); }));
  settle();

  // Delete asks nothing.
  click("/dev/video0", "add-camera-delete");
  const auto del = backend.waitForRequest("/cameras/delete");
  ASSERT_TRUE(del);
  EXPECT_EQ(del->query.queryItemValue("cameraId"), "w1");
  ASSERT_TRUE(driveUntil(clock, [&] { return snacks.texts().contains(texts().text(tx::camerasLocalDeleted)); }));
}

TEST_F(AddCamera, EachFailedLocalActionGivesItsMessage) {
  // Only /dev/video0 has a record, so rename and delete have something to act on while /dev/video1
  // is left for the save case.
  backend.on("GET", "/cameras", listReply({webcam("w1", "Desk", "/dev/video0", "Desk", "")}));
  const FakeReply refusal = FakeReply::json(QJsonObject{{"success", false}, {"message", "nope"}}, 500);
  backend.on("POST", "/cameras/local/upsert", refusal);
  backend.on("PUT", "/cameras/update", refusal);
  backend.on("DELETE", "/cameras/delete", refusal);
  open({{"/dev/video0", "Desk"}, {"/dev/video1", "Door"}});
  // A record without a host counts as this computer's.
  EXPECT_EQ(status("/dev/video0"), texts().text(tx::camerasSaved));
  // Each action is kept as a function, so its task starts in its own round and not while the table
  // is built. An empty message marks the save case, which is compared by its opening words only.
  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> run;
    QString message;
  };
  const Case cases[] = {
      {"save", [&] { return screen->state().saveLocal(screen->state().detectedCameras().at(1)); }, ""},
      {"rename", [&] { return screen->state().renameLocal("/dev/video0", "New"); }, texts().text(tx::camerasUpdateFailed)},
      {"delete", [&] { return screen->state().deleteLocal("/dev/video0"); }, texts().text(tx::camerasDeleteFailed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier messages stay in the list, so a new one is recognised by the count growing and not
    // by the list being filled.
    const int before = static_cast<int>(snacks.texts().size());
    fireAndForget(c.run(), "test.local");
    ASSERT_TRUE(driveUntil(clock, [&] { return static_cast<int>(snacks.texts().size()) > before; }));
    const QString shown = snacks.texts().last();
    if (c.message.isEmpty()) {
      // Formatting the text with an empty detail and trimming it leaves the fixed part, which the
      // shown message must begin with whatever detail follows.
      EXPECT_TRUE(shown.startsWith(texts().text(tx::camerasLocalSaveFailed, "").trimmed())) << shown.toStdString();
    } else {
      EXPECT_EQ(shown, c.message);
    }
    // Checked after every action: a refused rename or delete must leave the saved record in place.
    EXPECT_EQ(status("/dev/video0"), texts().text(tx::camerasSaved));
  }
}

TEST_F(AddCamera, TheHalvixCameraTabIsTheDeviceFormLockedToCameras) {
  open();
  screen->tabs()->setCurrentIndex(1);
  // The cast gives null if the second tab holds another kind of page, and the assertion then stops
  // the test before it is used.
  auto* form = qobject_cast<AddDeviceScreen*>(screen->pages()->currentWidget());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->controller()->type(), DeviceType::camera);
  EXPECT_TRUE(form->controller()->typeLocked());
}
