// The group view over a real three-person mesh: the signed-in user ("me")
// starts a video group call with "dana" and "eli", whose own call managers
// run in this process with the test cameras, on the fake backend's call
// hub. Each tile shows that person's camera as it arrives; when Eli leaves
// the grid closes up and Dana's picture goes on.

#include "real_calls_world.h"

#include "../realtime/background_task.h"

#include "features/calls/services/group_call_transport.h"
#include "features/calls/presentation/widgets/group_call_view.h"


namespace {

class GroupMeshTest : public RealCallsWorld {
protected:
  void SetUp() override {
    RealCallsWorld::SetUp();
    // Dana sends the green test camera, Eli the red one; the user the blue.
    dana = person("dana", QStringLiteral("tone-660"), QStringLiteral("green"));
    eli = person("eli", QStringLiteral("tone-880"), QStringLiteral("red"));
    calls().initialize();
    dana->initialize();
    eli->initialize();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return calls().hub().isConnected() && dana->hub().isConnected() && eli->hub().isConnected(); }, 10000));
  }
  void TearDown() override {
    delete view;
    view = nullptr;
    for (CallManager* m : {&calls(), dana.get(), eli.get()}) {
      if (m && m->isCallLive()) {
        BackgroundTask<> end(m->endCall());
        (void)end.wait();
      }
    }
    for (auto& [id, renderer] : cameras) renderer->dispose();
    cameras.clear();
    if (self) self->dispose();
    window.reset();
    dana.reset();
    eli.reset();
    RealCallsWorld::TearDown();
  }

  // Each far participant's camera on a renderer of the app's kind, as the
  // call surface binds them.
  void bindCameras() {
    GroupCallTransport* transport = CurrentCall::groupTransport(&calls());
    ASSERT_TRUE(transport);
    for (const QString& id : calls().groupCall()->roster().participants()) {
      if (cameras.count(id)) continue;
      auto renderer = CallVideoRenderers::make();
      (void)runTask(renderer->initialize());
      renderer->setSource(transport->remoteStreamFor(id));
      cameras.emplace(id, std::move(renderer));
    }
  }
  // The colour a little inside a tile's left edge, clear of the initial
  // and the name, as the user sees it.
  QColor tileCentre(const QString& key) const {
    const QImage image = view->grab().toImage();
    const QRectF box = view->tileRects().value(key);
    return box.isEmpty() ? QColor() : image.pixelColor(box.topLeft().toPoint() + QPoint(20, int(box.height() / 3)));
  }
  static bool greenish(const QColor& c) { return c.green() > 150 && c.red() < 90 && c.blue() < 90; }
  static bool reddish(const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }
  QStringList tileKeys() const {
    QStringList keys;
    for (const GroupTileSpec& tile : view->tiles()) keys << tile.key() + (tile.connecting ? "…" : "");
    return keys;
  }

  std::unique_ptr<CallManager> dana, eli;
  std::unique_ptr<CallVideoRenderer> self;
  CallRendererMap cameras, screens;
  GroupCallView* view = nullptr;
};

TEST_F(GroupMeshTest, EachTileShowsThatPersonsCameraAndALeaverLeavesTheGrid) {
  BackgroundTask<std::optional<QString>> start(calls().groups().startGroupCall({"dana", "eli"}, {}, true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dana->hasPendingGroupInvite() && eli->hasPendingGroupInvite(); }, 10000));
  BackgroundTask<> danaJoins(dana->groups().acceptGroupCall(true));
  BackgroundTask<> eliJoins(eli->groups().acceptGroupCall(true));
  // A full mesh: every side has both others connected.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return calls().groupCall() && dana->groupCall() && eli->groupCall() && calls().groupCall()->peerConnected("dana") && calls().groupCall()->peerConnected("eli") &&
               dana->groupCall()->peerConnected("me") && dana->groupCall()->peerConnected("eli") && eli->groupCall()->peerConnected("me") &&
               eli->groupCall()->peerConnected("dana");
      },
      20000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        GroupCallTransport* t = CurrentCall::groupTransport(&calls());
        const auto hasVideo = [t](const QString& id) {
          const auto stream = t ? t->remoteStreamFor(id) : std::nullopt;
          return stream && !stream->videoTracks.isEmpty();
        };
        return hasVideo("dana") && hasVideo("eli");
      },
      10000));

  bindCameras();
  self = CallVideoRenderers::make();
  (void)runTask(self->initialize());
  self->setSource(calls().media().localStream);
  window = std::make_unique<QWidget>();
  window->resize(420, 720);
  view = new GroupCallView(
      self.get(), cameras, screens,
      [](const QString& id) { return id == u"dana" ? QStringLiteral("Dana Ray") : QStringLiteral("Eli Moss"); },
      [](const QString&) { return std::nullopt; }, {}, window.get());
  view->resize(window->size());
  window->show();

  // The far people in the room's order (who joined first).
  QStringList expected = calls().groupCall()->roster().participants();
  expected.sort();
  EXPECT_EQ(expected, (QStringList{"dana", "eli"}));
  EXPECT_EQ(tileKeys(), QStringList{"__self__"} + calls().groupCall()->roster().participants());
  EXPECT_EQ(view->statusLine(), "3 in call");
  // The real frames: Dana's green camera in her tile, Eli's red one in his.
  EXPECT_TRUE(QTest::qWaitFor([&] { return greenish(tileCentre("dana")) && reddish(tileCentre("eli")); }, 10000))
      << tileCentre("dana").name().toStdString() << " " << tileCentre("eli").name().toStdString();

  // The picture, in the light, dark and Arabic looks.
  looks.takeOf(QStringLiteral("group_call"), QStringLiteral("mesh_3"), window.get());

  // Eli hangs up: the two left keep their call and their pictures.
  BackgroundTask<> eliLeaves(eli->endCall());
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls().groupCall() && !calls().groupCall()->roster().participants().contains("eli"); }, 10000));
  cameras.at("eli")->dispose();
  cameras.erase("eli");
  ASSERT_TRUE(QTest::qWaitFor([&] { return tileKeys() == QStringList{"__self__", "dana"}; }, 5000))
      << tileKeys().join(' ').toStdString();
  EXPECT_EQ(view->statusLine(), "2 in call");
  EXPECT_EQ(calls().phase(), CallPhase::inCall);
  int frames = 0;
  QObject::connect(&cameras.at("dana")->frameChanges(), &ChangeNotifier::changed, window.get(), [&] { ++frames; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return frames > 10; }, 5000)) << frames;
  EXPECT_TRUE(greenish(tileCentre("dana"))) << tileCentre("dana").name().toStdString();
}

}  // namespace
