/*
 * Hosts the AI call widgets in a test window and works them as a user would, by clicks, keys and
 * scrolling. Data comes from the shared fake gateway: a test sets the answers, opens a widget,
 * lets the pending work settle, then finds the parts by object name and compares their text with
 * the app's translations. Snack bars are read from the fixture's overlay presenter. The order of
 * settling and looking matters, because the lists, sheets and transcripts are filled after the
 * widget is built.
 */
#include "ai_calls_fakes.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/ai_calls/presentation/controller/ai_calls_controller.h"
#include "features/ai_calls/presentation/screens/ai_calls_screen.h"
#include "features/ai_calls/presentation/widgets/ai_call_history_section.h"
#include "features/ai_calls/presentation/widgets/ai_call_place_sheet.h"
#include "features/ai_calls/presentation/widgets/ai_call_views.h"
#include "features/calls/services/call_push_bridge.h"
#include "core/i18n/locale_controller.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/call.h"
#include "support/device_screen_world.h"
#include "support/look_shots.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The gateway is made anew for each test, so answers and log don't carry over. Within one test
// they do, however many widgets are opened.
class AiCallsScreens : public DeviceScreenWorld {
protected:
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }
  std::shared_ptr<FakeAiCallsGateway> gateway = std::make_shared<FakeAiCallsGateway>();

  // Set the gateway's answers before calling this: the load runs while it settles. Opening again
  // makes a new screen, and find() then looks in that one.
  AiCallsScreen* open() {
    auto* screen = host(new AiCallsScreen(nullptr, gateway), QSize(1280, 720));
    settle();
    return screen;
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return hosted ? hosted->findChild<T*>(name) : nullptr;
  }
  // A missing parent or label gives an empty string, so the comparison fails with a readable
  // message and there is no crash on a null pointer.
  QString textOf(QWidget* in, const char* name) const {
    auto* label = in ? in->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QString();
  }
  static void click(QWidget* w) {
    // An ASSERT in a helper leaves only the helper. With a null widget the test is marked as
    // failed but goes on after the click that never happened.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  static AiCall ended(const QString& id, AiCallEndReason reason, qint64 credits = 0) {
    AiCall call = fakeCall(id, AiCallState::ended);
    call.endReason = reason;
    call.creditsCharged = credits;
    return call;
  }
  // The demo's kind of history: a live call, ended ones, a blocked one and one with points left unsaid.
  static QList<AiCall> mixed() {
    // The one live call of the four. The others have all ended, so a page with this data has one
    // card and three history rows.
    AiCall live = fakeCall("live1", AiCallState::aiSpeaking);
    live.calleeLabel = QStringLiteral("You");
    live.objective = AiCallObjective{QStringLiteral("Run through this afternoon's calendar"), {}, {}, {}};
    AiCall blocked = fakeCall("blocked1", AiCallState::ended, QStringLiteral("no_credits"));
    AiCall unsaid = ended("unsaid1", AiCallEndReason::calleeHungUp, 12);
    unsaid.undelivered = QStringList{"the new time", "the address"};
    return {live, ended("met1", AiCallEndReason::objectiveMet, 1234), blocked, unsaid};
  }
};

}  // namespace

TEST_F(AiCallsScreens, EmptyFailedAndHistoryOnlyPages) {
  open();
  EXPECT_NE(find("ai-calls-empty"), nullptr);
  EXPECT_NE(find("ai-calls-empty-settings"), nullptr);
  EXPECT_NE(find("ai-calls-place"), nullptr);
  EXPECT_EQ(find("ai-calls-live-header"), nullptr);

  // No value makes the next load fail, where the empty list before it was a success.
  gateway->calls.reset();
  open();
  EXPECT_EQ(find("ai-calls-empty"), nullptr) << "a failed load is not shown as an empty history";
  ASSERT_NE(find("ai-calls-failed"), nullptr);
  // Set before the retry is clicked, so the same screen loads again and gets this answer. Neither
  // call is live, so the live heading must stay away.
  gateway->calls = QList<AiCall>{ended("e1", AiCallEndReason::unknown), fakeCall("b1", AiCallState::ended, QStringLiteral("kill_switch"))};
  click(find("ai-calls-retry"));
  EXPECT_EQ(find("ai-calls-live-header"), nullptr);
  ASSERT_NE(find("ai-calls-history-header"), nullptr);
  QWidget* blocked = find("ai-calls-history-b1");
  // Two texts, one inside the other: the reason for the block is filled into the "not placed"
  // line.
  EXPECT_EQ(textOf(blocked, "ai-calls-history-subtitle"), t().text(tx::aiCallsNotPlaced, t().text(tx::aiCallsBlockedKillSwitch)));
  // The icon is checked through its glyph property: a call that was blocked has a cross, one that
  // took place a phone.
  EXPECT_EQ(blocked->findChild<QLabel*>("ai-calls-icon")->property("glyph").toString(), "close");
  EXPECT_EQ(find("ai-calls-history-e1")->findChild<QLabel*>("ai-calls-icon")->property("glyph").toString(), "phone");
}

TEST_F(AiCallsScreens, LiveCardsAndHistoryRowsShowTheirCall) {
  gateway->calls = mixed();
  open();
  ASSERT_NE(find("ai-calls-live-header"), nullptr);
  QWidget* live = find("ai-calls-live-live1");
  EXPECT_EQ(textOf(live, "ai-calls-live-reason"), "Run through this afternoon's calendar");
  EXPECT_NE(live->findChild<QLabel*>("ai-calls-live-chevron"), nullptr);
  EXPECT_EQ(textOf(find("ai-calls-history-met1"), "ai-calls-history-subtitle"),
            t().text(tx::aiCallsOutcomeAndCredits, t().text(tx::aiCallsEndObjectiveMet), 1234));
  // The comparison above would pass with any number format, since both sides come from the same
  // text. This one pins the separator: 1234 reads "1,234".
  EXPECT_TRUE(textOf(find("ai-calls-history-met1"), "ai-calls-history-subtitle").contains("1,234"));
  // One credit takes the singular form.
  EXPECT_EQ(t().text(tx::aiCallsOutcomeAndCredits, "Done", 1), "Done · 1 credit");
  EXPECT_EQ(textOf(find("ai-calls-history-unsaid1"), "ai-calls-history-undelivered"),
            t().text(tx::aiCallsDidntMention, "the new time, the address"));

  // No call on this device: a snack bar and no navigation.
  click(live);
  EXPECT_EQ(presenter.lastText(), t().text(tx::aiCallsNotOnThisDevice));
  // A live invite is a reason to show the console: it comes back out of the floating window.
  CallPushBridge::minimizedNotifier().setValue(true);
  // With an invite active there is a call to show, so the same click now brings the console back.
  CallPushBridge::activeInviteNotifier().setValue(CallNotificationPayload{"c1", "u-2", "Sam", false, clock.nowUtc()});
  // Counted before the click, because the earlier snack bar is still in the list.
  const size_t snacks = presenter.shown.size();
  click(live);
  EXPECT_FALSE(CallPushBridge::isMinimized());
  EXPECT_EQ(presenter.shown.size(), snacks);
  // The bridge's state is static and outlives this test, so the invite is cleared for the tests
  // that follow.
  CallPushBridge::clearActivePayload();
}

TEST_F(AiCallsScreens, ALongHistoryIsMadeAsItScrolls) {
  QList<AiCall> calls;
  for (int i = 0; i < 60; ++i) calls.append(ended(QStringLiteral("h%1").arg(i), AiCallEndReason::objectiveMet, i));
  gateway->calls = calls;
  open();
  ASSERT_NE(find("ai-calls-history-h0"), nullptr);
  EXPECT_EQ(find("ai-calls-history-h59"), nullptr) << "the rows past the first screens are made as the list scrolls";
  auto* scroll = find<QScrollArea>("ai-calls-scroll");
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  int scrolledTo = 0;
  // Each jump to the bottom makes more rows, which moves the bottom further down. The limit of 20
  // ends the test with a failure should the last row never come.
  for (int step = 0; step < 20 && !find("ai-calls-history-h59"); ++step) {
    // Kept for the check at the end: the range grows after the jump, and the position must not
    // move with it.
    scrolledTo = bar->maximum();
    bar->setValue(scrolledTo);
    settle();
  }
  ASSERT_NE(find("ai-calls-history-h59"), nullptr);
  // Every row in its place: the list reads top to bottom in the history's order.
  int lastY = -1;
  for (int i = 0; i < 60; ++i) {
    QWidget* row = find(QStringLiteral("ai-calls-history-h%1").arg(i));
    ASSERT_NE(row, nullptr) << i;
    // Strictly greater, so two rows in one place fail as well as two in the wrong order. Starting
    // from -1 lets the first row sit at 0.
    EXPECT_GT(row->y(), lastY) << i;
    lastY = row->y();
  }
  EXPECT_EQ(bar->value(), scrolledTo) << "the rows made below keep the place the list was scrolled to";
}

TEST_F(AiCallsScreens, ThePlaceSheetConfirmsThenPlaces) {
  gateway->confirmation.approvalId = QStringLiteral("ap-1");
  gateway->confirmation.message = QStringLiteral("<b>Your assistant</b> calls you about the calendar.");
  AiCallsScreen* screen = open();
  click(find("ai-calls-place"));
  auto* sheet = find<AiCallPlaceSheet>("ai-call-place-sheet");
  ASSERT_NE(sheet, nullptr);
  auto* reason = sheet->findChild<QPlainTextEdit*>("ai-call-place-reason");
  auto* tooShort = sheet->findChild<QLabel*>("ai-call-place-too-short");
  // Nine characters once the spaces and the line break are trimmed, one fewer than the ten that
  // pass below. Counted with its padding it would be long enough.
  reason->setPlainText(QStringLiteral("  123456789 \n"));
  click(sheet->findChild<QWidget*>("ai-call-place-continue"));
  EXPECT_TRUE(tooShort->isVisible());
  // Too short a reason is stopped in the sheet, before the gateway is asked.
  EXPECT_TRUE(gateway->asked.filter("confirm").isEmpty());
  reason->setPlainText(QStringLiteral("\n 1234567890  "));
  click(sheet->findChild<QWidget*>("ai-call-place-continue"));
  EXPECT_FALSE(tooShort->isVisible());
  // The reason reaches the gateway trimmed, and the callee is named in the app's language.
  EXPECT_EQ(gateway->asked.filter("confirm").last(), "confirm:" + t().text(tx::aiCallsComposeCalleeYou) + ":1234567890");
  ASSERT_TRUE(sheet->inConfirmStage());
  auto* message = sheet->findChild<QLabel*>("ai-call-place-message");
  // As rich text the <b> in the message would vanish into formatting, so the label has to be set
  // to plain text.
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  EXPECT_EQ(message->text(), gateway->confirmation.message) << "the server's text is shown as it stands";

  // Cancel goes back with the text kept.
  click(sheet->findChild<QWidget*>("ai-call-place-cancel"));
  EXPECT_FALSE(sheet->inConfirmStage());
  // The editor still has the text as typed, spaces and line break included; the trimming is done
  // on what is sent.
  EXPECT_EQ(reason->toPlainText(), "\n 1234567890  ");
  click(sheet->findChild<QWidget*>("ai-call-place-continue"));

  // A failed placement stays, says why and can be retried with the same approval.
  gateway->placeAnswer = []() -> AiCallResult { throw std::runtime_error("down"); };
  click(sheet->findChild<QWidget*>("ai-call-place-confirm-call"));
  EXPECT_TRUE(sheet->inConfirmStage());
  // If the sheet stayed busy after the failure, the second press of the call button could not
  // work.
  EXPECT_FALSE(sheet->busy());
  // The failure's code has no text of its own here, so the general "unknown" one is shown.
  EXPECT_EQ(sheet->findChild<QLabel*>("ai-call-place-error")->text(), t().text(tx::aiCallsNotPlaced, t().text(tx::aiCallsBlockedUnknown)));
  gateway->placeAnswer = [] {
    AiCallResult ok;
    ok.ok = true;
    ok.ringing = true;
    return ok;
  };
  click(sheet->findChild<QWidget*>("ai-call-place-confirm-call"));
  // Two placements came from the one confirmation stage, so the retry did not ask for a new
  // approval.
  EXPECT_EQ(gateway->asked.filter("place").size(), 2);
  // A longer wait than usual, so that the sheet has closed and is gone from the tree.
  settle(100);
  EXPECT_EQ(find("ai-call-place-sheet"), nullptr);
  EXPECT_EQ(presenter.lastText(), t().text(tx::aiCallsPlacedRinging));

  // Set up but not ringing, without a reason: the label of "unknown".
  gateway->placeAnswer = [] {
    AiCallResult ok;
    ok.ok = true;
    return ok;
  };
  click(find("ai-calls-place"));
  // The earlier sheet no longer exists, so the pointer has to be looked up again before it is
  // used.
  sheet = find<AiCallPlaceSheet>("ai-call-place-sheet");
  ASSERT_NE(sheet, nullptr);
  sheet->findChild<QPlainTextEdit*>("ai-call-place-reason")->setPlainText(QStringLiteral("ask me about dinner plans"));
  click(sheet->findChild<QWidget*>("ai-call-place-continue"));
  click(sheet->findChild<QWidget*>("ai-call-place-confirm-call"));
  settle(100);
  // The result is ok, so the sheet closes, but ringing was not set, and the snack bar says so.
  EXPECT_EQ(presenter.lastText(), t().text(tx::aiCallsPlacedNotRinging, t().text(tx::aiCallsBlockedUnknown)));

  // An error left by an earlier attempt shows as soon as the sheet opens again.
  gateway->confirmation = AiCallConfirmation::refused({}, AiCallTransport::server, QStringLiteral("reason_too_vague"));
  (void)taskResult(screen->controller()->confirm("you", AiCallObjective{"x", {}, {}, {}}));
  // The refusal was put into the screen's controller directly, without a sheet. The new sheet must
  // read the error already there and not just wait for a change.
  click(find("ai-calls-place"));
  sheet = find<AiCallPlaceSheet>("ai-call-place-sheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->findChild<QLabel*>("ai-call-place-error")->text(), t().text(tx::aiCallsNotPlaced, t().text(tx::aiCallsBlockedReasonTooVague)));
}

// Opens three detail sheets in turn on one gateway. The log is compared at the end, so each
// request made on the way counts.
TEST_F(AiCallsScreens, TheDetailSheetShowsItsRowsAndTranscript) {
  AiCall call = ended("c1", AiCallEndReason::voicemail);
  // A name that looks like markup must appear letter for letter, in the title and as the speaker
  // in the transcript.
  call.calleeLabel = QStringLiteral("<i>Dr</i> Lee");
  // Exactly one minute, which reads as 1 minute 0 seconds. The second sheet uses 59, which stays
  // in seconds.
  call.seconds = 60;
  call.inbound = true;
  call.startedAt = QDateTime(QDate(2026, 3, 6), QTime(14, 5));
  call.transcript = TranscriptAvailability::available;
  // The last value of each line takes its three forms, true, false and absent, and the checks
  // below show that only false marks a line as interrupted.
  gateway->transcriptAnswer = AiCallTranscript{TranscriptAvailability::available,
                                               {TranscriptRecordLine{"Hello, this is the assistant.", true, true},
                                                TranscriptRecordLine{"<b>Hi</b>", false, false},
                                                TranscriptRecordLine{"Bye", false, std::nullopt}},
                                               QDateTime(QDate(2026, 4, 5), QTime(9, 0))};
  auto* detail = host(new AiCallDetailSheet(call, gateway), QSize(600, 900));
  settle();
  EXPECT_EQ(detail->findChild<QLabel*>("ai-call-title-text")->text(), "<i>Dr</i> Lee");
  EXPECT_EQ(detail->findChild<QLabel*>("ai-call-title-text")->textFormat(), Qt::PlainText);
  EXPECT_EQ(textOf(detail, "ai-call-detail-when-value"), "Fri 6 Mar, 14:05");
  EXPECT_EQ(textOf(detail, "ai-call-detail-length-value"), t().text(tx::aiCallsDurationMinutesSeconds, 1, 0));
  EXPECT_EQ(textOf(detail, "ai-call-detail-direction-value"), t().text(tx::callUiIncoming));
  EXPECT_EQ(textOf(detail, "ai-call-detail-ended-value"), t().text(tx::aiCallsEndVoicemail));
  EXPECT_EQ(textOf(detail, "ai-call-transcript-kept-until"), t().text(tx::aiCallsTranscriptKeptUntil, "5 Apr 2026"));
  EXPECT_EQ(detail->findChildren<QLabel*>("ai-call-transcript-kept-until").size(), 1) << "the loading row is gone";
  auto* lines = detail->findChild<AiCallTranscriptLines*>("ai-call-transcript-lines");
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->lineCount(), 3);
  EXPECT_EQ(lines->speakerAt(0), t().text(tx::aiCallsTranscriptAssistant));
  // Lines that are not the assistant's are credited to the callee by the name of the call.
  EXPECT_EQ(lines->speakerAt(1), "<i>Dr</i> Lee");
  EXPECT_FALSE(lines->interruptedAt(0));
  EXPECT_TRUE(lines->interruptedAt(1));
  EXPECT_FALSE(lines->interruptedAt(2)) << "absent is not false";
  EXPECT_EQ(lines->textAt(1), "<b>Hi</b>");
  // Three lines at more than 30 pixels each; squeezed or overlapping lines would give less.
  EXPECT_GT(lines->height(), 3 * 30) << "every line has its room";
  EXPECT_EQ(gateway->asked, QStringList{"transcript:c1"}) << "loaded once";

  // Deleting: a failure keeps the transcript, a success says it is gone.
  HalvixOverlayPresenter::setInstance(nullptr);
  // Answers each dialog with true, so the question before a deletion is passed without a click. A
  // snack bar handed to it is its own to free, and the text is read before that.
  struct Yes final : HalvixOverlayPresenter {
    QCoro::Task<QVariant> present(QWidget*, Request) override { co_return QVariant(true); }
    void showSnackBar(QWidget*, QWidget* bar, Millis) override { shown.append(bar->findChild<QLabel*>("halvix-snackbar-message")->text()); delete bar; }
    QStringList shown;
  } yes;
  // The presenter is global and this one is a local of the test. It is swapped back further down,
  // and an ASSERT that returned early in between would skip that.
  HalvixOverlayPresenter::setInstance(&yes);
  gateway->deleteAnswer = false;
  click(detail->findChild<QWidget*>("ai-call-transcript-delete"));
  EXPECT_EQ(yes.shown, QStringList{t().text(tx::aiCallsTranscriptDeleteFailed)});
  // A failed deletion must leave the lines in sight, because the transcript still exists.
  EXPECT_NE(detail->findChild<AiCallTranscriptLines*>("ai-call-transcript-lines"), nullptr);
  gateway->deleteAnswer = true;
  click(detail->findChild<QWidget*>("ai-call-transcript-delete"));
  settle();
  EXPECT_EQ(textOf(detail, "ai-call-transcript-note"), t().text(tx::aiCallsTranscriptDeletedByYou));
  // Puts the fixture's presenter back before the local one goes out of scope.
  HalvixOverlayPresenter::setInstance(&presenter);

  // The other rows and notes, without a request.
  AiCall other = fakeCall("c2", AiCallState::ringing);
  other.seconds = 59;
  // This state already says there is no transcript, so the sheet shows its note without asking the
  // gateway.
  other.transcript = TranscriptAvailability::notAnswered;
  auto* second = host(new AiCallDetailSheet(other, gateway), QSize(600, 900));
  settle();
  EXPECT_EQ(textOf(second, "ai-call-detail-length-value"), t().text(tx::aiCallsDurationSeconds, 59));
  EXPECT_EQ(textOf(second, "ai-call-detail-direction-value"), t().text(tx::aiCallsDirectionOutgoing));
  EXPECT_EQ(second->findChild<QWidget*>("ai-call-detail-ended"), nullptr);
  // The call has no start time, so the row is left out and not shown empty. The row for how it
  // ended is missing in the same way, since the call is still ringing.
  EXPECT_EQ(second->findChild<QWidget*>("ai-call-detail-when"), nullptr);
  EXPECT_EQ(textOf(second, "ai-call-transcript-note"), t().text(tx::aiCallsTranscriptNotAnswered));
  // A length of 0 means there is nothing to show, so that row goes as well.
  other.seconds = 0;
  other.transcript = TranscriptAvailability::available;
  // The call says a transcript is available but loading it fails, and the note must follow the
  // failed load.
  gateway->transcriptAnswer = AiCallTranscript::failed();
  auto* third = host(new AiCallDetailSheet(other, gateway), QSize(600, 900));
  settle();
  EXPECT_EQ(third->findChild<QWidget*>("ai-call-detail-length"), nullptr);
  EXPECT_EQ(textOf(third, "ai-call-transcript-note"), t().text(tx::aiCallsTranscriptUnavailable));
  // "transcript:c2" appears once for two sheets of that call: the unanswered one did not ask. Both
  // deletions are there, the failed one and the one that worked.
  EXPECT_EQ(gateway->asked, (QStringList{"transcript:c1", "delete:c1", "delete:c1", "transcript:c2"}));
}

// The language is passed in as a code, so the results don't depend on the machine's own locale.
TEST_F(AiCallsScreens, DatesFollowTheAppLanguage) {
  const QDateTime when(QDate(2026, 3, 6), QTime(14, 5));
  EXPECT_EQ(AiCallFormat::date(when, "EEE d MMM, HH:mm", "en"), "Fri 6 Mar, 14:05");
  EXPECT_EQ(AiCallFormat::date(when, "d MMM yyyy", "en"), "6 Mar 2026");
  // The bullet is not part of the date pattern and has to come through unchanged.
  EXPECT_EQ(AiCallFormat::date(when, "MMM d • HH:mm", "en"), "Mar 6 • 14:05");
  const QString arabic = AiCallFormat::date(when, "d MMM yyyy", "ar");
  EXPECT_NE(arabic, "6 Mar 2026");
  // Arabic has two names for March, one with the first letter and one starting with the second,
  // and which is used depends on the locale data. Either will do.
  EXPECT_TRUE(arabic.contains(QChar(0x0645)) || arabic.contains(QChar(0x0622))) << arabic.toStdString();  // the month in Arabic
  // Its numbers in Western digits, as the durations and counts beside it.
  EXPECT_TRUE(arabic.contains(QStringLiteral("2026"))) << arabic.toStdString();
}

TEST_F(AiCallsScreens, TheHistorySectionInBothLayouts) {
  AiCall running = fakeCall("r1", AiCallState::calleeSpeaking);
  AiCall blocked = fakeCall("b1", AiCallState::ended, QStringLiteral("no_credits"));
  gateway->calls = QList<AiCall>{running, blocked};
  // Handed to the section, which then decides when it shows.
  auto* emptyText = new QLabel(QStringLiteral("No call history yet."));
  emptyText->setObjectName("calls-empty");
  auto* section = host(new AiCallHistorySection(20, emptyText, nullptr, gateway), QSize(800, 600));
  settle();
  // The number given to the section is how many calls it asks for.
  EXPECT_EQ(gateway->asked, QStringList{"history:20"});
  EXPECT_FALSE(emptyText->isVisible()) << "AI calls hide the no-history text";
  EXPECT_EQ(textOf(section->findChild<QWidget*>("ai-call-r1"), "ai-call-tile-subtitle"), t().text(tx::aiCallsInProgress));
  QWidget* blockedTile = section->findChild<QWidget*>("ai-call-b1");
  EXPECT_EQ(textOf(blockedTile, "ai-call-tile-subtitle"), t().text(tx::aiCallsNotPlaced, t().text(tx::aiCallsBlockedNoCredits)));
  EXPECT_EQ(blockedTile->findChild<QLabel*>("ai-call-tile-transport"), nullptr);

  gateway->calls = QList<AiCall>();
  auto* tab = host(new QWidget, QSize(800, 600));
  // Here the section sits in the layout of a parent widget, so that its own choice to hide can be
  // seen while the parent is shown.
  auto* column = new QVBoxLayout(tab);
  section = new AiCallHistorySection(20, nullptr, nullptr, gateway);
  column->addWidget(section);
  settle();
  EXPECT_FALSE(section->isVisible()) << "no AI calls and nothing given: no space taken";

  // A failed load must take up space even with no empty text given, because the retry button is on
  // it.
  gateway->calls.reset();
  section = host(new AiCallHistorySection(20, nullptr, nullptr, gateway), QSize(800, 600));
  settle();
  ASSERT_TRUE(section->isVisible());
  EXPECT_EQ(textOf(section, "ai-call-history-failed-text"), t().text(tx::aiCallsLoadFailed));
  gateway->calls = QList<AiCall>{running};
  // The new answer is set first, so the retry fills the same section with the call.
  click(section->findChild<QWidget*>("ai-call-history-retry"));
  EXPECT_NE(section->findChild<QWidget*>("ai-call-r1"), nullptr);
}

// A row of the history is a button a keyboard opens: it reads as one, says
// whom the call was with and how it went, and Enter opens its details.
TEST_F(AiCallsScreens, AHistoryRowIsAButtonThatEnterOpens) {
  AiCall running = fakeCall("r1", AiCallState::calleeSpeaking);
  gateway->calls = QList<AiCall>{running};
  auto* section = host(new AiCallHistorySection(20, nullptr, nullptr, gateway), QSize(800, 600));
  settle();
  QWidget* tile = section->findChild<QWidget*>("ai-call-r1");
  ASSERT_NE(tile, nullptr);
  // The interface a screen reader would get, so role, state and name are checked as they are read
  // out.
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(tile);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->role(), QAccessible::Button);
  EXPECT_TRUE(reader->state().focusable);
  const QString name = reader->text(QAccessible::Name);
  // The name starts with the person, so that is heard first, and the state of the call follows
  // somewhere after.
  EXPECT_TRUE(name.startsWith(running.calleeLabel)) << name.toStdString();
  EXPECT_TRUE(name.contains(t().text(tx::aiCallsInProgress))) << name.toStdString();

  tile->setFocus(Qt::TabFocusReason);
  // A row that can't take the focus could not be opened from the keyboard, so there is no point in
  // going on to the key.
  ASSERT_TRUE(tile->hasFocus());
  QTest::keyClick(tile, Qt::Key_Return);
  // The sheet may take several turns of the event loop to appear. It is looked up from the window,
  // since it does not have to be inside the section.
  EXPECT_TRUE(waitFor([&] {
    auto* sheet = section->window()->findChild<QWidget*>("ai-call-detail-scroll");
    return sheet && sheet->isVisible();
  })) << "Enter opens the call's details";
}

TEST_F(AiCallsScreens, TheLiveTranscriptKeepsTheNewestAtTheBottom) {
  // With no lines yet the view shows that it is listening, and not an empty box.
  auto* listening = host(new AiCallTranscriptView({}, 220), QSize(400, 300));
  EXPECT_NE(listening->findChild<QWidget*>("ai-call-live-listening"), nullptr);
  QList<TranscriptLine> lines;
  for (int i = 0; i < 30; ++i) lines.append(TranscriptLine{i % 2 ? TranscriptSpeaker::ai : TranscriptSpeaker::callee, QString("line <%1>").arg(i)});
  auto* view = host(new AiCallTranscriptView(lines, 220), QSize(400, 600));
  settle();
  auto* scroll = view->findChild<QScrollArea*>("ai-call-live-lines");
  ASSERT_NE(scroll, nullptr);
  // The second argument of the view is the most height the lines may take, although the window
  // here has 600.
  EXPECT_LE(scroll->height(), 220);
  const QStringList shown = view->shownTexts();
  ASSERT_EQ(shown.size(), 30);
  EXPECT_TRUE(shown.last().endsWith("line <29>")) << "as it came, never read as markup";
  EXPECT_TRUE(shown.first().startsWith(t().text(tx::aiCallsTranscriptCaller)));
  // The newest line is the one in sight.
  QScrollBar* bar = scroll->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  // Without this the check above could pass for the wrong reason: with nothing to scroll, value
  // and maximum are both 0.
  EXPECT_GT(bar->maximum(), 0);
}

// Takes pictures of four views with fixed data. The dates, texts and amounts are written out here
// so that the pictures stay the same from run to run.
TEST_F(AiCallsScreens, Shots) {
  gateway->calls = mixed();
  // Needed by the last picture, whose sheet reaches its confirm stage only with an ok
  // confirmation.
  gateway->confirmation.approvalId = QStringLiteral("ap-1");
  gateway->confirmation.message = QStringLiteral("Your assistant will call you now to run through this afternoon's calendar. About 3 minutes, up to 12 credits.");
  AiCall detail = ended("met1", AiCallEndReason::objectiveMet, 4);
  detail.calleeLabel = QStringLiteral("You");
  detail.seconds = 95;
  detail.startedAt = QDateTime(QDate(2026, 3, 6), QTime(14, 5));
  detail.objective = AiCallObjective{QStringLiteral("Run through this afternoon's calendar"), {}, {}, {}};
  detail.delivered = QStringList{"The 3 pm dentist appointment"};
  detail.transcript = TranscriptAvailability::available;
  gateway->transcriptAnswer = AiCallTranscript{TranscriptAvailability::available,
                                               {TranscriptRecordLine{"Hi, it's your assistant with this afternoon's plan.", true, true},
                                                TranscriptRecordLine{"Go ahead.", false, true}},
                                               QDateTime(QDate(2026, 4, 5), QTime(9, 0))};
  LookShots looks(clock);
  // A function and not a widget is passed, so the screen is built when the picture is taken. The
  // parts are the object names of what belongs in it.
  looks.take("ai_calls", "screen", [this] { return new AiCallsScreen(nullptr, gateway); }, QSize(1280, 720),
             {.parts = {"app-bar-title", "ai-calls-settings", "ai-calls-page", "ai-calls-place"}, .ownTexts = {"You"}});
  // The call is captured by value, so the function has its own copy.
  looks.take("ai_calls", "detail", [this, detail] { return new AiCallDetailSheet(detail, gateway); }, QSize(520, 760),
             {.parts = {"ai-call-title", "ai-call-detail-when", "ai-call-detail-length", "ai-call-transcript-met1", "ai-call-transcript-delete"}, .ownTexts = {"You"}});
  looks.take("ai_calls", "history_section", [this] { return new AiCallHistorySection(20, nullptr, nullptr, gateway); }, QSize(720, 360),
             {.parts = {"ai-call-history-title", "ai-call-live1", "ai-call-met1", "ai-call-unsaid1"}, .ownTexts = {"You"}});
  looks.take("ai_calls", "place_confirm", [this] {
    auto* controller = new AiCallsController(gateway);
    auto* sheet = new AiCallPlaceSheet(controller, {});
    // The sheet needs the controller when it is built, so the parent can be set only afterwards.
    // From then on the controller is freed along with the sheet.
    controller->setParent(sheet);
    // 26 characters, enough to get past the length check, so the click goes through to the confirm
    // stage.
    sheet->findChild<QPlainTextEdit*>("ai-call-place-reason")->setPlainText("to run through my calendar");
    QTest::mouseClick(sheet->findChild<QWidget*>("ai-call-place-continue"), Qt::LeftButton);
    return sheet;
  }, QSize(520, 420),
             {.parts = {"ai-call-place-title", "ai-call-place-note", "ai-call-place-message", "ai-call-place-cancel", "ai-call-place-confirm-call"}});
}
