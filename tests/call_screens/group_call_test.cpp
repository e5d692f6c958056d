// The group call view on a scripted call: the tiles and the four layouts,
// the stage of a shared screen with its card, the bars and their hiding,
// the roster and the removal, the audio sheet and the AI assistant, with
// pictures in the light, dark and Arabic looks under
// $HALVIX_SHOT_DIR/group_call/.

#include "calls_ui/calls_ui_world.h"
#include "cut_controls.h"
#include "support/run_task.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "features/calls/presentation/widgets/group_call_layout.h"
#include "features/calls/presentation/widgets/group_call_view.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using GroupCallLayout::Kind;

// Track ids are built from the stream's id: videoStream("ann") holds the tracks "ann-v" and
// "ann-a". Two people's streams therefore never share a track id.
CallMediaStream videoStream(const QString& id) { return {id, {{id + "-v", true}}, {{id + "-a", true}}}; }

// A call as the test says it is.
struct CallScript {
  // The defaults describe a user alone in a running call, with a local picture, an open microphone
  // and a camera that is on. Tests that run several cases assign a fresh CallScript() to get back
  // here, because streams and lists from an earlier case would otherwise stay.
  CallPhase phaseNow = CallPhase::inCall;
  QString statusNow;
  std::optional<QString> room = QStringLiteral("room-1");
  QStringList participants, invitees, sharing, removable, connected, mutedPeers;
  QHash<QString, CallMediaStream> streams;
  bool mic = false, camOff = false, sharingMine = false, canShare = true;
  std::optional<CallMediaStream> local = videoStream("me");
  // Two routes are on offer, the earpiece is the current one, and the output is not muted.
  GroupCallPort::Audio sound{{AudioRoute::earpiece, AudioRoute::speaker}, AudioRoute::earpiece, false};
  // From here down the fields are written by the call itself, not by the test: they record what
  // the view asked for, in order, so a test can compare the whole list.
  QStringList removed, reactions;
  QList<AudioRoute> routes;
  int muteToggles = 0;
};

// Inheriting the script lets show() copy a prepared CallScript over the whole state in one
// assignment, and lets a test write the same fields through `call` while the view is up. Such a
// write is silent: the view hears of it when change() runs.
class ScriptedCall final : public GroupCallPort, public CallScript {
public:
  void change() { notifyListeners(); }

  CallPhase phase() const override { return phaseNow; }
  QString status() const override { return statusNow; }
  std::optional<QString> roomId() const override { return room; }
  QStringList participantIds() const override { return participants; }
  QStringList pendingInviteeIds() const override { return invitees; }
  // The participant list leaves the user out, so one is added: with "ann" and "bo" in it the count
  // is 3, which the status line shows as "3 in call".
  int participantCount() const override { return int(participants.size()) + 1; }
  bool peerConnected(const QString& id) const override { return connected.contains(id); }
  // A person without an entry gives nullopt, not an empty stream, so "no media yet" stays distinct
  // from a stream that has no tracks.
  std::optional<CallMediaStream> remoteStreamFor(const QString& id) const override {
    return streams.contains(id) ? std::optional(streams.value(id)) : std::nullopt;
  }
  bool peerSharingScreen(const QString& id) const override { return sharing.contains(id); }
  bool peerAudioMuted(const QString& id) const override { return mutedPeers.contains(id); }
  bool peerVideoOff(const QString&) const override { return false; }
  QStringList remoteCameraLabels(const QString&) const override { return {}; }
  bool canRemoveParticipant(const QString& id) const override { return removable.contains(id); }
  bool micMuted() const override { return mic; }
  bool cameraOff() const override { return camOff; }
  std::optional<CallMediaStream> localStream() const override { return local; }
  QStringList localCameraLabels() const override { return {}; }
  bool screenSharing() const override { return sharingMine; }
  bool canShareScreen() const override { return canShare; }
  Audio audio() const override { return sound; }
  void toggleMute() override {
    mic = !mic;
    ++muteToggles;
    change();
  }
  void toggleCamera() override {
    camOff = !camOff;
    change();
  }
  void toggleOutputMute() override {
    sound.outputMuted = !sound.outputMuted;
    change();
  }
  // The request is recorded and nothing else: sound.current keeps its value and no listener is
  // told. A test of the route therefore checks `routes`, and sets sound.current itself when it
  // wants the view to show another route.
  void setAudioRoute(AudioRoute route) override { routes.append(route); }
  void removeParticipant(const QString& id) override { removed.append(id); }
  void stopScreenShare() override {
    sharingMine = false;
    change();
  }
  // The co_return after the throw is never reached, but it makes this function a coroutine. The
  // exception is then kept in the task and comes out where the caller awaits it, not at the call
  // itself.
  QCoro::Task<> startScreenShare(QString, bool) override {
    throw ScreenShareFailure("The window is gone");
    co_return;
  }
  // The recipient is folded into the text, so one list shows both facts: "🎉->all" for a reaction
  // without a recipient, "🎉->ann" for one sent to Ann.
  void sendReaction(const QString& sticker, const std::optional<QString>& to) override {
    reactions.append(sticker + "->" + to.value_or("all"));
  }
};

// The answers are set by the test before it clicks: joinResult for a join, removal for a leave.
// With `throws` set both fail with an exception instead, which stands for a broken connection as
// opposed to a refusal that carries a code.
class ScriptedAssistant final : public GroupCallAssistant {
public:
  bool isPresent = false, isBusy = false, throws = false;
  Result joinResult{true, {}};
  Removal removal{true, true, false, true, {}};

  bool present() const override { return isPresent; }
  bool busy() const override { return isBusy; }
  // A repeated value returns early, so listeners hear of real changes alone. The view syncs the
  // presence when the call changes, and without this check each of those syncs would send out
  // another notification.
  void syncPresence(bool p) override {
    if (p == isPresent) return;
    isPresent = p;
    notifyListeners();
  }
  QCoro::Task<Result> add(QString, JoinChoice) override {
    if (throws) throw std::runtime_error("connection reset");
    co_return joinResult;
  }
  QCoro::Task<Removal> remove(QString) override {
    if (throws) throw std::runtime_error("connection reset");
    co_return removal;
  }
  QCoro::Task<std::optional<JoinChoice>> chooseJoin(QWidget*) override { co_return JoinChoice{}; }
  // An empty code gives the general sentence. The cases where a join or leave throws expect that
  // same sentence, so a failure without a code and an exception read alike to the user.
  QString refusalText(const QString& code) const override {
    return code.isEmpty() ? QStringLiteral("The AI couldn't take this call.") : "refused: " + code;
  }
};

// A renderer with a picture of one colour, standing in for the frames of a call.
class PictureRenderer final : public PlainCallVideoRenderer {
public:
  // The oval keeps to the middle: for 640 x 480 the margins are 213 at the sides and 120 above and
  // below, leaving 214 x 240. The outer part stays one flat colour, which lets a test recognise a
  // person's tile from a single pixel near its edge.
  explicit PictureRenderer(QColor color, QSize size = {640, 480}) : frame(size, QImage::Format_RGB32) {
    frame.fill(color);
    QPainter p(&frame);
    p.setPen(QPen(Qt::white, 12));
    p.drawEllipse(QRect(QPoint(), size).adjusted(size.width() / 3, size.height() / 4, -size.width() / 3,
                                                 -size.height() / 4));
  }
  QImage frame;
};

// Dialogs and sheets laid into the test's window, answered by the test;
// snack bars recorded.
class PanelsInWindow final : public HalvixOverlayPresenter {
public:
  // `widget` is a QPointer because the window may delete the panel before it is answered. `result`
  // is the handle through which the panel's own buttons, dismiss() and the destructor answer; its
  // copies share one state, so top() sees an answer given through another copy.
  struct Open {
    Kind kind;
    QPointer<QWidget> widget;
    Completer<QVariant> result;
  };
  // A panel the test left open answers nothing once the presenter goes, as
  // one of a closed window does: whoever asked finishes.
  ~PanelsInWindow() override {
    for (const auto& open : opened) open->result.complete(QVariant());
  }
  QCoro::Task<QVariant> present(QWidget* context, Request request) override {
    // The entry is shared between this coroutine, which stays suspended until the answer, and
    // `opened`. Being held by pointer it also keeps its address when the vector grows, so what
    // top() returned stays valid while further panels open.
    auto open = std::make_shared<Open>();
    open->kind = request.kind;
    Completer<QVariant> result = open->result;
    QWidget* host = context ? context->window() : nullptr;
    QWidget* panel = request.build([result](const QVariant& v) mutable { result.complete(v); });
    // setParent() hides a widget, so the show() further down is needed even for a panel that was
    // built visible. With no host the panel becomes a window of its own and keeps its own size.
    panel->setParent(host);
    if (host) {
      const QSize hint = panel->sizeHint().expandedTo(QSize(host->width() - 40, 0));
      if (request.kind == Kind::sheet) {
        // A sheet spans the window's width, stands on its bottom edge and takes at most nine
        // tenths of its height. In a 720 high window the limit is 648; a sheet that wants 300 gets
        // 300 and starts at y = 420.
        const int h = std::min(hint.height(), int(host->height() * 0.9));
        panel->setGeometry(0, host->height() - h, host->width(), h);
      } else {
        const int w = std::min(360, host->width() - 40);
        // The width is 360, or less in a narrow window: 420 leaves 380, so 360 is kept, while 360
        // leaves 320. heightForWidth() is -1 for a widget whose height does not depend on its
        // width, and then the size hint decides.
        const int h = panel->heightForWidth(w) > 0 ? panel->heightForWidth(w) : panel->sizeHint().height();
        panel->setGeometry((host->width() - w) / 2, (host->height() - h) / 2, w, h);
      }
    }
    panel->show();
    panel->raise();
    open->widget = panel;
    // The entry is added before the first suspension, so a test can use top() as soon as the call
    // that opened the panel returns.
    opened.push_back(open);
    const QVariant answer = co_await result.future();
    // The answer often comes from a click on a button inside this panel, whose handler is still
    // running at this point. Deleting at once would pull the button away under it, so the deletion
    // waits for the event loop. The check covers a panel that already went with its window.
    if (open->widget) open->widget->deleteLater();
    co_return answer;
  }
  // The bar is never shown: its text is recorded and the bar deleted here, since nothing else
  // takes it over. A bar without the message label still adds an empty string, so the number of
  // entries remains the number of bars.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override {
    auto* label = bar->findChild<QLabel*>("halvix-snackbar-message");
    snacks.append(label ? label->text() : QString());
    delete bar;
  }
  // Answered panels stay in `opened`, so the search runs from the newest back to the first one
  // without an answer. When a dialog follows a closed sheet, this gives the dialog; with nothing
  // waiting it gives null.
  Open* top() const {
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
      if (!(*it)->result.isCompleted()) return it->get();
    return nullptr;
  }
  // An invalid QVariant is the answer of a panel closed without a choice. Panels opened earlier
  // stay open, and with none open this does nothing.
  void dismiss() {
    if (Open* o = top()) o->result.complete(QVariant());
  }
  // Null can mean that the widget is missing or that no panel is open at all. A test that expects
  // a widget to be absent should therefore first assert top(), as the roster test does.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    Open* o = top();
    return o && o->widget ? o->widget->findChild<T*>(name) : nullptr;
  }

  std::vector<std::shared_ptr<Open>> opened;
  QStringList snacks;
};

// The view owns its ports, so `call` and `assistant` are valid as long as the view lives; after
// `delete view` they dangle until the next show(). What must hold from the first frame goes into
// scriptCall() before show(), and later changes go through `call`.
class GroupCallTest : public CallsUiWorld {
protected:
  void SetUp() override {
    CallsUiWorld::SetUp();
    shotArea = QStringLiteral("group_call");
    HalvixOverlayPresenter::setInstance(&panels);
    window = std::make_unique<QWidget>();
    MessageService::setMessenger(new InWindowMessenger(window.get()));
  }
  // The view is a child of the window, so resetting the window deletes the view and its ports;
  // `view` is cleared first because it would dangle. This has to happen here: the view uses
  // localRenderer, cameras and screens, and as members these would be destroyed before `window`,
  // which is declared ahead of them.
  void TearDown() override {
    view = nullptr;
    window.reset();
    MessageService::setMessenger(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
    CallsUiWorld::TearDown();
  }

  // A view of the scripted call in a window of `size`.
  GroupCallView* show(QSize size = {420, 720}) {
    auto callPort = std::make_unique<ScriptedCall>();
    auto assistantPort = std::make_unique<ScriptedAssistant>();
    // The cast picks the CallScript part, so the listeners and the rest of the port are untouched.
    // It is a copy: writing to scriptCall() after this has no effect on the running call.
    static_cast<CallScript&>(*callPort) = m_script;
    // The plain pointers have to be taken before the moves below, which leave both unique_ptrs
    // empty.
    call = callPort.get();
    assistant = assistantPort.get();
    window->resize(size);
    view = new GroupCallView(
        std::move(callPort), std::move(assistantPort), &localRenderer, cameras, screens,
        [this](const QString& id) { return names.value(id, id); },
        [this](const QString& id) { return pictures.contains(id) ? std::optional(pictures.value(id)) : std::nullopt; },
        actions(), window.get());
    // The view gets its frames through this hook, so the pictures painted by PictureRenderer
    // appear in the tiles. For another kind of renderer, or for null, the cast fails and the tile
    // gets a null image.
    view->setFrameSource([](CallVideoRenderer* r) {
      auto* picture = dynamic_cast<PictureRenderer*>(r);
      return picture ? picture->frame : QImage();
    });
    view->resize(size);
    view->show();
    window->show();
    // Runs the pending layout and paint events, so that the rectangles and button positions read
    // after show() are the settled ones.
    QCoreApplication::processEvents();
    return view;
  }
  CallActions actions() {
    CallActions a;
    a.minimize = [this] { log.append("minimize"); };
    a.endCall = [this] { log.append("end"); };
    a.addPeople = [this] { log.append("add"); };
    return a;
  }
  // The call as the next show() starts it; tests set it before.
  CallScript& scriptCall() { return m_script; }
  // Writes to the script, so it belongs before show(). The ids become both the participants and
  // the connected peers. Each person gets a colour by position, starting again after eight, so the
  // first in the list is green, which the pixel test relies on. The streams add to earlier ones,
  // while `cameras` is changed at once.
  void people(const QStringList& ids, bool withVideo = true) {
    m_script.participants = ids;
    m_script.connected = ids;
    const QColor colors[] = {QColor(0x2E, 0x7D, 0x32), QColor(0x15, 0x65, 0xC0), QColor(0xAD, 0x14, 0x57),
                             QColor(0xEF, 0x6C, 0x00), QColor(0x6A, 0x1B, 0x9A), QColor(0x00, 0x83, 0x8F),
                             QColor(0x45, 0x5A, 0x64), QColor(0x8D, 0x6E, 0x63)};
    for (int i = 0; i < ids.size(); ++i) {
      if (!withVideo) continue;
      m_script.streams.insert(ids[i], videoStream(ids[i]));
      cameras[ids[i]] = std::make_unique<PictureRenderer>(colors[i % 8]);
    }
  }
  void tap(const QPointF& at) {
    QTest::mouseClick(view, Qt::LeftButton, {}, at.toPoint());
    QCoreApplication::processEvents();
  }
  // A failed ASSERT returns from this helper alone. With a null widget the failure is recorded and
  // the calling test goes on, so a test that needs the widget afterwards must assert it itself.
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QCoreApplication::processEvents();
  }
  QAbstractButton* button(const char* name) const { return view->findChild<QAbstractButton*>(QLatin1String(name)); }
  // The condition never holds, so driveUntil cannot stop early and uses up its limit. That suits
  // steps with no state to wait for, such as checking that no snack bar came, and it means the
  // returned value is no sign of success.
  bool settle() { return driveUntil(clock, [] { return false; }, 5); }

  std::unique_ptr<QWidget> window;
  GroupCallView* view = nullptr;
  ScriptedCall* call = nullptr;
  ScriptedAssistant* assistant = nullptr;
  PictureRenderer localRenderer{QColor(0x37, 0x47, 0x4F)};
  // The view looks into these maps again on each change rather than keeping a copy: a screen added
  // to `screens` while a view is up is drawn after the next change(). They must therefore outlive
  // the view.
  CallRendererMap cameras, screens;
  // People not listed here are shown by their id, because the name lookup falls back to it.
  QHash<QString, QString> names{{"ann", "Ann Lee"}, {"bo", "Bo Chen"}, {"cy", "Cy Park"}, {"di", "Di Novak"},
                                {"ed", "Ed Moss"},  {"flo", "Flo Ray"}, {"gus", "Gus Hart"}};
  QHash<QString, QString> pictures;
  QStringList log;
  PanelsInWindow panels;

private:
  CallScript m_script;
};

// The split turns with the window: five tiles are 3 and 2 in landscape but 2 and 3 in portrait.
// Nine tiles give {1}, which is no arrangement of nine; grids that large go by columnsFor, as the
// seven tile case of the view test shows with its rows of 3, 3 and 1.
TEST(GroupCallLayoutTest, RowsColumnsAndTheStageCard) {
  using namespace GroupCallLayout;
  struct RowCase {
    int tiles;
    bool landscape;
    QList<int> rows;
  };
  for (const RowCase& c : {RowCase{1, true, {1}}, RowCase{2, true, {2}}, RowCase{2, false, {1, 1}},
                           RowCase{3, false, {1, 2}}, RowCase{4, true, {2, 2}}, RowCase{5, true, {3, 2}},
                           RowCase{5, false, {2, 3}}, RowCase{6, false, {3, 3}}, RowCase{9, true, {1}}})
    EXPECT_EQ(rowsFor(c.tiles, c.landscape), c.rows) << c.tiles << " " << c.landscape;
  // The 600 x 600 case settles the border: a square counts as upright, so two tiles stand in one
  // column. Upright windows stay at two columns even for twelve tiles.
  struct ColumnCase {
    int tiles;
    QSizeF screen;
    int columns;
  };
  for (const ColumnCase& c : {ColumnCase{1, {800, 600}, 1}, ColumnCase{2, {600, 800}, 1}, ColumnCase{2, {800, 600}, 2},
                              ColumnCase{2, {600, 600}, 1}, ColumnCase{4, {800, 600}, 2}, ColumnCase{5, {600, 800}, 2},
                              ColumnCase{7, {800, 600}, 3}, ColumnCase{12, {600, 800}, 2}})
    EXPECT_EQ(columnsFor(c.tiles, c.screen), c.columns) << c.tiles;
  // The card starts bottom right and never leaves 8 inside the stage.
  EXPECT_EQ(initialShareCard({400, 500}), QPointF(278, 338));
  // The card is 110 x 150. In a 400 x 500 stage x may run from 8 to 400 - 110 - 8 = 282 and y from
  // 8 to 500 - 150 - 8 = 342. The starting place keeps 12 instead of 8: 400 - 110 - 12 = 278.
  EXPECT_EQ(clampShareCard({-50, 900}, {400, 500}), QPointF(8, 342));
  EXPECT_EQ(clampShareCard({300, 300}, {400, 500}), QPointF(282, 300));
  // Here the upper limit for x is 120 - 118 = 2, below the lower limit of 8. The lower one has to
  // win, so the card keeps its top left corner inside a stage too small for it.
  EXPECT_EQ(clampShareCard({40, 40}, {120, 100}), QPointF(8, 8));
}

TEST_F(GroupCallTest, TheLayoutFollowsTheTilesAndTheWindow) {
  struct Case {
    const char* what;
    QStringList participants, invitees;
    QSize window;
    Kind kind;
    QList<int> tilesPerRow;  // by distinct tops, top to bottom
  };
  const QList<Case> cases{
      {"alone", {}, {}, {420, 720}, Kind::grid, {1}},
      {"one ringing", {}, {"ann"}, {420, 720}, Kind::duo, {}},
      {"five, landscape", {"ann", "bo", "cy", "di"}, {}, {1000, 640}, Kind::grid, {3, 2}},
      {"five, portrait", {"ann", "bo", "cy", "di"}, {}, {480, 900}, Kind::grid, {2, 3}},
      {"seven, landscape", {"ann", "bo", "cy", "di", "ed", "flo"}, {}, {1000, 640}, Kind::grid, {3, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scriptCall() = CallScript();
    people(c.participants);
    scriptCall().invitees = c.invitees;
    show(c.window);
    EXPECT_EQ(view->layoutKind(), c.kind);
    const QHash<QString, QRectF> rects = view->tileRects();
    // One tile for each participant and invitee, and one more for the user.
    EXPECT_EQ(rects.size(), c.participants.size() + c.invitees.size() + 1);
    if (c.kind == Kind::duo) {
      // In the duo the other person's picture covers the whole window and the user's own is a card
      // of 104 x 150, set 12 from the top and from the right: at a width of 420 its x is 420 - 116
      // = 304.
      EXPECT_EQ(rects.value("ann"), QRectF(QPointF(), QSizeF(c.window)));
      EXPECT_EQ(rects.value("__self__"), QRectF(c.window.width() - 116, 12, 104, 150));
      const GroupTileSpec invitee = view->tiles().last();
      EXPECT_TRUE(invitee.connecting);
      EXPECT_FALSE(invitee.hasVideo);
    }
    if (c.participants.isEmpty() && c.invitees.isEmpty()) {
      // The one tile fills the grid's area (3 in from each side of it),
      // which ends 6 above the controls.
      const int controlsTop = view->findChild<QWidget*>("group-call-controls")->geometry().top();
      // The 7 at each side is 4 outside the grid's area and 3 inside it. At a width of 420 the
      // tile is 406 wide. From the controls' top the height loses the 6 of the gap and 3 at either
      // end.
      EXPECT_EQ(rects.value("__self__"), QRectF(7, 3, c.window.width() - 14, controlsTop - 6 - 3 - 3));
    }
    // No tile reaches under the controls but the duo's full picture.
    const QRect controls = view->findChild<QWidget*>("group-call-controls")->geometry();
    if (c.kind != Kind::duo) {
      for (auto it = rects.begin(); it != rects.end(); ++it) {
        EXPECT_LE(it->bottom(), controls.top()) << it.key().toStdString();
      }
    }
    // Tiles with exactly the same top count as one row, and the map sorts by top, so values()
    // lists the rows from the top down. The comparison is exact: tiles of one row that differed by
    // a fraction would be counted as two rows.
    QMap<qreal, int> rows;
    for (const QRectF& r : rects) rows[r.top()]++;
    if (!c.tilesPerRow.isEmpty()) {
      EXPECT_EQ(rows.values(), c.tilesPerRow);
    }
    if (rects.size() >= 7) {
      for (const QRectF& r : rects) EXPECT_GE(std::min(r.width(), r.height()), 80);
    }
    // The view goes before the cameras, because it still refers to their renderers.
    delete view;
    cameras.clear();
  }
}

TEST_F(GroupCallTest, RightToLeftTheTilesReadFromTheRight) {
  people({"ann", "bo", "cy", "di"});
  show({1000, 640});
  const QHash<QString, QRectF> ltr = view->tileRects();
  view->setLayoutDirection(Qt::RightToLeft);
  const QHash<QString, QRectF> rtl = view->tileRects();
  ASSERT_EQ(rtl.size(), ltr.size());
  for (auto it = ltr.begin(); it != ltr.end(); ++it) {
    // Mirroring turns a tile's right edge into its distance from the left: one that spans 10 to
    // 310 of the 1000 comes to stand at 690. Top, width and height stay. value() returns a
    // temporary, which the reference keeps alive for the loop's body.
    const QRectF& r = rtl.value(it.key());
    EXPECT_EQ(r, QRectF(1000 - it->right(), it->top(), it->width(), it->height())) << it.key().toStdString();
  }
  // The user's own tile, first in the grid, is now the top right one.
  EXPECT_GT(rtl.value("__self__").left(), 500);
  EXPECT_LT(ltr.value("__self__").left(), 500);
}

// A tile that is not connected yet says so in its top corner: whole inside
// the tile however small, and never under the top bar's buttons or lines.
TEST_F(GroupCallTest, TheConnectingBadgeStaysInItsTileClearOfTheTopBar) {
  struct Case {
    const char* what;
    QSize window;
    Qt::LayoutDirection direction;
    QStringList invitees, sharing;
  };
  const Case cases[] = {
      {"one row of three", {1280, 720}, Qt::LeftToRight, {"bo"}, {}},
      {"one row of three, right to left", {1280, 720}, Qt::RightToLeft, {"bo"}, {}},
      {"a share's small strip", {1280, 720}, Qt::LeftToRight, {"bo", "cy"}, {"ann"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scriptCall() = CallScript();
    cameras.clear();
    people({"ann"});
    scriptCall().invitees = c.invitees;
    scriptCall().sharing = c.sharing;
    show(c.window);
    view->setLayoutDirection(c.direction);
    QCoreApplication::processEvents();
    const QList<QRectF> marks = view->topBarMarks();
    // Guards the check below: with an empty list of marks no badge could overlap one, and the test
    // would pass without testing anything.
    ASSERT_GE(marks.size(), 4) << "the buttons and the title";
    int badges = 0;
    for (const GroupTileSpec& tile : view->tiles()) {
      if (!tile.connecting) continue;
      const QRectF box = view->tileRects().value(tile.key());
      const QRectF badge = view->connectingBadge(box);
      ++badges;
      EXPECT_TRUE(box.contains(badge)) << tile.key().toStdString();
      for (const QRectF& mark : marks) EXPECT_FALSE(mark.intersects(badge)) << tile.key().toStdString();
    }
    // The loop skips connected tiles, so this count proves that each invitee's badge was really
    // examined. Ann is connected and has a stream, so she adds none.
    EXPECT_EQ(badges, c.invitees.size());
    delete view;
  }
}

TEST_F(GroupCallTest, ASnackBarStandsAboveTheControlsAndTheEndButton) {
  people({"ann", "bo"});
  for (const QSize size : {QSize(700, 520), QSize(1280, 720)}) {
    SCOPED_TRACE(size.width());
    show(size);
    // Goes to the real in-window presenter, not to `panels`, which would record the text and
    // delete the bar. What is tested is where the bar is placed.
    HalvixOverlayPresenter::inWindow().showSnackBar(
        window.get(), HalvixSnackbar::buildBar("The camera went offline", HalvixTone::info, {}), Millis(4000));
    settle();
    auto* layer = window->findChild<QWidget*>("halvix-snackbar-layer");
    ASSERT_TRUE(layer && layer->isVisible());
    for (const char* key : {"group-call-controls", "group-call-end"}) {
      auto* control = view->findChild<QWidget*>(key);
      ASSERT_TRUE(control) << key;
      // The controls sit deeper in the view, so their own geometry is relative to their parent.
      // Mapping them to the window makes them comparable with the snack bar's layer.
      const QRect placed(control->mapTo(window.get(), QPoint(0, 0)), control->size());
      EXPECT_FALSE(layer->geometry().intersects(placed)) << key;
    }
    delete layer;
    delete view;
  }
}

TEST_F(GroupCallTest, AGridTooTallScrollsAndTilesStayAtLeast80) {
  people({"ann", "bo", "cy", "di", "ed", "flo", "gus"});
  show({360, 420});  // portrait: 2 columns, 4 rows above the controls
  EXPECT_EQ(view->layoutKind(), Kind::grid);
  for (const QRectF& r : view->tileRects()) EXPECT_GE(r.height(), 80);
  EXPECT_GT(view->gridContentHeight(), view->findChild<QWidget*>("group-call-controls")->geometry().top());
  const qreal firstTop = view->tileRects().value("__self__").top();
  // An angle of -240 is two notches of an ordinary wheel turned towards the user. The content
  // scrolls down, so the first tile's top must move up.
  QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), {}, {0, -240}, Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view, &wheel);
  EXPECT_GT(view->gridScroll(), 0);
  EXPECT_LT(view->tileRects().value("__self__").top(), firstTop);
}

TEST_F(GroupCallTest, ASpotlightOfSomeoneWhoLeftGoesAfterTheFrame) {
  people({"ann", "bo"});
  show();
  tap(view->tileRects().value("ann").center());
  EXPECT_EQ(view->spotlightKey(), QString("ann"));
  EXPECT_EQ(view->layoutKind(), Kind::spotlight);
  EXPECT_TRUE(button("group-call-back-to-grid"));
  EXPECT_FALSE(view->findChild<QWidget*>("group-call-top-bar")->isVisible());

  // With Ann gone two tiles are left, which makes a duo. The layout falls back at once because its
  // spotlit person is missing, while the stored key is dropped by a step that waits for the event
  // loop.
  call->participants = {"bo"};
  call->change();
  // The frame drawn at once is the duo; the key still stands during it.
  EXPECT_EQ(view->layoutKind(), Kind::duo);
  EXPECT_EQ(view->spotlightKey(), QString("ann"));
  QCoreApplication::processEvents();
  // If the key were merely ignored while its person is away, Ann's return would put her back in
  // the spotlight. The check after her return shows that it was really cleared.
  EXPECT_FALSE(view->spotlightKey());
  // Coming back does not bring the spotlight back.
  call->participants = {"ann", "bo"};
  call->change();
  EXPECT_EQ(view->layoutKind(), Kind::grid);
}

TEST_F(GroupCallTest, AShareTakesTheSpotlightsPlaceAndGivesItBack) {
  people({"ann", "bo"});
  show();
  view->enterSpotlight("bo");
  ASSERT_EQ(view->layoutKind(), Kind::spotlight);

  // The spotlight on Bo is not ended by the share, just covered: the stage comes first while
  // somebody shares, a participant's screen before the user's own. Once both shares are over the
  // kept key brings the spotlight back.
  call->sharing = {"ann"};
  call->change();
  EXPECT_EQ(view->layoutKind(), Kind::stage);
  EXPECT_EQ(view->sharerPill(), "Ann Lee is sharing their screen");
  EXPECT_EQ(view->stageCaption(), "Loading screen…");  // no screen renderer yet
  EXPECT_FALSE(view->tileRects().contains("ann"));      // the sharer is on the stage, not in the strip
  screens["ann"] = std::make_unique<PictureRenderer>(QColor(0x42, 0x42, 0x42), QSize(1280, 720));
  call->change();
  EXPECT_EQ(view->stageCaption(), "");

  // When the user shares too, the stage keeps the participant's screen.
  call->sharingMine = true;
  call->change();
  EXPECT_EQ(view->sharerPill(), "Ann Lee is sharing their screen");

  call->sharing.clear();
  call->change();
  EXPECT_EQ(view->sharerPill(), "You’re sharing your screen");
  EXPECT_EQ(view->stageCaption(), "You’re sharing your screen");
  call->sharingMine = false;
  call->change();
  EXPECT_EQ(view->layoutKind(), Kind::spotlight);
  EXPECT_EQ(view->spotlightKey(), QString("bo"));
}

// On a German page the call speaks German: the share pill, the top bar's
// buttons and the participants sheet, none left as the English texts.
TEST_F(GroupCallTest, TheCallsTextsAreInTheReadersLanguage) {
  // Joins tooltip and accessible name, so a button counts as untranslated when both are the same
  // as before. It reads `view` at each call and thus sees the view of the latest show().
  const auto namesNow = [this] {
    QStringList names;
    for (QAbstractButton* b : view->findChildren<QAbstractButton*>())
      if (!b->toolTip().isEmpty() || !b->accessibleName().isEmpty()) names << b->toolTip() + "|" + b->accessibleName();
    return names;
  };
  people({"ann", "bo"});
  scriptCall().sharing = {"ann"};
  show();
  const QStringList english = namesNow();
  runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("de"))));
  show();
  EXPECT_EQ(view->sharerPill(), "Ann Lee teilt den Bildschirm");
  QStringList left;
  for (const QString& name : namesNow())
    if (english.contains(name)) left << name;
  EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
  // The task does not end until the sheet is answered, so the test must not wait for it here: it
  // starts it and then works on the open panel.
  fireAndForget(view->sheets().openRoster(), "test.roster");
  ASSERT_TRUE(panels.top());
  auto* add = qobject_cast<QAbstractButton*>(panels.find("group-call-roster-add"));
  ASSERT_TRUE(add);
  EXPECT_EQ(add->toolTip(), "Hinzufügen");
  // The controller is one shared instance. The locale has to be put back, since other tests
  // compare English texts.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(GroupCallTest, TheStageCardStartsBottomRightStaysInsideAndSwaps) {
  people({"ann"});
  scriptCall().sharing = {"ann"};
  show({420, 720});
  const QRectF stage = view->stageRect();
  ASSERT_FALSE(stage.isEmpty());
  // The card's position is relative to the stage: 122 is its width of 110 plus 12, and 162 its
  // height of 150 plus 12. After a drag the margin is 8, hence 118 and 158 below.
  EXPECT_EQ(*view->shareCardPosition(), QPointF(stage.width() - 122, stage.height() - 162));
  view->dragShareCard({-1000, -1000});
  EXPECT_EQ(*view->shareCardPosition(), QPointF(8, 8));
  view->dragShareCard({5000, 5000});
  EXPECT_EQ(*view->shareCardPosition(), QPointF(stage.width() - 118, stage.height() - 158));
  // A tap on the card swaps the pictures.
  EXPECT_TRUE(view->stageShowsScreen());
  // The stage's corner is added because the tap is in the view's coordinates. Another 50 each way
  // lands well inside the 110 x 150 card.
  tap(stage.topLeft() + *view->shareCardPosition() + QPointF(50, 50));
  EXPECT_FALSE(view->stageShowsScreen());
  // A narrow stage keeps the card at x = 8.
  view->resize(132, 720);
  // The stage is 12 narrower than the view. At 120 the card's upper limit for x would be 2, so the
  // lower limit of 8 holds; the resize alone applies it, without a drag.
  EXPECT_EQ(view->stageRect().width(), 120);
  EXPECT_EQ(view->shareCardPosition()->x(), 8);
}

TEST_F(GroupCallTest, TheControlsHideOnlyInCallSixSecondsAfterTheLastTouch) {
  for (const CallPhase phase : {CallPhase::calling, CallPhase::connecting}) {
    scriptCall().phaseNow = phase;
    scriptCall().statusNow = phase == CallPhase::calling ? "Ringing…" : "";
    show();
    EXPECT_EQ(view->statusLine(), phase == CallPhase::calling ? "Ringing…" : "Connecting…");
    // More than three times the hiding delay passes on the test's clock, so controls that are
    // still there were not hidden for this phase at all.
    clock.advance(Millis(20000));
    EXPECT_TRUE(view->controls().visible());
    delete view;
  }
  scriptCall().phaseNow = CallPhase::inCall;
  people({"ann", "bo"});
  show();
  EXPECT_EQ(view->statusLine(), "3 in call");
  clock.advance(Millis(5900));
  EXPECT_TRUE(view->controls().visible());
  // The click comes 5.9 s after the start. Another 5.9 s later the controls must still stand, 11.8
  // s in all, which fails if the timer was not started anew. The 200 ms after that make 6.1 s
  // since the click, and they go.
  click(button("group-call-mic"));  // an action re-arms the timer
  EXPECT_EQ(call->muteToggles, 1);
  clock.advance(Millis(5900));
  EXPECT_TRUE(view->controls().visible());
  clock.advance(Millis(200));
  EXPECT_FALSE(view->controls().visible());
  // A tap on an empty spot shows them, and they go again 6 s later.
  tap({10, 700});
  EXPECT_TRUE(view->controls().visible());
  clock.advance(Millis(6000));
  EXPECT_FALSE(view->controls().visible());
  // The end button never goes.
  EXPECT_TRUE(button("group-call-end")->isVisible());
  click(button("group-call-end"));
  EXPECT_EQ(log, QStringList{"end"});
}

// As the window system delivers them: to the widget under the pointer.
TEST_F(GroupCallTest, APointerMovingOverTheCallShowsTheControlsSoAClickReachesTheOneUnderIt) {
  scriptCall().phaseNow = CallPhase::inCall;
  people({"ann", "bo"});
  show();
  clock.advance(Millis(6100));
  ASSERT_FALSE(view->controls().visible());
  QAbstractButton* add = button("group-call-add-people");
  // The button is hidden at this moment, but it keeps its geometry, so the place where it will
  // appear can be worked out beforehand.
  const QPoint at = add->mapTo(window.get(), add->rect().center());
  QWindow* screen = window->windowHandle();
  // Sending to the QWindow lets Qt find the widget under the pointer, as for real input. A click
  // sent straight to the button would reach it even while hidden and prove nothing.
  QTest::mouseMove(screen, at);
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->controls().visible());
  QTest::mouseClick(screen, Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(log, QStringList{"add"});
  clock.advance(Millis(6100));
  EXPECT_FALSE(view->controls().visible()) << "they go six seconds after the pointer stopped";
}

TEST_F(GroupCallTest, TheButtonsFollowTheCall) {
  people({"ann"});
  scriptCall().invitees = {"bo"};
  show();
  // The badge counts every tile: the user, one participant, one invitee.
  EXPECT_EQ(view->participantsBadge(), 3);
  EXPECT_TRUE(button("group-call-cameras")->isVisible());
  call->camOff = true;
  call->change();
  EXPECT_FALSE(button("group-call-cameras")->isVisible());
  call->camOff = false;
  call->sharingMine = true;
  call->change();
  EXPECT_FALSE(button("group-call-cameras")->isVisible());
  // No change() follows here; the first one in the loop below carries this value along.
  call->sharingMine = false;

  // The audio button: the route's icon, active on the speaker; muted output wins.
  struct AudioCase {
    AudioRoute route;
    bool muted;
    bool active;
  };
  for (const AudioCase& c : {AudioCase{AudioRoute::earpiece, false, false}, AudioCase{AudioRoute::speaker, false, true},
                             AudioCase{AudioRoute::earpiece, true, true}}) {
    call->sound.current = c.route;
    call->sound.outputMuted = c.muted;
    call->change();
    const QString expected = c.muted ? "assets/icons/speaker-off.svg"
                                     : (c.route == AudioRoute::speaker ? "assets/icons/speaker.svg" : "assets/icons/phone-in-talk.svg");
    EXPECT_EQ(view->controlLook("group-call-audio").icon, expected) << int(c.route) << c.muted;
    EXPECT_EQ(view->controlLook("group-call-audio").active, c.active) << int(c.route) << c.muted;
  }
  // While a join or leave runs, the assistant's button does nothing.
  assistant->isBusy = true;
  assistant->notifyListeners();
  EXPECT_FALSE(button("ai-group-assistant")->isEnabled());
  assistant->isBusy = false;
  assistant->notifyListeners();
  EXPECT_TRUE(button("ai-group-assistant")->isEnabled());
}

TEST_F(GroupCallTest, TabReachesEveryControlByTheNameAReaderHears) {
  people({"ann", "bo"});
  show();
  // Qt reports a focus widget for the active window, so without activation the loop below would
  // keep seeing null.
  window->activateWindow();
  (void)QTest::qWaitForWindowActive(window.get());
  QList<QWidget*> chain;
  // The walk ends when the focus is back at the first widget. The limit of 80 ends it as well when
  // Tab never returns there, for instance when it circles among later widgets.
  for (int i = 0; i < 80; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && !chain.isEmpty() && focus == chain.first()) break;
    if (focus && !chain.contains(focus)) chain.append(focus);
    QTest::keyClick(focus ? focus : window.get(), Qt::Key_Tab);
    QCoreApplication::processEvents();
  }
  QStringList missing, unnamed;
  for (QAbstractButton* b : view->findChildren<QAbstractButton*>()) {
    // Tab passes over hidden and disabled buttons, so they cannot be asked for. The list of names
    // at the end makes up for this: a main control that was hidden by mistake would be skipped
    // here but is missed there.
    if (!b->isVisibleTo(window.get()) || !b->isEnabled()) continue;
    if (!chain.contains(b)) missing << b->objectName();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
    if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty()) unnamed << b->objectName();
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
  for (const char* key : {"group-call-mic", "group-call-camera", "group-call-audio", "group-call-end"})
    EXPECT_TRUE(button(key) && chain.contains(button(key))) << key;
}

TEST_F(GroupCallTest, TheRosterListsTheCallAsItWasAndRemovesOnlyWhoMayBe) {
  scriptCall().invitees = {"ann", "bo"};
  scriptCall().removable = {"bo"};
  show();
  fireAndForget(view->sheets().openRoster(), "test.roster");
  ASSERT_TRUE(panels.top());
  // While a sheet is open the hiding timer rests, so the controls cannot vanish behind it. It runs
  // again once the sheet and the question after it are closed, which the later check confirms.
  EXPECT_FALSE(view->controls().counting());
  EXPECT_EQ(panels.find<QLabel>("group-call-roster-title")->text(), "In this call (1)");
  QStringList statuses;
  for (QLabel* label : panels.top()->widget->findChildren<QLabel*>("group-call-roster-status"))
    statuses << label->text();
  // Exactly two entries are expected, one for each invitee, so the user's own row carries no
  // status. The title counts those in the call, here the user alone.
  EXPECT_EQ(statuses, (QStringList{"Ringing…", "Ringing…"}));
  EXPECT_FALSE(panels.find("group-call-roster-remove-ann"));
  ASSERT_TRUE(panels.find("group-call-roster-remove-bo"));

  // Remove: the sheet closes first, then the question; Cancel removes nobody.
  click(panels.find("group-call-roster-remove-bo"));
  ASSERT_TRUE(panels.top());
  EXPECT_EQ(panels.top()->kind, HalvixOverlayPresenter::Kind::dialog);
  EXPECT_EQ(panels.find<QLabel>("halvix-overlay-title")->text(), "Remove Bo Chen?");
  click(panels.find("halvix-dialog-cancel"));
  EXPECT_TRUE(call->removed.isEmpty());
  EXPECT_TRUE(view->controls().counting());

  // "Add" closes the sheet and asks the host.
  fireAndForget(view->sheets().openRoster(), "test.roster");
  click(panels.find("group-call-roster-add"));
  EXPECT_FALSE(panels.top());
  EXPECT_EQ(log, QStringList{"add"});
}

TEST_F(GroupCallTest, RemovingTheSpotlitPersonLeavesTheSpotlight) {
  people({"ann", "bo"});
  scriptCall().removable = {"ann"};
  show();
  // Only who may be removed gets the button on their tile.
  EXPECT_TRUE(view->findChild<QAbstractButton*>("group-call-remove-ann"));
  EXPECT_FALSE(view->findChild<QAbstractButton*>("group-call-remove-bo"));
  view->enterSpotlight("ann");
  click(view->findChild<QAbstractButton*>("group-call-remove-ann"));
  ASSERT_TRUE(panels.top());
  click(panels.find("halvix-dialog-confirm"));
  EXPECT_EQ(call->removed, QStringList{"ann"});
  EXPECT_FALSE(view->spotlightKey());
  EXPECT_TRUE(view->controls().visible());
  // Dismissed: nobody.
  fireAndForget(view->sheets().confirmRemove("bo", "Bo Chen"), "test.remove");
  // Closing without a choice gives an invalid value, which has to count as a "no". The events are
  // run so that the waiting task could act before the list is checked again.
  panels.dismiss();
  QCoreApplication::processEvents();
  EXPECT_EQ(call->removed, QStringList{"ann"});
}

TEST_F(GroupCallTest, TheAudioSheetMutesInPlaceAndARouteClosesIt) {
  people({"ann"});
  show();
  fireAndForget(view->sheets().openAudioSheet(), "test.audio");
  ASSERT_TRUE(panels.top());
  auto* title = panels.find<QLabel>("group-call-output-mute-title");
  EXPECT_EQ(title->text(), "Mute sound");
  click(panels.find("group-call-output-mute"));
  EXPECT_TRUE(call->sound.outputMuted);
  ASSERT_TRUE(panels.top());  // still open, redrawn
  // The label is looked up again because a redraw may replace it; the earlier `title` pointer
  // should not be used after the mute.
  EXPECT_EQ(panels.find<QLabel>("group-call-output-mute-title")->text(), "Sound muted");
  click(panels.find("group-call-route-speaker"));
  EXPECT_FALSE(panels.top());
  EXPECT_EQ(call->routes, QList<AudioRoute>{AudioRoute::speaker});
}

TEST_F(GroupCallTest, TheAssistantSaysWhatBecameOfItsJoinOrLeave) {
  people({"ann"});
  show();
  struct Case {
    const char* what;
    bool present;
    bool throws;
    GroupCallAssistant::Result join;
    GroupCallAssistant::Removal removal;
    QString said;
  };
  // A refusal's code goes through refusalText, so "no_credits" becomes "refused: no_credits". A
  // successful join says nothing. Fields left as {} belong to the path that the case does not
  // take.
  const QList<Case> cases{
      {"refused", false, false, {false, "no_credits"}, {}, "refused: no_credits"},
      {"joined", false, false, {true, {}}, {}, ""},
      {"a join that throws", false, true, {}, {}, "The AI couldn't take this call."},
      {"left", true, false, {}, {true, true, false, true, {}}, "The AI has left the call"},
      {"left, spending unconfirmed", true, false, {}, {true, true, false, false, {}},
       "The AI has left the call. We're still confirming its session stopped — check your usage if it doesn't clear."},
      {"not removed", true, false, {}, {false, false, false, false, "busy"}, "refused: busy"},
      {"a leave that throws", true, true, {}, {}, "The AI couldn't take this call."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panels.snacks.clear();
    // Set without a notification, so the click must ask for the presence at that moment to choose
    // between joining and leaving.
    assistant->isPresent = c.present;
    assistant->throws = c.throws;
    assistant->joinResult = c.join;
    assistant->removal = c.removal;
    click(button("ai-group-assistant"));
    settle();
    EXPECT_EQ(panels.snacks, c.said.isEmpty() ? QStringList{} : QStringList{c.said});
  }
  // The presence follows the room.
  assistant->isPresent = false;
  // The AI takes part under the id "halvix-ai-group". Finding it among the participants, the view
  // passes the presence on through syncPresence, although the flag was cleared just before.
  call->participants = {"ann", "halvix-ai-group"};
  call->change();
  EXPECT_TRUE(assistant->present());
}

TEST_F(GroupCallTest, ScreenShareReactionsAndTheirFailures) {
  people({"ann"});
  show();
  view->setPickers({[](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("🎉"); },
                    [](QWidget*, std::optional<QString>, QString) -> QCoro::Task<std::optional<QString>> {
                      co_return QStringLiteral("screen:0");
                    },
                    {},
                    {}});
  // The path runs from the button through the source picker, which answers "screen:0", to
  // startScreenShare, whose exception text must reach the user unchanged.
  click(button("group-call-share"));
  settle();
  EXPECT_EQ(panels.snacks, QStringList{"The window is gone"});
  call->canShare = false;
  call->change();
  EXPECT_FALSE(button("group-call-share")->isVisible());
  panels.snacks.clear();
  // The button is hidden now, so the handler is called directly. It has to check for itself, since
  // sharing can become unavailable after the button was drawn.
  fireAndForget(view->sheets().onScreenShareTap(), "test.share");
  settle();
  EXPECT_EQ(panels.snacks, QStringList{"Screen sharing is not available on this device"});

  click(button("group-call-reactions"));
  view->enterSpotlight("ann");
  click(button("group-call-spotlight-reaction"));
  settle();
  // Which button was pressed decides the recipient: the one in the bar addresses everyone, the one
  // in the spotlight the person shown there.
  EXPECT_EQ(call->reactions, (QStringList{"🎉->all", "🎉->ann"}));
}

TEST_F(GroupCallTest, TilesShowFramesAndOnlyHttpsPictures) {
  people({"ann"});
  scriptCall().invitees = {"bo"};
  pictures = {{"bo", "http://pictures.example/bo.png"}};
  show({420, 720});
  const QImage shot = view->grab().toImage();
  // Ann's camera frame (green) is in her tile; the user's own is there too.
  const QRectF ann = view->tileRects().value("ann");
  // The point is 20 in from the tile's left edge at half its height, where the picture is flat
  // green and the white oval in the middle does not reach.
  EXPECT_EQ(shot.pixelColor(ann.topLeft().toPoint() + QPoint(20, int(ann.height() / 2))), QColor(0x2E, 0x7D, 0x32));
  // Bo rings: no picture fetched from plain http, the initial instead.
  const GroupTileSpec bo = view->tiles().last();
  EXPECT_TRUE(bo.connecting);
  // The http address is given for Bo, so an empty list shows that it was turned down before a
  // request, not that there was no picture to ask for.
  EXPECT_TRUE(view->picturesAsked().isEmpty());
}

// Ann's camera has come; Bo's has not yet.
class HalfArrivedTransport : public GroupCallTransport {
public:
  std::optional<CallMediaStream> remoteStreamFor(const QString& id) const override {
    return id == "ann" ? std::optional(videoStream("ann")) : std::nullopt;
  }
  std::optional<CallMediaStream> remoteScreenStreamFor(const QString&) const override { return std::nullopt; }
};

TEST_F(GroupCallTest, OnTheCallManagerTheViewReadsTheCallAndActsOnIt) {
  CallManager& calls = CallManager::instance();
  HalfArrivedTransport transport;
  calls.setCallState(CallPhase::inCall, {}, true);
  // The manager gets a pointer to a transport on this test's stack. It must be taken back before
  // the test returns, which the setGroupCall(nullptr, ...) at the end does, after the view that
  // reads it is gone.
  calls.groups().setGroupCall(&transport, {"ann", "bo", "halvix-ai-group"}, {"cy", "ann"}, {});
  window->resize(420, 720);
  auto* onCalls = new GroupCallView(&localRenderer, cameras, screens, [this](const QString& id) { return names.value(id, id); },
                                    [](const QString&) { return std::nullopt; }, actions(), window.get());
  onCalls->resize(420, 720);
  window->show();
  QStringList keys;
  for (const GroupTileSpec& tile : onCalls->tiles()) keys << tile.key() + (tile.connecting ? "…" : "");
  // Ann's media came, so she is there; Bo still connects; Cy rings; an
  // invitee who is in already gets no second tile; the AI counts for nobody.
  EXPECT_EQ(keys, (QStringList{"__self__", "ann", "bo…", "halvix-ai-group…", "cy…"}));
  // The user, Ann and Bo make three: Bo counts although his media has not come, while Cy, who
  // rings, and the AI do not.
  EXPECT_EQ(onCalls->statusLine(), "3 in call");
  EXPECT_FALSE(CurrentCall::micMuted(&calls));
  click(onCalls->findChild<QAbstractButton*>("group-call-mic"));
  EXPECT_TRUE(CurrentCall::micMuted(&calls));
  EXPECT_EQ(onCalls->controlLook("group-call-mic").icon, "assets/icons/mic-off.svg");
  // Screen sharing is not there yet: the button is not offered.
  EXPECT_FALSE(onCalls->findChild<QAbstractButton*>("group-call-share")->isVisible());
  delete onCalls;
  calls.groups().setGroupCall(nullptr, {});
  calls.setCallState(CallPhase::idle, {});
}

// The paint events a widget gets, by the part of it they paint.
class PaintRecorder : public QObject {
public:
  QList<QRect> painted;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted.append(static_cast<QPaintEvent*>(event)->rect());
    // Returning false lets the event go on, so the widget still paints as usual while being
    // watched.
    return false;
  }
};

// A camera's frame repaints its own tile and none of the others, and each
// camera is told the size of the tile it is drawn in, also after a resize.
TEST_F(GroupCallTest, AFrameRepaintsItsTileAloneAndEachCameraKnowsItsTilesSize) {
  people({"ann", "bo", "cy"});
  for (const QSize size : {QSize(720, 480), QSize(360, 720)}) {
    show(size);
    const QHash<QString, QRectF> rects = view->tileRects();
    const qreal dpr = view->devicePixelRatioF();
    for (const QString& id : {QStringLiteral("ann"), QStringLiteral("bo"), QStringLiteral("cy")}) {
      ASSERT_TRUE(rects.contains(id)) << id.toStdString();
      // The renderer is told its size in device pixels, so the tile's size is multiplied by the
      // pixel ratio: 200 wide at a ratio of 2 means 400. A difference of 1 allows for rounding.
      const QSize box = cameras[id]->shownBox();
      EXPECT_NEAR(box.width(), rects[id].width() * dpr, 1) << id.toStdString() << " at " << size.width();
      EXPECT_NEAR(box.height(), rects[id].height() * dpr, 1) << id.toStdString() << " at " << size.width();
    }
    // Lets the paints left over from showing the window finish first. Otherwise the recorder could
    // catch a repaint of the whole view and take it for the one that the frame caused.
    QTest::qWait(50);
    PaintRecorder recorder;
    view->installEventFilter(&recorder);
    auto* bo = static_cast<PictureRenderer*>(cameras["bo"].get());
    bo->presentFrame(bo->frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.painted.isEmpty(); }, 2000));
    view->removeEventFilter(&recorder);
    const QRect painted = recorder.painted.first();
    EXPECT_TRUE(painted.contains(rects["bo"].toAlignedRect())) << size.width();
    // Ann's tile is shrunk by 2 on each side, so an update area that rounds outwards at a shared
    // edge does not count as repainting her.
    EXPECT_FALSE(painted.intersects(rects["ann"].toAlignedRect().adjusted(2, 2, -2, -2))) << size.width();
    // Four tiles share the view, so one tile's update stays well below half of it, while a full
    // repaint would not.
    EXPECT_LT(painted.width() * painted.height(), view->width() * view->height() / 2) << size.width();
    delete view;
    view = nullptr;
  }
}

// Every control of the call stays whole on screen down to a 360 px window,
// in both directions of writing.
TEST_F(GroupCallTest, EveryControlIsWholeOnScreenDownToANarrowWindow) {
  scriptCall().canShare = true;
  people({"ann", "bo", "cy"});
  for (const int width : {360, 420, 720}) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      // Set on the window before the view is made: child widgets take over their parent's
      // direction, so the view is laid out in it from the start.
      window->setLayoutDirection(direction);
      show({width, 720});
      const QStringList cut = cutControls(view->findChild<QWidget*>("group-call-controls"), window.get()) +
                              cutControls(view->findChild<QAbstractButton*>("group-call-end"), window.get());
      EXPECT_TRUE(cut.isEmpty()) << width << " px: " << cut.join(", ").toStdString();
      // cutControls skips buttons that are not shown, so a control dropped for lack of room would
      // not be reported as cut. This loop catches that case.
      for (const char* name : {"group-call-mic", "ai-group-assistant", "group-call-camera", "group-call-share", "group-call-end"})
        EXPECT_TRUE(view->findChild<QWidget*>(name)->isVisibleTo(window.get())) << width << " px: " << name;
      delete view;
      view = nullptr;
    }
  }
}

TEST_F(GroupCallTest, Pictures) {
  struct Shot {
    const char* name;
    QStringList participants, invitees, sharing;
    std::optional<QString> spotlight;
    QSize size;
  };
  const QList<Shot> shots_{
      {"grid_2", {"ann"}, {}, {}, std::nullopt, {720, 480}},
      {"grid_4", {"ann", "bo", "cy"}, {}, {}, std::nullopt, {420, 720}},
      {"grid_4_narrow", {"ann", "bo", "cy"}, {}, {}, std::nullopt, {360, 720}},
      {"grid_7", {"ann", "bo", "cy", "di", "ed", "flo"}, {}, {}, std::nullopt, {720, 480}},
      {"duo", {}, {"ann"}, {}, std::nullopt, {420, 720}},
      {"spotlight", {"ann", "bo", "cy"}, {}, {}, QString("bo"), {420, 720}},
      {"stage", {"ann", "bo"}, {}, {"ann"}, std::nullopt, {720, 480}},
      {"grid_3_ringing", {"ann"}, {"bo"}, {}, std::nullopt, {1280, 720}},
      {"stage_ringing", {"ann"}, {"bo", "cy"}, {"ann"}, std::nullopt, {1280, 720}},
  };
  // The spotlight hides the top bar, so its picture is checked for other widgets than the grids
  // and stages are.
  const Shows grid{.parts = {"group-call-title", "group-call-status", "group-call-participants", "group-call-add-people",
                             "group-call-controls"}};
  const Shows spotlight{.parts = {"group-call-back-to-grid", "group-call-spotlight-reaction", "group-call-controls",
                                  "group-call-end"}};
  for (const Shot& s : shots_) {
    // The builder sets up the script and the cameras itself, so each run gives the same scene,
    // whatever an earlier picture left behind.
    shots(s.name, [&]() -> QWidget* {
      scriptCall() = CallScript();
      cameras.clear();
      people(s.participants);
      scriptCall().invitees = s.invitees;
      scriptCall().sharing = s.sharing;
      scriptCall().mutedPeers = {"bo"};
      scriptCall().connected.removeAll("cy");
      if (!s.sharing.isEmpty())
        screens["ann"] = std::make_unique<PictureRenderer>(QColor(0x26, 0x32, 0x38), QSize(1280, 720));
      auto* v = show(s.size);
      if (s.spotlight) v->enterSpotlight(*s.spotlight);
      // Without a parent the view is a window of its own and is no longer deleted together with
      // `window`.
      v->setParent(nullptr);
      return v;
    }, s.size, s.spotlight ? spotlight : grid);
  }
  // The roster and the removal question, over the view.
  shots("roster", [&]() -> QWidget* {
    scriptCall() = CallScript();
    cameras.clear();
    people({"ann"});
    scriptCall().invitees = {"bo"};
    scriptCall().connected = {};
    scriptCall().removable = {"ann", "bo"};
    scriptCall().mic = true;
    show({420, 720});
    fireAndForget(view->sheets().openRoster(), "test.roster");
    // The sheet is laid into the window, beside the view and not inside it, so the whole window is
    // handed over as the picture. A new one takes its place because the next show() needs a window
    // to build in.
    auto* picture = window.release();
    window = std::make_unique<QWidget>();
    return picture;
  }, {420, 720},
        {.parts = {"group-call-roster-title", "group-call-roster-add", "group-call-roster-row-ann", "group-call-roster-row-bo"}});
  shots("removal_dialog", [&]() -> QWidget* {
    scriptCall() = CallScript();
    cameras.clear();
    people({"ann", "bo"});
    show({420, 720});
    fireAndForget(view->sheets().confirmRemove("ann", "Ann Lee"), "test.remove");
    auto* picture = window.release();
    window = std::make_unique<QWidget>();
    return picture;
  }, {420, 720},
        {.parts = {"halvix-overlay-title", "halvix-dialog-cancel", "halvix-dialog-confirm"}});
  // The sheets and dialogs of the pictures were never answered, so the tasks that opened them are
  // still waiting. An empty answer lets them finish before the fixture is taken down.
  for (auto& open : panels.opened) open->result.complete(QVariant());
}

}  // namespace
