// Call reactions: how often each sticker was sent and the "Recently used"
// row it feeds, the picker, and the layer they fly on: their paths, their
// end, pointers passing through, and a flood or a foreign text from the
// other side.

#include "call_screens_world.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_stickers.h"
#include "features/calls/services/sticker_usage_store.h"
#include "core/shared/services/storage/preferences.h"
#include "features/calls/presentation/widgets/call_reaction_overlay.h"
#include "l10n/keys/call.h"

#include <QPushButton>

namespace {

const QString fire = QStringLiteral("\U0001F525");
const QString thumbs = QStringLiteral("\U0001F44D");

class ReactionsTest : public CallScreensWorld {
protected:
  static StickerUsageStore& store() { return StickerUsageStore::instance(); }
  // A read that yields no value becomes an empty list, so it shows up as a mismatch in the
  // comparisons.
  static StickerUsageStore::Counts counts() { return runTask(store().counts()).value_or(StickerUsageStore::Counts()); }
  // The button is made first and the layer second with the same geometry, so the layer lies on top
  // of it. A tap counted in taps has therefore passed through the layer. The window owns both
  // widgets.
  CallReactionOverlay* layer() {
    window = std::make_unique<QWidget>();
    window->resize(400, 800);
    below = new QPushButton("under", window.get());
    below->setGeometry(0, 0, 400, 800);
    QObject::connect(below, &QPushButton::clicked, below, [this] { ++taps; });
    auto* overlay = new CallReactionOverlay(&controller, window.get());
    overlay->setGeometry(0, 0, 400, 800);
    window->show();
    settle();
    return overlay;
  }
  CallReactionOverlayController controller;
  QPushButton* below = nullptr;
  int taps = 0;
};

TEST_F(ReactionsTest, TheMostUsedComeFirstAndTheStoredListKeepsTheCounts) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runTask(store().record(fire)).value_or(0), i + 1);
  EXPECT_EQ(runTask(store().record(thumbs)).value_or(0), 1);
  // The fallback of -1 tells a task that gave no value from one that answered 0.
  EXPECT_EQ(runTask(store().record(QString())).value_or(-1), 0) << "an empty sticker is not counted";
  EXPECT_EQ(StickerUsageStore::mostUsed(counts()), (QStringList{fire, thumbs}));
  EXPECT_EQ(Preferences::instance().getStringList("call_sticker_usage_v1"), (QStringList{fire + "\t3", thumbs + "\t1"}));
}

TEST_F(ReactionsTest, MalformedStoredEntriesAreDropped) {
  // In turn: no separator, an empty sticker, a count that is no number, a count of zero, then two
  // good entries. "anything" survives because reading checks the form of an entry, not whether the
  // picker offers that sticker.
  Preferences::instance().setStringList("call_sticker_usage_v1",
                                        {"no tab", "\t4", fire + "\tmany", fire + "\t0", thumbs + "\t2", "anything\t5"});
  // The entries stay in stored order, 2 before 5; sorting by count is left to mostUsed().
  EXPECT_EQ(counts(), (StickerUsageStore::Counts{{thumbs, 2}, {"anything", 5}}));
}

TEST_F(ReactionsTest, AtMostEightRecentlyUsedStickers) {
  StickerUsageStore::Counts many;
  // The counts run 1, 2, 3, 1, 2, 3 and so on, so indexes 2, 5 and 8 share the top count of 3.
  // Ties keep the order of the list, which puts index 2 first and index 5 second.
  for (int i = 0; i < 10; ++i) many.append({CallStickers::all().at(i), 1 + i % 3});
  const QStringList most = StickerUsageStore::mostUsed(many);
  ASSERT_EQ(most.size(), 8);
  EXPECT_EQ(most.first(), CallStickers::all().at(2)) << "a count of 3, first of those";
  EXPECT_EQ(most.at(1), CallStickers::all().at(5));
}

TEST_F(ReactionsTest, ThePickerShowsRecentlyUsedOnlyOnceSomethingWasSent) {
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  std::unique_ptr<QWidget> first(CallStickerPicker::buildPanel({}, [](const QString&) {}));
  EXPECT_FALSE(first->findChild<QWidget*>("call-sticker-recent-heading"));
  EXPECT_EQ(first->findChild<QWidget*>("call-sticker-grid")->findChildren<QAbstractButton*>().size(), 32);
  QString chosen;
  std::unique_ptr<QWidget> later(CallStickerPicker::buildPanel({fire, thumbs}, [&](const QString& s) { chosen = s; }));
  later->resize(420, 600);
  later->show();
  EXPECT_EQ(later->findChild<QLabel*>("call-sticker-recent-heading")->text(), t.text(tx::callReactionRecentlyUsed));
  click(later->findChild<QWidget*>("call-sticker-recent-0"));
  EXPECT_EQ(chosen, fire);
  // Closed without a choice: nothing comes back.
  videoCall();
  openConsole();
  // Starts with a value so that a picker closed without a choice, which gives nullopt, differs
  // from one that has not answered yet.
  std::optional<QString> answer = QStringLiteral("x");
  // The context and the result pointer go in as parameters because a coroutine keeps those in its
  // own frame. Captures would live in the temporary lambda, which is gone once the coroutine
  // suspends.
  fireAndForget([](QWidget* context, std::optional<QString>* out) -> QCoro::Task<> {
    *out = co_await CallStickerPicker::show(context);
  }(console, &answer), "test");
  ASSERT_TRUE(driveUntil(clock, [&] { return shown("call-sticker-picker"); }));
  QTest::keyClick(find("call-sticker-picker"), Qt::Key_Escape);
  ASSERT_TRUE(driveUntil(clock, [&] { return !answer || answer != QStringLiteral("x"); }));
  EXPECT_FALSE(answer.has_value());
}

TEST_F(ReactionsTest, QuickReactionsFlyApartAndAreGoneAfterTheirTime) {
  CallReactionOverlay* overlay = layer();
  controller.play(thumbs);
  controller.play(fire);
  ASSERT_EQ(overlay->live().size(), 2u);
  EXPECT_NE(overlay->live()[0].anchor, overlay->live()[1].anchor);
  for (const auto& f : overlay->live()) {
    EXPECT_GE(f.anchor, 0.18);
    EXPECT_LT(f.anchor, 0.82);
  }
  EXPECT_EQ(window->childAt(QPoint(200, 400)), below) << "pointers pass through the flying reactions";
  click(below);
  EXPECT_EQ(taps, 1);
  // The two checks bracket the flight time: both reactions are still there at 2500 ms and gone by
  // 2650 ms.
  clock.advance(Millis(2500));
  settle(10);
  EXPECT_EQ(overlay->live().size(), 2u);
  clock.advance(Millis(150));
  settle(10);
  EXPECT_TRUE(overlay->live().empty());
}

TEST_F(ReactionsTest, APathRisesSwaysAndFades) {
  const QSizeF screen(400, 800);
  const auto start = CallReactionOverlay::poseAt(0, 0.5, screen);
  EXPECT_DOUBLE_EQ(start.fontSize, 67.2);
  // The path is measured from the bottom in parts of the height: 176 is 0.22 of 800, and the end
  // at 576 is 0.72 of it.
  EXPECT_DOUBLE_EQ(start.bottom, 176);
  const auto grown = CallReactionOverlay::poseAt(0.18, 0.5, screen);
  EXPECT_DOUBLE_EQ(grown.fontSize, 96);
  EXPECT_DOUBLE_EQ(grown.opacity, 1);
  const auto late = CallReactionOverlay::poseAt(0.85, 0.5, screen);
  EXPECT_NEAR(late.opacity, 0.5, 1e-9);
  const auto end = CallReactionOverlay::poseAt(1, 0.5, screen);
  EXPECT_DOUBLE_EQ(end.opacity, 0);
  EXPECT_DOUBLE_EQ(end.bottom, 576);
  // The anchor gives 0.5 * 400 = 200, the sway ends at its full 22 because sin(2.5 pi) is 1, and
  // half the 96 font size is taken off to centre the sticker: 174.
  EXPECT_NEAR(end.left, 200 + 22 * std::sin(2.5 * M_PI) - 48, 1e-9);
  // The golden ratio's fraction is scaled into the band from 0.18 to 0.82, here about 0.576, which
  // spreads successive reactions apart.
  EXPECT_NEAR(CallReactionOverlay::anchorFor(1), 0.6180339887 * 0.64 + 0.18, 1e-9);
}

TEST_F(ReactionsTest, AFloodFromThePeerKeepsTwentyAndForeignTextNeverFlies) {
  videoCall();
  openConsole();
  CallReactionOverlay* overlay = console->reactionOverlay();
  quint64 serial = 0;
  // The rising serial makes each send a new value, even when the sticker repeats.
  const auto peerSends = [&](const QString& sticker) { calls().reactions().last().setValue(CallReaction{sticker, ++serial}); };
  peerSends(QString(500, u'x'));
  peerSends(QStringLiteral("<img src=x>"));
  peerSends(QStringLiteral("hello"));
  EXPECT_TRUE(overlay->live().empty());
  // The index wraps at the picker's 32 stickers, so the last send, i = 49, is sticker 17. The
  // clock stands still during the loop, so no reaction ends by age and the cap alone limits the
  // list.
  for (int i = 0; i < 50; ++i) peerSends(CallStickers::all().at(i % 32));
  EXPECT_EQ(overlay->live().size(), size_t(CallReactionOverlay::maxInFlight));
  EXPECT_EQ(overlay->live().back().sticker, CallStickers::all().at(49 % 32)) << "the newest stay";
  clock.advance(Millis(2700));
  settle(10);
  EXPECT_TRUE(overlay->live().empty());
}

}  // namespace
