// The device groups manager against a group server of the test's own: the
// default rooms, the dialogs and sheets through a recording prompt, the one
// busy mark and the failure messages that keep the list.

#include "support/test_world.h"

#include "features/device_groups/presentation/controller/device_groups_manager_controller.h"
#include "features/device_groups/presentation/controller/device_groups_prompt.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <optional>

namespace {

using Action = DeviceGroupsPrompt::GroupAction;

// Answers as the test says and keeps what it was shown.
class RecordingPrompt final : public DeviceGroupsPrompt {
public:
  // Serves both name dialogs; no value means that the dialog was cancelled.
  std::optional<QString> nameAnswer;
  bool deleteAnswer = false;
  std::optional<Action> actionAnswer;
  // Applied to the selection the sheet starts with; null cancels.
  std::function<std::optional<QSet<QString>>(QSet<QString>)> devicesAnswer;

  QStringList asked;
  // Holds one list for each time the options are shown, in order, so a test can compare what
  // different groups offer.
  QList<QList<Action>> offered;
  // The selection as the sheet received it, before devicesAnswer changes it.
  QSet<QString> sheetStart;
  QList<GroupDeviceOption> sheetOptions;

  QCoro::Task<std::optional<QString>> askNewGroupName() override {
    asked << "new";
    co_return std::optional<QString>(nameAnswer);
  }
  QCoro::Task<std::optional<QString>> askGroupName(QString current) override {
    asked << "rename " + current;
    co_return std::optional<QString>(nameAnswer);
  }
  QCoro::Task<bool> confirmDelete(QString groupName) override {
    asked << "delete " + groupName;
    co_return deleteAnswer;
  }
  QCoro::Task<std::optional<Action>> chooseGroupAction(DeviceGroup group, QList<Action> actions) override {
    asked << "options " + group.name;
    offered << actions;
    co_return std::optional<Action>(actionAnswer);
  }
  QCoro::Task<std::optional<QSet<QString>>> chooseDevices(DeviceGroup group, QList<GroupDeviceOption> options,
                                                          QSet<QString> selection) override {
    asked << "devices " + group.name;
    sheetStart = selection;
    sheetOptions = options;
    // The function is tested first because calling an empty std::function throws; an empty one
    // stands for a cancelled sheet.
    co_return devicesAnswer ? devicesAnswer(selection) : std::nullopt;
  }
};

class GroupsManagerTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    // A function and not a fixed answer, so that each read returns the list as the writes before
    // it have left it.
    backend.on("GET", "/DeviceGroup", [this](const RecordedRequest&) { return envelope(groups); });
    // Ids count up from g1, which lets a test tell a newly made group from an earlier one of the
    // same name.
    backend.on("POST", "/DeviceGroup", [this](const RecordedRequest& r) {
      QJsonObject g{{"Id", QStringLiteral("g%1").arg(++lastId)}, {"Name", r.json().value("Name")},
                    {"DeviceIds", QJsonArray{}}};
      groups.append(g);
      return envelope(g);
    });
    backend.on("DELETE", "/DeviceGroup/*", [this](const RecordedRequest& r) {
      // Split at the slashes, "/DeviceGroup/k1" gives an empty part 0, "DeviceGroup" as part 1 and
      // the id as part 2.
      const QString id = r.path.section('/', 2, 2);
      // The wildcard also catches "/DeviceGroup/k1/devices", which has three slashes. That request
      // takes devices out of a group and must not delete the group.
      if (r.path.count('/') != 2) return envelope(QJsonObject{});
      for (qsizetype i = 0; i < groups.size(); ++i)
        if (groups[i].toObject().value("Id").toString() == id) groups.removeAt(i);
      return envelope(QJsonObject{});
    });
    backend.on("POST", "/DeviceGroup/*", envelope(QJsonObject{}));
    // Accepted without changing the list, as are the posts above: the server keeps a group's old
    // name and devices.
    backend.on("PUT", "/DeviceGroup/*", envelope(QJsonObject{}));
    backend.on("GET", "/extension/getByUserId",
               envelope(QJsonObject{{"extensions", QJsonArray{QJsonObject{{"deviceId", "p1"}, {"deviceName", "Lamp"}},
                                                               QJsonObject{{"deviceId", "p2"}}}}}));
  }
  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // The status and the message both come back in the failure texts the page shows.
  static FakeReply refusal() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "nope"}}, 500); }
  // Writes straight into the server's list, so it has to be called before manager(), which loads
  // at once. An empty list at that moment would be filled with the default rooms.
  void addGroup(const QString& id, const QString& name, const QStringList& devices = {}, bool canControl = true) {
    groups.append(QJsonObject{{"Id", id}, {"Name", name}, {"DeviceIds", QJsonArray::fromStringList(devices)},
                              {"CanControl", canControl}});
  }
  std::unique_ptr<DeviceGroupsManagerController> manager(bool standalone = true) {
    auto m = std::make_unique<DeviceGroupsManagerController>(standalone, prompt);
    taskResult(m->load(), Millis(20000));
    return m;
  }
  QStringList names(const DeviceGroupsManagerController& m) const {
    QStringList out;
    for (const DeviceGroup& g : m.groups()) out << g.name;
    return out;
  }
  // The writes sent since the log was last cleared ("POST /DeviceGroup/g1/control {...}").
  QStringList writes() const {
    QStringList out;
    // Reads are left out, so a reload after a change does not disturb the comparison of what was
    // sent.
    for (const RecordedRequest& r : backend.requests())
      if (r.method != "GET") out << r.method + u' ' + r.path + u' ' + QString::fromUtf8(r.body);
    return out;
  }
  // Counts by path whatever the method, so it suits only tests that create no group, as a POST
  // goes to the same path.
  int reads() const { return static_cast<int>(backend.requestsTo("/DeviceGroup").size()); }

  QJsonArray groups;
  int lastId = 0;
  // Shared with the manager, so a test can change the answers between two calls.
  std::shared_ptr<RecordingPrompt> prompt = std::make_shared<RecordingPrompt>();
};

// Names are compared as a list, so the order of the rooms matters too.
const QStringList fiveRooms{"Living Room", "Bedroom", "Kitchen", "Office", "Outdoor"};

}  // namespace

TEST_F(GroupsManagerTest, TheFiveRoomsComeFirstAndBackAfterTheLastGroupGoes) {
  // The server starts empty, so this load creates the five rooms, with the ids g1 to g5.
  auto m = manager();
  EXPECT_FALSE(m->isLoading());
  EXPECT_EQ(names(*m), fiveRooms);

  prompt->deleteAnswer = true;
  // The loop runs over a copy because the manager's own list changes with each deletion.
  const QList<DeviceGroup> shown = m->groups();
  for (const DeviceGroup& g : shown) taskResult(m->deleteGroup(g), Millis(20000));
  EXPECT_EQ(names(*m), fiveRooms) << "deleting the last group seeds the defaults again";
  // The names alone could be those of the old rooms. The id proves that they were made anew, since
  // the first five used up g1 to g5.
  EXPECT_EQ(m->groups()[0].id, "g6");
  EXPECT_FALSE(m->busyGroupId());
}

TEST_F(GroupsManagerTest, DialogsThatChangeNothingSendNothing) {
  addGroup("k1", "Kitchen");
  auto m = manager();
  // Drops the requests of the first load, so that whatever is in the log afterwards comes from the
  // dialogs.
  backend.clearLog();
  struct Case {
    std::optional<QString> answer;
    bool create;
  };
  // A blank name counts as a cancelled dialog. " Kitchen " is trimmed first and then equals the
  // present name, so it is no change either.
  const QList<Case> cases = {
      {std::nullopt, true}, {"   ", true}, {std::nullopt, false}, {"  ", false}, {" Kitchen ", false},
  };
  for (const Case& c : cases) {
    prompt->nameAnswer = c.answer;
    taskResult(c.create ? m->createGroup() : m->editGroup(m->groups()[0]), Millis(20000));
  }
  prompt->deleteAnswer = false;
  taskResult(m->deleteGroup(m->groups()[0]), Millis(20000));
  // Looks at the whole log, reads included: a dialog without effect does not even reload.
  EXPECT_TRUE(backend.requests().isEmpty()) << writes().join('\n').toStdString();

  prompt->nameAnswer = "  Hall ";
  taskResult(m->createGroup(), Millis(20000));
  prompt->nameAnswer = "Pantry";
  taskResult(m->editGroup(m->groups()[0]), Millis(20000));
  // The new name is sent without its outer blanks, and a rename sends the name alone, not the icon
  // or the devices.
  EXPECT_EQ(writes(), (QStringList{R"(POST /DeviceGroup {"Name":"Hall","Icon":"","DeviceIds":[]})",
                                   R"(PUT /DeviceGroup/k1 {"Name":"Pantry"})"}));
  // The first group is still "Kitchen" because this server ignores the rename. The list shown is
  // thus the one read back, not the one edited.
  EXPECT_EQ(names(*m), (QStringList{"Kitchen", "Hall"})) << "reloaded after each change";
}

TEST_F(GroupsManagerTest, SwitchingAllIsOfferedOnlyWhereTheGroupTakesIt) {
  addGroup("k1", "Kitchen");
  addGroup("o1", "Office", {}, false);
  auto m = manager();
  QSignalSpy messages(m.get(), &DeviceGroupsManagerController::message);
  backend.clearLog();

  prompt->actionAnswer = Action::turnAllOn;
  taskResult(m->showGroupOptions(m->groups()[0]), Millis(20000));
  // The prompt answers "turn all on" here as well, though this group is not offered it, and the
  // next line asks for "off" directly. Neither may send anything, so the log holds the Kitchen
  // command alone.
  taskResult(m->showGroupOptions(m->groups()[1]), Millis(20000));
  taskResult(m->controlAll(m->groups()[1], "off"), Millis(20000));
  EXPECT_EQ(prompt->offered,
            (QList<QList<Action>>{
                {Action::assignDevices, Action::turnAllOn, Action::turnAllOff, Action::editName, Action::remove},
                {Action::assignDevices, Action::editName, Action::remove}}));
  EXPECT_EQ(writes(), QStringList{R"(POST /DeviceGroup/k1/control {"Action":"on"})"});
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0][0].toString(), "Group command sent: on");
  EXPECT_EQ(reads(), 0) << "a command does not reload";
  EXPECT_FALSE(m->busyGroupId());
}

TEST_F(GroupsManagerTest, TheDeviceSheetKeepsUnknownIdsAndSavesOnlyTheDifference) {
  // "ghost" is not among the devices the backend lists, only p1 and p2 are.
  addGroup("k1", "Kitchen", {"p1", "ghost"});
  auto m = manager();
  backend.clearLog();

  prompt->devicesAnswer = [](QSet<QString> s) { return s; };
  taskResult(m->assignDevices(m->groups()[0]), Millis(20000));
  EXPECT_EQ(prompt->sheetStart, (QSet<QString>{"p1", "ghost"})) << "the count shows 2 selected";
  // The options are p1 and p2. The unknown id is part of the selection without being something the
  // user can pick.
  EXPECT_EQ(prompt->sheetOptions.size(), 2);
  EXPECT_TRUE(writes().isEmpty()) << "unchanged sends nothing";
  EXPECT_EQ(reads(), 1) << "but reloads";

  backend.clearLog();
  prompt->devicesAnswer = [](QSet<QString> s) {
    s.remove("p1");
    s.insert("p2");
    return s;
  };
  taskResult(m->assignDevices(m->groups()[0]), Millis(20000));
  // The selection goes from p1 and ghost to ghost and p2. Compared, that adds p2 and removes p1;
  // ghost is in both and so is in neither request.
  EXPECT_EQ(writes(), (QStringList{R"(POST /DeviceGroup/k1/devices {"DeviceIds":["p2"]})",
                                   R"(DELETE /DeviceGroup/k1/devices {"DeviceIds":["p1"]})"}))
      << "the unknown id is never removed";

  backend.clearLog();
  prompt->devicesAnswer = nullptr;
  taskResult(m->assignDevices(m->groups()[0]), Millis(20000));
  EXPECT_TRUE(writes().isEmpty());
  EXPECT_EQ(reads(), 0) << "a cancelled sheet does not reload";
}

TEST_F(GroupsManagerTest, EmbeddedPullingDoesNotReload) {
  addGroup("k1", "Kitchen");
  // The same pull is made on both kinds of page: the standalone one reads the groups once, the
  // embedded one not at all.
  for (const bool standalone : {true, false}) {
    auto m = manager(standalone);
    backend.clearLog();
    taskResult(m->pulled(), Millis(20000));
    EXPECT_EQ(reads(), standalone ? 1 : 0) << standalone;
  }
}

TEST_F(GroupsManagerTest, EveryFailureSaysWhyAndKeepsTheList) {
  addGroup("k1", "Kitchen", {"p1"});
  auto m = manager();
  QSignalSpy messages(m.get(), &DeviceGroupsManagerController::message);
  // Kept as a copy, so the cases can go on using it whatever a reload does to the manager's list.
  const DeviceGroup kitchen = m->groups()[0];
  prompt->nameAnswer = "Hall";
  prompt->deleteAnswer = true;
  // Differs from the group's p1, so there is something to save and the refused request is really
  // sent.
  prompt->devicesAnswer = [](QSet<QString>) { return QSet<QString>{"p2"}; };
  const QString why = "ApiException(500): nope";

  struct Case {
    QString method;
    QString path;
    std::function<QCoro::Task<>()> run;
    QString text;
  };
  // Method and path name the one request that is refused; run is the action that sends it. The
  // message joins the action's own opening words with the backend's reason.
  const QList<Case> cases = {
      {"GET", "/DeviceGroup", [&] { return m->load(); }, "Failed to load groups: " + why},
      {"POST", "/DeviceGroup", [&] { return m->createGroup(); }, "Failed to create group: " + why},
      {"PUT", "/DeviceGroup/k1", [&] { return m->editGroup(kitchen); }, "Failed to update group: " + why},
      {"DELETE", "/DeviceGroup/k1", [&] { return m->deleteGroup(kitchen); }, "Failed to delete group: " + why},
      {"POST", "/DeviceGroup/k1/control", [&] { return m->controlAll(kitchen, "off"); }, "Failed to send command: " + why},
      {"POST", "/DeviceGroup/k1/devices", [&] { return m->assignDevices(kitchen); }, "Failed to update devices: " + why},
  };
  for (const Case& c : cases) {
    backend.enqueue(c.method, c.path, refusal());
    // Each case must count its own message only.
    messages.clear();
    taskResult(c.run(), Millis(20000));
    ASSERT_EQ(messages.size(), 1) << c.text.toStdString();
    EXPECT_EQ(messages[0][0].toString(), c.text);
    // The refusal takes the place of the server's handler, so a refused create adds no group and a
    // refused delete removes none.
    EXPECT_EQ(names(*m), QStringList{"Kitchen"}) << c.text.toStdString();
    EXPECT_FALSE(m->isLoading());
    // The busy mark has to be cleared on failure too, or the group would stay marked after the
    // request has ended.
    EXPECT_FALSE(m->busyGroupId());
  }

  // With no devices at all there is nothing to choose from, so the page says so even though the
  // group still holds an id.
  backend.on("GET", "/extension/getByUserId", envelope(QJsonObject{{"extensions", QJsonArray{}}}));
  messages.clear();
  taskResult(m->assignDevices(kitchen), Millis(20000));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0][0].toString(), "No devices to assign yet. Add a device first.");
}
