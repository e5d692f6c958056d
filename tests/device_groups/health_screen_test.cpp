// The device health page offscreen, found by object names and the list's
// rows: the report with an opened row whose refused switch goes back, a row
// opened far down that leaves the list where it was, the failure view and
// its Retry, the all-clear view, and a pull that loads the report again; with
// shots in light, dark and Arabic.

#include "device_groups/device_groups_screen_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/provisioning/presentation/controller/device_diagnostics_controller.h"
#include "features/provisioning/presentation/screens/device_diagnostics_screen.h"
#include "features/provisioning/presentation/widgets/diagnostics_report_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QRect>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>

namespace {

// Runs the device health page against a canned report and checks it mostly through the list's
// model, because the rows are painted and have no widgets to find. An opened row is the exception:
// its details hold real widgets, among them the auto-heal switch. The fixture serves a report with
// many fields left out and refuses the auto-heal request. A test that needs another report
// replaces the answer before it hosts the page, then waits for the list or for one of the views
// that stand in for it.
class HealthScreenTest : public DeviceGroupsScreenWorld {
protected:
  void SetUp() override {
    DeviceGroupsScreenWorld::SetUp();
    backend.on("GET", "/diagnostics/all", envelope(report()));
    backend.on("POST", "/diagnostics/setAutoHeal", failure(403));
  }
  // The gaps are deliberate input for the fallbacks: the second location has no name or counts,
  // the second device no name or hardware id, and the last one nothing but its online flag.
  static QJsonArray report() {
    return QJsonArray{
        QJsonObject{{"location", "Ground floor"}, {"online", 1}, {"total", 2}, {"offline", 1},
                    {"devices", QJsonArray{QJsonObject{{"hwId", "hw-1"}, {"deviceName", "Garage door"},
                                                       {"deviceType", "GarageDoor"}, {"severity", "error"},
                                                       {"issues", QJsonArray{"No heartbeat for 3 hours"}},
                                                       {"recommendation", "Move the router closer."}},
                                           QJsonObject{{"deviceType", "Temperature"}, {"online", true},
                                                       {"severity", "warning"}}}}},
        QJsonObject{{"devices", QJsonArray{QJsonObject{{"online", true}}}}}};
  }
  // Null while the page shows something other than the list, which is why the tests wait on it.
  static QListView* list(QWidget* screen) { return child<QListView>(screen, "device-diagnostics-list"); }
  // What the painted rows of one kind say.
  static QStringList rows(QWidget* screen, DiagnosticsReportModel::Kind kind, int role = Qt::DisplayRole) {
    QStringList out;
    const QAbstractItemModel* model = list(screen)->model();
    for (int r = 0; r < model->rowCount(); ++r) {
      const QModelIndex index = model->index(r, 0);
      // Values are collected as text, so number roles such as the severity are compared as strings
      // too.
      if (index.data(DiagnosticsReportModel::KindRole).toInt() == static_cast<int>(kind)) out << index.data(role).toString();
    }
    return out;
  }
  // As a user's tap on a device's row.
  static void tapDevice(QWidget* screen, int group, int device) {
    QListView* view = list(screen);
    auto* model = static_cast<DiagnosticsReportModel*>(view->model());
    // Locations, dividers and details take up rows as well, so a device's place in the report
    // isn't its row number and the model has to translate it.
    const int row = model->rowOf(DiagnosticsReportModel::Kind::device, group, device);
    ASSERT_GE(row, 0);
    const QRect at = view->visualRect(model->index(row));
    ASSERT_FALSE(at.isEmpty());
    // An item view gets its mouse events on the viewport, and visualRect is in the viewport's
    // coordinates, so the point needs no mapping.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at.center());
  }
};

}  // namespace

TEST_F(HealthScreenTest, TheReportOpensARowAndARefusedSwitchGoesBack) {
  auto* screen = host(new DeviceDiagnosticsScreen(), QSize(900, 760));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-diagnostics-list") != nullptr; }));
  using Kind = DiagnosticsReportModel::Kind;
  EXPECT_EQ(rows(screen, Kind::heading), (QStringList{"Ground floor", "Unknown location"}));
  // The counts come from the location's own fields. The second location has none and reads 0/?
  // although its one device is online.
  EXPECT_EQ(rows(screen, Kind::heading, DiagnosticsReportModel::SubtitleRole), (QStringList{"1/2 online", "0/? online"}));
  // A device without a name goes by its type, here Temperature, and one without either is called
  // Device.
  EXPECT_EQ(rows(screen, Kind::device), (QStringList{"Garage door", "Temperature", "Device"}));
  // A device's type reads in words, not as the backend's id.
  EXPECT_EQ(rows(screen, Kind::device, DiagnosticsReportModel::SubtitleRole),
            (QStringList{"Offline · Garage Door", "Online · Temperature", "Online · Unknown"}));
  // The last device sends no severity and is rated ok.
  EXPECT_EQ(rows(screen, Kind::device, DiagnosticsReportModel::SeverityRole),
            (QStringList{QString::number(int(DiagnosticsSeverity::error)), QString::number(int(DiagnosticsSeverity::warning)),
                         QString::number(int(DiagnosticsSeverity::ok))}));
  EXPECT_EQ(rows(screen, Kind::divider).size(), 2);
  // No row is open at the start, so the one details row found after the tap is the tap's doing.
  EXPECT_TRUE(rows(screen, Kind::details).isEmpty());

  tapDevice(screen, 0, 0);
  ASSERT_TRUE(waitFor([&] { return child<HalvixSwitch>(screen, "diagnostics-device-auto-heal") != nullptr; }));
  EXPECT_EQ(rows(screen, Kind::details).size(), 1);
  auto* heal = child<HalvixSwitch>(screen, "diagnostics-device-auto-heal");
  EXPECT_TRUE(heal->isVisible());
  // The details sit under their own device's row, not over the next one.
  {
    QListView* view = list(screen);
    auto* model = static_cast<DiagnosticsReportModel*>(view->model());
    const QRect device = view->visualRect(model->index(model->rowOf(Kind::device, 0, 0)));
    const QRect next = view->visualRect(model->index(model->rowOf(Kind::device, 0, 1)));
    // The switch's parent is the details widget. Its corner is mapped to the viewport so that it
    // can be compared with the rectangles of the painted rows.
    const QRect details(heal->parentWidget()->mapTo(view->viewport(), QPoint()), heal->parentWidget()->size());
    EXPECT_GE(details.top(), device.bottom());
    EXPECT_LE(details.bottom(), next.top());
  }
  EXPECT_EQ(texts(screen, "diagnostics-device-recommendation"), QStringList{"Move the router closer."});
  threeShots("diagnostics_expanded", screen);

  // The spy has to be listening before the tap, or a message sent at once would be missed.
  QSignalSpy messages(screen->controller(), &DeviceDiagnosticsController::message);
  child<HalvixSwitch>(screen, "diagnostics-device-auto-heal")->tap();
  ASSERT_TRUE(waitFor([&] { return messages.size() == 1; }));
  EXPECT_EQ(messages[0][0].toString(), "Could not update auto-heal");
  // Polls for the switch each time instead of keeping a pointer, since the row may be rebuilt. The
  // value may also fall back a little after the message.
  ASSERT_TRUE(waitFor([&] {
    auto* sw = child<HalvixSwitch>(screen, "diagnostics-device-auto-heal");
    return sw && !sw->value();
  }));
  // The request asked for true, so the switch did go on first; the off state seen above is the
  // return after the 403.
  EXPECT_EQ(backend.requestsTo("/diagnostics/setAutoHeal").value(0).json(),
            (QJsonObject{{"hwId", "hw-1"}, {"enabled", true}}));
}

TEST_F(HealthScreenTest, AFailedLoadOffersRetryAndAnEmptyReportIsAllClear) {
  // Takes the place of the fixture's report before the page makes its first load.
  backend.on("GET", "/diagnostics/all", failure());
  auto* screen = host(new DeviceDiagnosticsScreen(), QSize(900, 600));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-diagnostics-failed") != nullptr; }));
  threeShots("diagnostics_failed", screen);

  // Set before Retry is pressed, because that press starts the load that reads it. This reply is
  // an object with one empty list instead of an array of locations, and it counts as nothing to
  // report.
  backend.on("GET", "/diagnostics/all", envelope(QJsonObject{{"other", QJsonArray{}}}));
  child<HalvixButton>(screen, "device-diagnostics-retry")->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-diagnostics-all-clear") != nullptr; }));
  // The failed load and the Retry make two, so the page doesn't try again on its own.
  EXPECT_EQ(backend.requestsTo("/diagnostics/all").size(), 2);
  threeShots("diagnostics_all_clear", screen);
}

TEST_F(HealthScreenTest, OpeningARowFarDownKeepsTheListWhereItWasScrolled) {
  QJsonArray devices;
  // Sixty rows are far more than a page 600 high can show, so there is a real distance to scroll.
  for (int d = 0; d < 60; ++d)
    devices.append(QJsonObject{{"hwId", QStringLiteral("hw-%1").arg(d)}, {"deviceName", QStringLiteral("Sensor %1").arg(d)},
                               {"online", true}});
  backend.on("GET", "/diagnostics/all", envelope(QJsonArray{QJsonObject{{"location", "Warehouse"}, {"devices", devices}}}));
  auto* screen = host(new DeviceDiagnosticsScreen(), QSize(900, 600));
  ASSERT_TRUE(waitFor([&] { return list(screen) != nullptr; }));
  settle(60);
  QListView* view = list(screen);
  auto* model = static_cast<DiagnosticsReportModel*>(view->model());
  view->scrollTo(model->index(model->rowOf(DiagnosticsReportModel::Kind::device, 0, 40)), QAbstractItemView::PositionAtTop);
  settle(60);
  const int scrolled = view->verticalScrollBar()->value();
  // At position 0 a list that jumped to the top would look unchanged, and the comparison below
  // would prove nothing.
  ASSERT_GT(scrolled, 0);

  tapDevice(screen, 0, 40);
  ASSERT_TRUE(waitFor([&] { return child<HalvixSwitch>(screen, "diagnostics-device-auto-heal") != nullptr; }));
  // Lets the layout finish after the details go in, so a late jump would still be caught.
  settle(60);
  // The same view must still be there; a new list set to the old position wouldn't do.
  EXPECT_EQ(list(screen), view);
  EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
  EXPECT_TRUE(child<HalvixSwitch>(screen, "diagnostics-device-auto-heal")->isVisible());
  EXPECT_EQ(rows(screen, DiagnosticsReportModel::Kind::details).size(), 1);

  // A second tap closes it again, and the keyboard opens a row too.
  tapDevice(screen, 0, 40);
  ASSERT_TRUE(waitFor([&] { return child<HalvixSwitch>(screen, "diagnostics-device-auto-heal") == nullptr; }));
  EXPECT_TRUE(rows(screen, DiagnosticsReportModel::Kind::details).isEmpty());
  // The row is looked up after the details have closed, since an open details row shifts the
  // numbers of the rows below it.
  view->setCurrentIndex(model->index(model->rowOf(DiagnosticsReportModel::Kind::device, 0, 41)));
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return child<HalvixSwitch>(screen, "diagnostics-device-auto-heal") != nullptr; }));
  // Asks for the details of device 41 by name, so details left open under 40 wouldn't pass.
  EXPECT_GE(model->rowOf(DiagnosticsReportModel::Kind::details, 0, 41), 0);
}

TEST_F(HealthScreenTest, TheReportPulledDownAtItsTopOrF5LoadsItAgain) {
  QJsonArray devices;
  for (int d = 0; d < 60; ++d) devices.append(QJsonObject{{"deviceName", QStringLiteral("Sensor %1").arg(d)}});
  backend.on("GET", "/diagnostics/all", envelope(QJsonArray{QJsonObject{{"location", "Warehouse"}, {"devices", devices}}}));
  auto* screen = host(new DeviceDiagnosticsScreen(), QSize(900, 600));
  ASSERT_TRUE(waitFor([&] { return list(screen) != nullptr; }));
  settle(60);
  const auto loads = [&] { return backend.requestsTo("/diagnostics/all").size(); };
  // Sends wheel steps up, one at a time. A delta of 120 is one notch of a common mouse wheel, and
  // positive means away from the user. The viewport is fetched for each step because a reload can
  // replace the list.
  const auto notches = [&](int n) {
    for (int i = 0; i < n; ++i) {
      QWidget* viewport = list(screen)->viewport();
      const QPointF at(10, 10);
      QWheelEvent e(at, viewport->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &e);
      settle();
    }
  };
  QScrollBar* bar = list(screen)->verticalScrollBar();
  // Begins at the bottom, where two notches only scroll. The same two notches at the top will load
  // the report.
  bar->setValue(bar->maximum());
  notches(2);
  settle(60);
  EXPECT_EQ(loads(), 1) << "scrolled down, the wheel scrolls the list back up";
  // Back at the top a notch has nothing left to scroll and counts towards a pull: the first leaves
  // the loads at 1, the second makes them 2.
  bar->setValue(0);
  notches(1);
  EXPECT_EQ(loads(), 1) << "one notch is not a pull yet";
  notches(1);
  // Waits for the list as well as the request, because the lines below use the list once the new
  // report is in.
  ASSERT_TRUE(waitFor([&] { return loads() == 2 && list(screen) != nullptr; }));

  settle(60);
  screen->window()->activateWindow();
  // The list is fetched again here, and it needs the focus in an active window to get F5 as it
  // would from a user. This is the third load.
  list(screen)->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen->window()));
  QTest::keyClick(list(screen), Qt::Key_F5);
  ASSERT_TRUE(waitFor([&] { return loads() == 3 && list(screen) != nullptr; }));
}
