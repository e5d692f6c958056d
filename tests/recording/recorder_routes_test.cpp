// Both note recorders opened by name through the navigator: the voice page
// hands back the reviewed take, the video page the held one; back during a
// video take deletes it and closes with nothing.

#include "fake_camera.h"
#include "voice_notes_support.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "shell/navigation/app_route_table.h"
#include "core/shared/navigation/navigator.h"
#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/presentation/controller/round_video_note_session.h"
#include "features/messages/presentation/screens/video_note_recorder_screen.h"
#include "features/messages/presentation/screens/voice_note_recorder_screen.h"
#include "platform/media_player.h"
#include "support/test_world.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>

using namespace VoiceNotesTest;

namespace {

// Opens both recorder pages by name through a Navigator and checks what each route hands back. The
// fixture registers the two routes over a small-take recorder and fake cameras; open() pushes one
// and keeps its answer in a shared Awaited, top() finds the page, and the tests wait with
// driveUntil until the answer is in. The player and the presenter replace sound output and the
// review sheet, both installed globally in SetUp and taken back in TearDown. A base page is pushed
// first, so one remaining route means that the recorder page has closed.
class SilentPlayer final : public MediaPlayer {
public:
  void play(const QUrl&) override {}
  void pause() override {}
  void seek(Millis) override {}
  void setVolume(double) override {}
  State state() const override { return State::stopped; }
  Millis position() const override { return Millis(0); }
  Millis duration() const override { return Millis(0); }
};

// Presses the review sheet's Send as soon as it opens.
class SendingPresenter final : public HalvixOverlayPresenter {
public:
  int sheets = 0;
  // The answer is read after the click and after the panel is deleted, so it must be given during
  // the click itself. If the panel has no send button, the result stays an invalid QVariant, as if
  // the sheet had been dismissed.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    ++sheets;
    auto result = std::make_shared<QVariant>();
    QWidget* panel = request.build([result](const QVariant& v) { *result = v; });
    if (auto* send = panel->findChild<QWidget*>("voice-review-send")) QTest::mouseClick(send, Qt::LeftButton);
    delete panel;
    co_return *result;
  }
  // The bar is deleted instead of shown, so a message raised by a page leaves no widget behind.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

// An invalid value means either not finished or closed with nothing; done tells the two apart.
struct Awaited {
  bool done = false;
  QVariant value;
};

// The task and the shared pointer are parameters, so they live in the coroutine frame and outlast
// open(). The value is written before done is set, so a test that sees done may read the value.
QCoro::Task<> await(QCoro::Task<QVariant> task, std::shared_ptr<Awaited> out) {
  out->value = co_await std::move(task);
  out->done = true;
}

class RecorderRoutesTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    installRecordingHaptics();
    MediaPlayer::setFactory([] { return std::make_unique<SilentPlayer>(); });
    // The presenter is a member of this fixture while the instance is global, so TearDown has to
    // clear it before the member is destroyed.
    HalvixOverlayPresenter::setInstance(&presenter);
    VoiceNoteRecorderScreen::registerRoute(
        [] { return std::make_unique<VoiceNoteRecorder>(std::make_unique<SmallTakeRecorder>()); });
    VideoNoteRecorderScreen::registerRoute(
        [] { return std::make_unique<RoundVideoNoteSession>(std::make_unique<FakeCameras>()); });
    // A name that the route table does not know gives no route at all, and the top() check in the
    // test then fails.
    nav.setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<Route> {
      if (auto t = AppRouteTable::named(s)) return AppRoutes::build(*t);
      return nullptr;
    });
    // Has to be set before show(), so that the page counts as visible without a window on the
    // screen.
    nav.setAttribute(Qt::WA_DontShowOnScreen);
    nav.resize(420, 700);
    nav.show();
    nav.pushNamed(QStringLiteral("/dashboard/contacts"));
  }
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    MediaPlayer::setFactory({});
  }
  // Starts the push without waiting for it, because the route's task ends when the recorder page
  // closes. The caller keeps the returned state and polls it.
  std::shared_ptr<Awaited> open(const QString& name) {
    auto out = std::make_shared<Awaited>();
    fireAndForget(await(nav.push(name), out), QStringLiteral("test.route"));
    clock.advance(Millis(0));
    return out;
  }
  // A page of another type gives null as well, so the ASSERT on the result also proves which
  // screen was opened.
  template <typename Page>
  Page* top() const {
    const Route* route = nav.currentRoute();
    return route ? dynamic_cast<Page*>(route->page()) : nullptr;
  }

  SendingPresenter presenter;
  Navigator nav;
};

}  // namespace

TEST_F(RecorderRoutesTest, TheVoicePageHandsBackTheReviewedTake) {
  const auto result = open(VoiceNoteRecorderScreen::routeName());
  auto* page = top<VoiceNoteRecorderScreen>();
  ASSERT_TRUE(page) << "the route opens the voice note recorder";
  auto* button = page->findChild<QAbstractButton*>("voice-note-record-button");
  button->click();
  ASSERT_TRUE(driveUntil(clock, [&] { return page->controller().isRecording(); }));
  // Three seconds is well over the one second below which the voice page closes without a review.
  clock.advance(Millis(3000));
  button->click();
  ASSERT_TRUE(driveUntil(clock, [&] { return result->done; }));
  EXPECT_EQ(presenter.sheets, 1) << "the take went through the review sheet";
  const QString take = result->value.toString();
  ASSERT_FALSE(take.isEmpty());
  EXPECT_TRUE(QFile::exists(take)) << "the sent take is the caller's";
  // The one route left is the contacts page pushed in SetUp.
  EXPECT_EQ(nav.routes().size(), 1);
  QFile::remove(take);
}

TEST_F(RecorderRoutesTest, TheVideoPageHandsBackItsTakeAndBackDuringATakeDeletesIt) {
  struct Case {
    const char* name;
    bool back;
  };
  // Both cases use the same navigator, so the first must close its page and remove its file before
  // the second begins.
  for (const Case c : {Case{"held to the end", false}, Case{"back during the take", true}}) {
    const auto result = open(VideoNoteRecorderScreen::routeName());
    auto* page = top<VideoNoteRecorderScreen>();
    ASSERT_TRUE(page) << c.name;
    // A session refuses to start before its camera is initialized, so the take has to wait for
    // ready.
    ASSERT_TRUE(driveUntil(clock, [&] { return page->session().ready().value(); })) << c.name;
    page->controller().startHandsFree();
    ASSERT_TRUE(driveUntil(clock, [&] { return page->session().isRecording(); })) << c.name;
    clock.advance(Millis(1500));
    if (c.back) {
      // The outer optional says whether maybePop has answered yet, the inner bool is its answer.
      auto popped = std::make_shared<std::optional<bool>>();
      // The lambda captures nothing and takes its state as parameters: the closure is gone after
      // this statement, while the parameters stay in the coroutine frame.
      fireAndForget([](Navigator* n, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        *out = co_await n->maybePop();
      }(&nav, popped), QStringLiteral("test.back"));
      ASSERT_TRUE(driveUntil(clock, [&] { return popped->has_value(); })) << c.name;
      EXPECT_FALSE(**popped) << c.name << ": refused while the take runs";
    } else {
      page->controller().lockedStop();
    }
    // In the back case the pop was refused first; the page closes later by itself, once its take
    // has been dealt with.
    ASSERT_TRUE(driveUntil(clock, [&] { return result->done; })) << c.name;
    EXPECT_EQ(nav.routes().size(), 1) << c.name;
    if (c.back) {
      EXPECT_FALSE(result->value.isValid()) << c.name;
      EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(", ").toStdString();
    } else {
      const QString take = result->value.toString();
      ASSERT_FALSE(take.isEmpty()) << c.name;
      EXPECT_TRUE(QFile::exists(take)) << c.name;
      QFile::remove(take);
    }
  }
}
