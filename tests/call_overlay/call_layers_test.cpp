// The call layers in the running shell: the incoming-call card above every
// page, the prompt for another account's call, the "Let AI answer" panel,
// the permission guide and the floating window of a minimised call.

#include "call_overlay_world.h"

#include "support/recording_presenter.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/i18n/locale_controller.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_pip_native.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "features/calls/services/multi_account_call_listener.h"
#include "core/services/realtime/unread_service.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/account_store.h"
#include "core/theme/app_theme.h"
#include "features/calls/presentation/widgets/call_permission_guide.h"
#include "features/calls/presentation/widgets/call_pulse.h"
#include "features/calls/presentation/widgets/cross_account_call_prompt.h"
#include "features/calls/presentation/widgets/desktop_incoming_call_card.h"
#include "features/calls/presentation/widgets/floating_call_pip.h"
#include "features/calls/presentation/widgets/global_call_overlay.h"
#include "features/calls/presentation/widgets/halvix_call_console.h"
#include "features/calls/presentation/widgets/let_ai_answer_panel.h"
#include "core/shared/services/chat_view_service.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/core.h"
#include "platform/permission_adapter.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Refuses every permission and counts what it was asked.
class RefusingPermissions final : public PermissionAdapter {
public:
  QCoro::Task<PermissionState> status(AppPermission) override {
    ++asked;
    co_return granted ? PermissionState::granted : PermissionState::denied;
  }
  QCoro::Task<PermissionState> request(AppPermission) override {
    ++asked;
    co_return granted ? PermissionState::granted : PermissionState::denied;
  }
  QCoro::Task<> openAppSettings() override {
    ++settingsOpened;
    co_return;
  }
  bool granted = false;
  int asked = 0;
  int settingsOpened = 0;
};

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
  explicit PaintCounter(const QList<QWidget*>& widgets) {
    for (QWidget* w : widgets) w->installEventFilter(this);
  }
  int of(const QObject* widget) const { return m_counts.value(widget); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++m_counts[watched];
    return false;
  }

private:
  QHash<const QObject*, int> m_counts;
};

class CallLayersTest : public CallOverlayWorld {
protected:
  void SetUp() override {
    CallOverlayWorld::SetUp();
    presenter.panels = &HalvixOverlayPresenter::inWindow();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    app.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    CallOverlayWorld::TearDown();
  }
  void open(QSize size = QSize(1000, 700), const QString& page = QStringLiteral("/dashboard")) {
    app = std::make_unique<MyApp>();
    app->resize(size);
    app->show();
    ASSERT_TRUE(waitFor([&] { return overlay() && pip() && app->navigator()->currentName() == page; }));
    settle();
  }
  GlobalCallOverlay* overlay() const { return GlobalCallOverlay::attached(); }
  FloatingCallPiP* pip() const { return FloatingCallPiP::attached(); }
  CallManager& calls() const { return CallManager::instance(); }
  DesktopIncomingCallCard* card() const { return overlay()->card(); }
  void settle() {
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(40));
      QCoreApplication::processEvents();
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }
  void ring(const QString& from, bool video, const QString& callId = QStringLiteral("c1")) {
    calls().setPendingIncoming(PendingCallOffer{video, from, callId});
    settle();
  }
  void invite(const QString& inviter, const QVariantMap& info) {
    calls().groups().setPendingGroupInviteDetails(inviter, info);
    calls().setPendingIncoming(calls().pendingOffer(), true);
    settle();
  }
  // Light, dark, then Arabic from right to left.
  void shots(const QString& name, const std::function<QImage()>& grab = {}) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("call_overlay"));
    QDir().mkpath(dir.path());
    const auto take = [&] { return grab ? grab() : app->grab().toImage(); };
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      (void)runTask(AppTheme::setMode(mode));
      settle();
      EXPECT_TRUE(take().save(dir.filePath(name + (mode == HalvixThemeMode::light ? "_light.png" : "_dark.png"))));
    }
    (void)runTask(AppTheme::setMode(HalvixThemeMode::light));
    (void)runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    app->setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_TRUE(take().save(dir.filePath(name + "_rtl.png")));
    (void)runTask(LocaleController::instance().setLocale(std::nullopt));
    app->setLayoutDirection(Qt::LeftToRight);
    (void)runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }
  void click(QWidget* w, QPoint at = {}) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    settle();
  }

  RecordingPresenter presenter;
  std::unique_ptr<MyApp> app;
};

// ---- the incoming-call card

TEST_F(CallLayersTest, TheCardRingsForAnOfferOrAnInviteAndOnlyWhileNothingElseRuns) {
  open();
  EXPECT_FALSE(card());
  calls().labels().registerLabel("ana", "Ana Lima");
  ring("ana", true);
  ASSERT_TRUE(card());
  EXPECT_TRUE(card()->isVisible());
  EXPECT_EQ(card()->shownLabel(), "Ana Lima");
  EXPECT_EQ(card()->statusLine(), "Incoming video call");
  EXPECT_TRUE(card()->hasLetAiAnswer());
  // Three equal buttons; a language whose "Let AI answer" is too long for a
  // third gives it a row of its own rather than cutting it short.
  EXPECT_FALSE(card()->hasLetAiAnswerRow());
  (void)runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  settle();
  EXPECT_TRUE(card()->hasLetAiAnswerRow());
  (void)runTask(LocaleController::instance().setLocale(std::nullopt));
  settle();
  EXPECT_FALSE(card()->hasLetAiAnswerRow());
  // At the bottom right, 20 px from both edges once it has come in.
  const QRect panel = card()->geometry().adjusted(DesktopIncomingCallCard::shadowMargin, DesktopIncomingCallCard::shadowMargin,
                                                  -DesktopIncomingCallCard::shadowMargin, -DesktopIncomingCallCard::shadowMargin);
  EXPECT_EQ(panel.width(), DesktopIncomingCallCard::cardWidth);
  EXPECT_EQ(app->width() - panel.right() - 1, 20);
  EXPECT_EQ(app->height() - panel.bottom() - 1, 20);

  // An invite beside the offer: the offer shows.
  invite("ben", {{"roomId", "r1"}, {"inviterName", "Ben Okafor"}, {"video", false}});
  EXPECT_EQ(card()->shownLabel(), "Ana Lima");

  // The invite alone: the inviter's name, a voice call, no AI.
  calls().setPendingIncoming(std::nullopt, true);
  settle();
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->shownLabel(), "Ben Okafor");
  EXPECT_EQ(card()->statusLine(), "Incoming voice call");
  EXPECT_FALSE(card()->hasLetAiAnswer());

  // While a call connects or runs no card rings.
  ring("ana", false);
  for (CallPhase phase : {CallPhase::connecting, CallPhase::inCall}) {
    calls().setCallState(phase, "cara");
    settle();
    EXPECT_FALSE(card()) << callPhaseName(phase).toStdString();
  }
  calls().setCallState(CallPhase::idle, {});
  calls().setPendingIncoming(std::nullopt);
  settle();
  EXPECT_FALSE(card());
}

// The ring pulses only while the card is on screen, and a step of it
// repaints the ring's band alone: not the card, the picture inside or a
// label of the page beneath.
TEST_F(CallLayersTest, TheRingPulsesAloneAndOnlyWhileTheCardShows) {
  open();
  ring("ana", false);
  ASSERT_TRUE(card());
  EXPECT_TRUE(card()->pulses());
  QWidget* ringWidget = card()->findChild<QWidget*>("incoming-call-ring");
  ASSERT_TRUE(ringWidget);
  // A label of the page right under the ring.
  auto* beneath = new QLabel(QStringLiteral("beneath the ring"), app->navigator());
  beneath->setGeometry(QRect(app->navigator()->mapFromGlobal(ringWidget->mapToGlobal(QPoint())), ringWidget->size()));
  beneath->show();
  settle();
  PaintCounter paints({card(), ringWidget, card()->avatar(), app->navigator(), beneath});
  const qreal before = card()->ringOpacity();
  for (int i = 0; i < 10; ++i) {
    clock.advance(CallPulse::tick);
    QCoreApplication::processEvents();
  }
  EXPECT_NE(card()->ringOpacity(), before);
  EXPECT_GE(paints.of(ringWidget), 5);
  EXPECT_EQ(paints.of(card()), 0);
  EXPECT_EQ(paints.of(card()->avatar()), 0);
  EXPECT_EQ(paints.of(app->navigator()), 0);
  EXPECT_EQ(paints.of(beneath), 0);
  // The ring is drawn at the pulse's opacity over the card's panel.
  const QImage shot = ringWidget->grab().toImage();
  const HalvixColors colors = hv(card());
  const qreal o = card()->ringOpacity();
  const QColor top = shot.pixelColor(shot.width() / 2, 1);
  for (const auto channel : {&QColor::redF, &QColor::greenF, &QColor::blueF}) {
    const qreal expected = (colors.surface.*channel)() * (1 - o) + (colors.success.*channel)() * o;
    EXPECT_NEAR((top.*channel)(), expected, 0.03) << top.name().toStdString();
  }

  // The window hidden, the pulse rests; shown again, it goes on.
  app->hide();
  settle();
  EXPECT_FALSE(card()->pulses());
  app->show();
  settle();
  EXPECT_TRUE(card()->pulses());
}

TEST_F(CallLayersTest, ABlankCallerReadsUnknownAndOnlyHttpsPicturesLoad) {
  open();
  ring("ana", false);
  ASSERT_TRUE(card());
  card()->setCall("  ", std::nullopt, false, {});
  EXPECT_EQ(card()->shownLabel(), "Unknown caller");
  EXPECT_EQ(card()->avatar()->monogram(), "?");
  // An inviter without any name.
  calls().setPendingIncoming(std::nullopt);
  invite("", {{"roomId", "r1"}});
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->shownLabel(), "Unknown caller");
  EXPECT_EQ(card()->avatar()->monogram(), "?");
  calls().setPendingIncoming(std::nullopt);

  struct Case {
    std::optional<QString> url;
    bool used;
  };
  for (const Case& c : {Case{QString("https://cdn.example.com/a.png"), true}, Case{QString("  https://cdn.example.com/a.png "), true},
                        Case{QString("http://cdn.example.com/a.png"), false}, Case{QString("file:///etc/passwd"), false},
                        Case{QString("javascript:alert(1)"), false}, Case{QString(""), false}, Case{std::nullopt, false}})
    EXPECT_EQ(BrandedCallAvatar::isUsablePictureUrl(c.url), c.used) << c.url.value_or("(none)").toStdString();
  EXPECT_EQ(BrandedCallAvatar::monogramFor(" ana"), "A");
  EXPECT_EQ(BrandedCallAvatar::monogramFor("<b>x</b>"), "<");

  // A name with markup shows as typed.
  calls().labels().registerLabel("mark", "<b>Mark</b> <img src=x>");
  ring("mark", false, "c2");
  EXPECT_EQ(card()->shownLabel(), "<b>Mark</b> <img src=x>");
  card()->avatar()->setCaller("Mark", QString("http://cdn.example.com/m.png"));
  EXPECT_FALSE(card()->avatar()->isLoading());
  EXPECT_FALSE(card()->avatar()->showsPicture());
}

TEST_F(CallLayersTest, DeclineEndsTheRingingOffer) {
  open();
  ring("ana", false);
  ASSERT_TRUE(card());
  click(card()->findChild<QWidget*>("incoming-call-decline"));
  EXPECT_TRUE(waitFor([&] { return !calls().pendingOffer() && !card(); }));
}

TEST_F(CallLayersTest, TheCallerIsNamedFromTheBackendAndALateLookupForAnEarlierCallerIsDropped) {
  const auto person = [](const QString& id, const QString& first, const QString& picture) {
    return QJsonObject{{"connectionId", "k-" + id},
                       {"status", "connected"},
                       {"user", QJsonObject{{"userId", id}, {"firstName", first}, {"pictureUrl", picture}}}};
  };
  const QJsonArray people{person("ana", "Ana", "https://cdn.example.com/ana.png"),
                          person("ben", "Ben", "https://cdn.example.com/ben.png")};
  open();
  // The index the start built is due again; its next listing is slow.
  clock.advance(CallerIdentityResolver::rebuildEvery);
  FakeReply slow = ok(QJsonObject{{"data", people}});
  slow.delay = Millis(3000);
  backend.on("GET", "/connections/list", slow);
  const qsizetype listed = backend.requestsTo("/connections/list").size();
  ring("ana", false, "c1");
  // Every lookup that meets the due index asks, and on a busy machine they
  // arrive together: one asking is enough.
  ASSERT_TRUE(waitFor([&] { return backend.requestsTo("/connections/list").size() > listed; }));
  // Another caller before the first lookup answers: the index is being
  // built, so this lookup answers at once with nothing.
  calls().setPendingIncoming(PendingCallOffer{false, "ben", "c2"});
  settle();
  EXPECT_EQ(card()->shownLabel(), "Halvix Caller");
  EXPECT_FALSE(overlay()->callerPicture());
  clock.advance(Millis(3000));
  // The listing crosses a real socket: wait for it to land.
  ASSERT_TRUE(waitFor([&] { return calls().labels().labelFor("ana") == QString("Ana"); }));
  settle();
  EXPECT_FALSE(overlay()->callerPicture()) << "the answer for ana came too late for ben's card";
  EXPECT_EQ(card()->shownLabel(), "Halvix Caller");
}

TEST_F(CallLayersTest, WithoutASessionTheEngineWaitsAndRetriesEveryFiveSeconds) {
  (void)runTask(AuthStorage::clear());
  open(QSize(1000, 700), "/login");
  ASSERT_TRUE(waitFor([&] { return overlay()->isWaitingForSession(); }));
  EXPECT_EQ(CallManager::instance().initializeCount(), 0);
  signIn("me");
  clock.advance(GlobalCallOverlay::sessionWaitEvery);
  settle();
  ASSERT_TRUE(waitFor([&] { return !overlay()->isWaitingForSession(); }));
  EXPECT_GE(CallManager::instance().initializeCount(), 1);
}

// ---- messages

TEST_F(CallLayersTest, MessagesCountAndAlertUnlessTheirThreadShowsOrTheyAreOwn) {
  open();
  UnreadService& unread = UnreadService::instance();
  const int before = unread.dmCount().value();
  ChatViewService::instance().setActiveConversation(true, QString("ana"));
  overlay()->handleIncomingMessage({{"from", "ana"}, {"fromName", "Ana"}, {"body", "hi"}});
  settle();
  EXPECT_EQ(unread.dmCount().value(), before + 1);
  EXPECT_TRUE(notifications->shown.isEmpty());

  overlay()->handleIncomingMessage({{"senderId", "ben"}, {"senderName", " Ben "}, {"text", "<b>x</b>"}});
  settle();
  EXPECT_EQ(unread.dmCount().value(), before + 2);
  ASSERT_EQ(notifications->shown.size(), 1);

  // The user's own group message neither counts nor alerts.
  overlay()->handleIncomingGroupMessage({{"groupId", "g1"}, {"From", "me"}, {"text", "mine"}});
  settle();
  EXPECT_EQ(unread.dmCount().value(), before + 2);
  EXPECT_EQ(notifications->shown.size(), 1);
  overlay()->handleIncomingGroupMessage({{"GroupId", "g1"}, {"senderUserId", "cara"}, {"FromName", "Cara"}, {"Text", "yo"}});
  settle();
  EXPECT_EQ(unread.dmCount().value(), before + 3);
  ASSERT_EQ(notifications->shown.size(), 2);
  EXPECT_EQ(notifications->shown.back().title, "Group");
  EXPECT_EQ(notifications->shown.back().body, "Cara: yo");
}

// ---- the prompt for another account

TEST_F(CallLayersTest, AnotherAccountsCallPromptsOnlyWhileNoOwnCallRunsOrRings) {
  // The call is for a saved account: the listener's look at the saved
  // accounts, whenever it ends, keeps it.
  ASSERT_TRUE(runTask(AccountStore::captureActiveSession()));
  SavedAccount work;
  work.userId = "work";
  work.token = "work-token";
  work.displayName = "Work";
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(work)));
  open();
  PendingCrossAccountCall call;
  call.accountUserId = "work";
  call.accountLabel = "Work";
  call.callerId = "dan";
  call.callerName = "Dan";
  call.callId = "offer:dan:1";
  MultiAccountCallListener::instance().pending().setValue(call);
  settle();
  ASSERT_TRUE(overlay()->prompt());
  // Across the top, tall enough for its buttons.
  EXPECT_GE(overlay()->prompt()->height(), 2 * CrossAccountCallPrompt::shadowMargin + 52);
  // Its mark pulses on the panel, and a step repaints the mark alone: not
  // the prompt or a label of the page beneath.
  QWidget* mark = overlay()->prompt()->findChild<QWidget*>("cross-account-call-mark");
  ASSERT_TRUE(mark);
  const int m = CrossAccountCallPrompt::shadowMargin;
  EXPECT_TRUE(overlay()->prompt()->rect().adjusted(m, m, -m, -m).contains(mark->geometry())) << mark->x() << "," << mark->y();
  auto* beneath = new QLabel(QStringLiteral("beneath the mark"), app->navigator());
  beneath->setGeometry(QRect(app->navigator()->mapFromGlobal(mark->mapToGlobal(QPoint())), mark->size()));
  beneath->show();
  settle();
  {
    PaintCounter paints({overlay()->prompt(), mark, beneath});
    for (int i = 0; i < 10; ++i) {
      clock.advance(CallPulse::tick);
      QCoreApplication::processEvents();
    }
    EXPECT_GE(paints.of(mark), 2);
    EXPECT_EQ(paints.of(overlay()->prompt()), 0);
    EXPECT_EQ(paints.of(beneath), 0);
  }
  delete beneath;
  EXPECT_EQ(overlay()->prompt()->accountLine(), "Call for Work");
  EXPECT_EQ(overlay()->prompt()->callerLine(), "Dan");
  for (CallPhase phase : {CallPhase::calling, CallPhase::connecting, CallPhase::inCall}) {
    calls().setCallState(phase, "cara");
    settle();
    EXPECT_FALSE(overlay()->prompt()) << callPhaseName(phase).toStdString();
  }
  calls().setCallState(CallPhase::idle, {});
  EXPECT_TRUE(waitFor([&] { return overlay()->prompt() != nullptr; })) << callPhaseName(calls().phase()).toStdString();
  ring("ana", false);
  EXPECT_FALSE(overlay()->prompt());
  MultiAccountCallListener::instance().pending().setValue(std::nullopt);
}

// ---- Let AI answer and the permission guide

TEST_F(CallLayersTest, TheAiPanelIsSizedByTheWindowAndItsBackdropLeavesTheCardRinging) {
  EXPECT_EQ(LetAiAnswerPanel::panelRect(QSize(900, 600)).height(), 510);
  EXPECT_EQ(LetAiAnswerPanel::panelRect(QSize(900, 1000)).height(), 560);
  EXPECT_EQ(LetAiAnswerPanel::panelRect(QSize(900, 1000)).width(), 560);
  EXPECT_EQ(LetAiAnswerPanel::panelRect(QSize(400, 1000)).width(), 400);

  open(QSize(900, 600));
  ring("ana", false);
  ASSERT_TRUE(card());
  click(card()->findChild<QWidget*>("incoming-let-ai-answer"));
  ASSERT_TRUE(overlay()->aiPanel());
  EXPECT_EQ(overlay()->aiPanel()->objectName(), "incoming-let-ai-answer-panel");
  EXPECT_EQ(overlay()->aiPanel()->panel()->height(), 510);
  // The AI join sheet at the panel's foot, with the panel's own texts.
  QWidget* sheet = overlay()->aiPanel()->findChild<QWidget*>("ai-group-join-sheet");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->mapTo(overlay()->aiPanel()->panel(), QPoint(0, sheet->height())).y(), 510);
  const AppLocalizations& t = AppLocalizations::of(app.get());
  EXPECT_EQ(sheet->findChild<QLabel*>("ai-group-join-title")->text(), t.text(tx::aiCallsLetAiAnswerTitle));
  EXPECT_EQ(sheet->findChild<QLabel*>("ai-group-join-note")->text(), t.text(tx::aiCallsLetAiAnswerNote));
  EXPECT_EQ(sheet->findChild<QPushButton*>("ai-group-join-cta")->text(), t.text(tx::aiCallsLetAiAnswerCta));
  click(overlay()->aiPanel(), QPoint(10, 10));
  EXPECT_FALSE(overlay()->aiPanel());
  ASSERT_TRUE(card());
  EXPECT_TRUE(calls().pendingOffer());
}

TEST_F(CallLayersTest, TheGuideAsksAgainUntilTheUserSaysNotNow) {
  auto adapter = std::make_unique<RefusingPermissions>();
  RefusingPermissions* permissions = adapter.get();
  PermissionAdapter::setInstance(std::move(adapter));
  open();
  // The guide on screen (one that closed may still wait for its deletion).
  const auto guide = [&]() -> CallPermissionGuidePanel* {
    for (auto* g : app->findChildren<CallPermissionGuidePanel*>("call-permission-guide"))
      if (g->isVisible()) return g;
    return nullptr;
  };
  const auto press = [&](const char* name) {
    QWidget* b = guide()->findChild<QWidget*>(name);
    ASSERT_TRUE(b) << name;
    click(b);
  };

  auto out = std::make_shared<RunTaskDetail::Outcome<bool>>();
  RunTaskDetail::collect<bool>(overlay()->requireCallPermissions(true), out);
  ASSERT_TRUE(waitFor([&] { return guide() != nullptr; }));
  EXPECT_EQ(permissions->asked, 2);
  // A video call names both, under its own title.
  const QList<CallPermissionRow> rows = CallPermissionGuidePanel::rowsFor(true, app.get());
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].title, "Microphone");
  EXPECT_EQ(rows[1].title, "Camera");
  EXPECT_EQ(CallPermissionGuidePanel::rowsFor(false, app.get()).size(), 1);
  shots("permission_guide");

  // "Open settings" opens them and checks again, and so does "Grant access".
  QPointer<CallPermissionGuidePanel> shown = guide();
  press("call-permission-open-settings");
  ASSERT_TRUE(waitFor([&] { return permissions->settingsOpened == 1 && guide() && guide() != shown; }));
  EXPECT_EQ(permissions->asked, 4);
  shown = guide();
  press("call-permission-grant");
  ASSERT_TRUE(waitFor([&] { return guide() && guide() != shown; }));
  EXPECT_EQ(permissions->asked, 6);
  EXPECT_EQ(permissions->settingsOpened, 1);
  EXPECT_FALSE(out->done);
  press("call-permission-not-now");
  ASSERT_TRUE(waitFor([&] { return out->done; }));
  EXPECT_FALSE(*out->value);

  // Granted, no guide at all.
  permissions->granted = true;
  EXPECT_TRUE(*runTask(overlay()->requireCallPermissions(true)));
}

// ---- the floating window

TEST_F(CallLayersTest, ThePositionerSnapsTucksAndClamps) {
  const PipPositioner at{QSizeF(1000, 600), QSizeF(160, 90)};
  EXPECT_EQ(at.offsetForCorner(PipCorner::topRight), QPointF(824, 16));
  EXPECT_EQ(at.offsetForCorner(PipCorner::bottomLeft), QPointF(16, 494));
  EXPECT_EQ(at.clampInside({-5, 900}), QPointF(0, 510));
  struct Case {
    qreal centreX;
    PipEdge edge;
  };
  for (const Case& c : {Case{120, PipEdge::left}, Case{121, PipEdge::none}, Case{879, PipEdge::none}, Case{880, PipEdge::right}})
    EXPECT_EQ(at.edgeToHideAt({c.centreX - 80, 100}), c.edge) << c.centreX;
  EXPECT_EQ(at.nearestCorner({500 - 80, 300 - 45}), PipCorner::bottomRight);
  EXPECT_EQ(at.nearestCorner({499 - 80, 299 - 45}), PipCorner::topLeft);
  EXPECT_EQ(at.offsetForHiddenEdge(PipEdge::right, 700), QPointF(974, 510));
  EXPECT_EQ(at.offsetForHiddenEdge(PipEdge::left, 40), QPointF(-134, 40));

  struct Aspect {
    QSize frame;
    QSize window;
  };
  for (const Aspect& a : {Aspect{{1920, 1080}, {160, 90}}, Aspect{{720, 1280}, {90, 160}}, Aspect{{0, 0}, {160, 160}},
                          Aspect{{4000, 1000}, {160, 84}}, Aspect{{100, 1000}, {80, 160}}})
    EXPECT_EQ(FloatingCallPiP::pipSize(160, FloatingCallPiP::remoteAspect(a.frame)), a.window)
        << a.frame.width() << "x" << a.frame.height();
  EXPECT_EQ(FloatingCallPiP::movableArea(QSize(1000, 700)), QRect(8, 8, 984, 596));
}

TEST_F(CallLayersTest, TheFloatingWindowFollowsTheCallAndItsGestures) {
  open();
  EXPECT_FALSE(pip()->isShown());
  calls().setCallState(CallPhase::inCall, "ana");
  settle();
  ASSERT_TRUE(pip()->isShown());
  // First of the run: the top-right corner, 24 px from the window's right and top edges.
  const QRect first = pip()->targetGeometry();
  EXPECT_EQ(app->width() - first.right() - 1, 24);
  EXPECT_EQ(first.top(), 24);
  EXPECT_EQ(first.size(), QSize(160, 160));

  // Hidden while the call page shows.
  CallPushBridge::markCallPageVisible(true);
  settle();
  EXPECT_FALSE(pip()->isShown());
  // Minimised from the console: the window comes back.
  CallPushBridge::minimizeCall();
  settle();
  ASSERT_TRUE(pip()->isShown());

  // Three long presses come back to the smallest.
  for (int expected : {220, 280, 160}) {
    pip()->longPress();
    EXPECT_EQ(FloatingCallPiP::tiers[pip()->tier()], expected);
  }
  // A pinch picks the nearest tier, a tie the smaller, and nothing snaps after.
  struct Pinch {
    qreal scale;
    int tier;
  };
  for (const Pinch& p : {Pinch{1.5, 220}, Pinch{250.0 / 160, 220}, Pinch{1.8, 280}, Pinch{0.5, 160}}) {
    pip()->gestureStart();
    pip()->gestureUpdate(2, {}, p.scale);
    pip()->gestureEnd();
    EXPECT_EQ(FloatingCallPiP::tiers[pip()->tier()], p.tier) << p.scale;
    EXPECT_EQ(pip()->hiddenEdge(), PipEdge::none);
    EXPECT_EQ(PipSessionPosition::corner(), PipCorner::topRight);
    while (pip()->tier() != 0) pip()->longPress();
  }

  // Dropped near the left edge: tucked at 12 %, snapped at 12.1 %.
  const QRect area = FloatingCallPiP::movableArea(app->size());
  const auto dropCentreAt = [&](qreal x) {
    pip()->gestureStart();
    const QRect now = pip()->targetGeometry();
    pip()->gestureUpdate(1, QPointF(area.left() + x - now.width() / 2.0 - now.left(), 300 - now.top()), 1);
    pip()->gestureEnd();
    settle();
  };
  dropCentreAt(0.121 * area.width());
  EXPECT_EQ(pip()->hiddenEdge(), PipEdge::none);
  EXPECT_EQ(PipSessionPosition::corner(), PipCorner::bottomLeft);
  dropCentreAt(0.12 * area.width());
  EXPECT_EQ(pip()->hiddenEdge(), PipEdge::left);
  EXPECT_EQ(pip()->targetGeometry().right() + 1 - area.left(), 26);
  shots("pip_tucked");
  // A tap on the tab brings it back to its corner.
  pip()->tap();
  EXPECT_EQ(pip()->hiddenEdge(), PipEdge::none);
  settle();
  const int m = FloatingCallWindow::shadowMargin;
  EXPECT_EQ(pip()->window()->geometry().adjusted(m, m, -m, -m), pip()->targetGeometry());

  // A real drag with the mouse moves it to the right-hand corner.
  QWidget* w = pip()->window();
  const QPoint from = w->rect().center();
  const QPointF start = w->mapToGlobal(QPointF(from));
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  // The pointer moves 400 px to the right; the window moves under it.
  for (int step = 1; step <= 10; ++step) {
    const QPointF global = start + QPointF(40 * step, 0);
    QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
  }
  EXPECT_EQ(w->mapToGlobal(QPointF(from)), start + QPointF(400, 0));
  QTest::mouseRelease(w, Qt::LeftButton, {}, from);
  settle();
  EXPECT_EQ(PipSessionPosition::corner(), PipCorner::bottomRight);

  // The end of the call resets size and tuck, not the corner.
  pip()->longPress();
  dropCentreAt(0.95 * area.width());
  EXPECT_EQ(pip()->hiddenEdge(), PipEdge::right);
  calls().setCallState(CallPhase::idle, {});
  settle();
  EXPECT_FALSE(pip()->isShown());
  EXPECT_EQ(pip()->tier(), 0);
  EXPECT_EQ(pip()->hiddenEdge(), PipEdge::none);
  calls().setCallState(CallPhase::calling, "ben");
  settle();
  EXPECT_EQ(PipSessionPosition::corner(), PipCorner::bottomRight);
  shots("pip_over_page");

  // A tap returns to the console.
  EXPECT_TRUE(CallPushBridge::isMinimized());
  click(pip()->window());
  EXPECT_FALSE(CallPushBridge::isMinimized());
  calls().setCallState(CallPhase::idle, {});
}

// Without a pointer: Tab reaches the floating window by a name in the
// user's language, and Enter does what a tap does.
TEST_F(CallLayersTest, TheFloatingWindowIsReachedByTabAndEnterReturnsToTheCall) {
  open();
  app->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  calls().setCallState(CallPhase::inCall, "ana");
  CallPushBridge::minimizeCall();
  settle();
  ASSERT_TRUE(pip()->isShown());
  QWidget* window = pip()->window();
  bool reached = false;
  for (int i = 0; i < 200 && !reached; ++i) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : app.get(), Qt::Key_Tab);
    reached = QApplication::focusWidget() == window;
  }
  ASSERT_TRUE(reached) << "Tab never came to the floating window";
  const auto nameOf = [&] {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
    return face ? face->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(nameOf(), "Return to call");
  (void)runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  settle();
  EXPECT_EQ(nameOf(), AppLocalizationScope::instance().current(window).text(tx::coreReturnToCall));
  EXPECT_NE(nameOf(), "Return to call");
  (void)runTask(LocaleController::instance().setLocale(std::nullopt));
  settle();
  QTest::keyClick(window, Qt::Key_Return);
  settle();
  EXPECT_FALSE(CallPushBridge::isMinimized());
  calls().setCallState(CallPhase::idle, {});
}

TEST_F(CallLayersTest, TheFloatingWindowFollowsTheCallWithoutTheSystemsPictureInPicture) {
  open();
  // The system's own picture-in-picture service is gone (or never made):
  // the window still follows the call, and looking for the service makes none.
  AppRoot::current().destroy<CallPipNative>();
  calls().setCallState(CallPhase::inCall, "ana");
  settle();
  EXPECT_TRUE(pip()->isShown());
  CallPushBridge::markCallPageVisible(true);
  settle();
  EXPECT_FALSE(pip()->isShown());
  CallPushBridge::minimizeCall();
  settle();
  EXPECT_TRUE(pip()->isShown());
  EXPECT_FALSE(AppRoot::current().find<CallPipNative>());
  calls().setCallState(CallPhase::idle, {});
  settle();
  EXPECT_FALSE(pip()->isShown());
}

// The console of a running call over the conversations page stays in front
// when the inbox arrives and the page behind it changes.
TEST_F(CallLayersTest, TheCallsConsoleStaysInFrontOfTheInboxAsItLoads) {
  backend.on("GET", "/DirectMessage/conversations", ok(QJsonObject{{"conversations", QJsonArray{QJsonObject{
                                                                       {"otherUserId", "ana"},
                                                                       {"displayName", "Ana Lima"},
                                                                       {"lastMessage", "hello"},
                                                                   }}}}));
  open();
  calls().setCallState(CallPhase::inCall, "ana");
  settle();
  app->navigator()->pushNamed("/dashboard/messages");
  // What the window shows at its centre belongs to the console.
  const auto consoleInFront = [&] {
    for (QWidget* w = app->childAt(app->rect().center()); w; w = w->parentWidget())
      if (qobject_cast<HalvixCallConsole*>(w)) return true;
    return false;
  };
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard/messages"; }));
  for (int i = 0; i < 20; ++i) settle();
  EXPECT_TRUE(consoleInFront());
  calls().setCallState(CallPhase::idle, {});
}

// A call that starts while a page covers the messages screen (a group's
// thread, its info) shows at once: the pages above the screen go. A page
// opened during that call stays over it.
TEST_F(CallLayersTest, ACallStartedUnderAPageComesToTheFrontOnce) {
  open();
  app->navigator()->pushNamed("/dashboard/messages");
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard/messages"; }));
  app->navigator()->pushNamed("/dashboard/messages/schedules");
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard/messages/schedules"; }));
  calls().setCallState(CallPhase::calling, "ana", true);
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard/messages"; }))
      << app->navigator()->currentName().toStdString();
  ASSERT_TRUE(waitFor([&] {
    auto* console = app->findChild<HalvixCallConsole*>();
    return console && console->isVisible();
  }));
  app->navigator()->pushNamed("/dashboard/messages/schedules");
  calls().setCallState(CallPhase::inCall, "ana", true);
  for (int i = 0; i < 5; ++i) settle();
  EXPECT_EQ(app->navigator()->currentName(), "/dashboard/messages/schedules");
  calls().setCallState(CallPhase::idle, {});
  settle();
}

// The console's AI button in Arabic, through the shell's own presenter: the
// join sheet stands at the window's foot, takes the clicks over it, and the
// console's controls stay up under it until it closes.
TEST_F(CallLayersTest, TheAssistantSheetOpensOnScreenFromRightToLeftAndHoldsTheControls) {
  HalvixOverlayPresenter::setInstance(nullptr);
  open(QSize(1280, 720));
  (void)runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  app->setLayoutDirection(Qt::RightToLeft);
  calls().setCallState(CallPhase::inCall, "ana");
  settle();
  app->navigator()->pushNamed("/dashboard/messages");
  HalvixCallConsole* console = nullptr;
  ASSERT_TRUE(waitFor([&] {
    console = app->findChild<HalvixCallConsole*>();
    return console && console->isVisible();
  }));
  QWidget* robot = console->findChild<QWidget*>("ai-one-to-one-assistant");
  ASSERT_TRUE(robot);
  // Mirrored: the AI button leads the row from the left.
  QWidget* more = console->findChild<QWidget*>("call-console-more");
  ASSERT_TRUE(more);
  EXPECT_LT(robot->mapTo(app.get(), QPoint()).x(), more->mapTo(app.get(), QPoint()).x());
  click(robot);
  ASSERT_EQ(app->navigator()->currentName(), "ai-group-join-sheet");
  QWidget* sheet = app->findChild<QWidget*>("ai-group-join-sheet");
  ASSERT_TRUE(sheet && sheet->isVisible());
  EXPECT_EQ(sheet->layoutDirection(), Qt::RightToLeft);
  const QRect placed(sheet->mapTo(app.get(), QPoint()), sheet->size());
  EXPECT_TRUE(app->rect().contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                           << placed.height();
  EXPECT_GE(placed.width(), 360);
  EXPECT_GE(placed.height(), sheet->minimumSizeHint().height());
  EXPECT_EQ(placed.bottom(), app->rect().bottom());
  // What lies under the sheet's controls is the sheet's.
  QWidget* add = sheet->findChild<QWidget*>("ai-group-join-cta");
  ASSERT_TRUE(add);
  EXPECT_EQ(app->childAt(add->mapTo(app.get(), add->rect().center())), add);
  // A message covers none of the sheet: it docks in the band the sheet then
  // ends above.
  HalvixSnackbar::show(console, QStringLiteral("Could not bring the assistant in"));
  settle();
  QWidget* bar = app->findChild<QWidget*>("halvix-snackbar");
  ASSERT_TRUE(bar && bar->isVisible());
  const QRect message(bar->mapTo(app.get(), QPoint()), bar->size());
  EXPECT_FALSE(message.intersects(QRect(sheet->mapTo(app.get(), QPoint()), sheet->size())));
  EXPECT_TRUE(app->rect().contains(message));
  EXPECT_EQ(app->childAt(add->mapTo(app.get(), add->rect().center())), add);
  // Long past the controls' hide delay they are still there under it.
  for (int i = 0; i < 20; ++i) settle();
  EXPECT_TRUE(robot->isVisible());
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("call_overlay"));
  QDir().mkpath(dir.path());
  EXPECT_TRUE(app->grab().save(dir.filePath("console_ai_sheet_rtl.png")));
  // Dismissed, the console takes the clicks again and the controls fade as usual.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : app.get(), Qt::Key_Escape);
  settle();
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard/messages"; }));
  EXPECT_TRUE(console->isAncestorOf(app->childAt(robot->mapTo(app.get(), robot->rect().center()))));
  EXPECT_TRUE(robot->isVisible());
  for (int i = 0; i < 20; ++i) settle();
  EXPECT_FALSE(robot->isVisible());
  calls().setCallState(CallPhase::idle, {});
  settle();
  (void)runTask(LocaleController::instance().setLocale(std::nullopt));
  app->setLayoutDirection(Qt::LeftToRight);
}

// ---- shots

TEST_F(CallLayersTest, Shots) {
  open();
  calls().labels().registerLabel("ana", "Ana Lima");
  ring("ana", false);
  ASSERT_TRUE(card());
  shots("card_voice");
  calls().setPendingIncoming(std::nullopt);
  calls().labels().registerLabel("ben", "Ben Okafor");
  ring("ben", true, "c2");
  shots("card_video");
  click(card()->findChild<QWidget*>("incoming-let-ai-answer"));
  ASSERT_TRUE(overlay()->aiPanel());
  shots("ai_panel");
  calls().setPendingIncoming(std::nullopt);
  settle();
  PendingCrossAccountCall call;
  call.accountUserId = "work";
  call.accountLabel = "Work · dana@example.com";
  call.callerName = "Dan Ruiz";
  call.callId = "offer:dan:1";
  call.isVideo = true;
  MultiAccountCallListener::instance().pending().setValue(call);
  settle();
  ASSERT_TRUE(overlay()->prompt());
  shots("cross_account_prompt");
  MultiAccountCallListener::instance().pending().setValue(std::nullopt);
}

}  // namespace
