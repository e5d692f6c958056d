// The invitation sheet: what it sends for the choices made, the refusals
// that stop it, the result drawn from the backend's answer (never from the
// form), the expiry pickers, and copying without the secrets reaching a
// report.

#include "sharing_pages_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/message_format.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/qr_code_image.h"
#include "core/widgets/pages/elided_label.h"
#include "features/sharing/presentation/sheets/create_invite_sheet.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/comm.h"
#include "support/look_shots.h"
#include "support/painted_runs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Clicks through the invitation sheet's form and compares the POST bodies recorded at
// "/invitations", the snack texts and the result view with what was chosen and answered. Most
// tests follow one path: open() builds the sheet over three fixed devices, tick() chooses,
// create() taps and waits, then lastBody() or created() is read. Answers are shaped through
// fake.setCreatedOverrides(), which has to be called before the create it should affect. The
// scrolling test leaves the shared sheet member empty and works on a sheet shown inside its own
// host window.
class InviteSheetTest : public SharingPagesWorld {
protected:
  // A fatal failure inside launch() returns from launch() alone, so the wrapper is what ends SetUp
  // here too.
  void SetUp() override {
    SharingPagesWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(launch());
  }
  // The sheet goes first, while the world it was built in still stands. The prompts are reset
  // because the expiry test installs lambdas holding references to its local variables, which are
  // gone once that test's body returns.
  void TearDown() override {
    sheet.reset();
    CreateInvitePrompts::reset();
    SharingPagesWorld::TearDown();
  }
  // Calling this again swaps sheets: the new one is constructed before the assignment deletes the
  // old one, so any pointer found under the old sheet is dead afterwards. doneCount is not cleared
  // by reopening.
  void open() {
    sheet = std::make_unique<CreateInviteSheet>(
        QList<AccessDeviceRef>{{"d1", "Front door", "control", {}}, {"d2", "Garage", "control", {}},
                               {"g1", "Guest lamp", "view", {}}},
        [this] { ++doneCount; });
    sheet->resize(480, 900);
    sheet->show();
    settle();
  }
  void tick(const QString& id) { click(QStringLiteral("invite-device-") + id, sheet.get()); }
  // Creates and waits for the answer (or the refusal).
  void create() {
    click("invite-create", sheet.get());
    // Waits for the attempt to end, not for it to succeed: a refusal also turns creating() off.
    // Callers check created() themselves, and wrap the call in ASSERT_NO_FATAL_FAILURE because a
    // failed assertion here leaves just this helper.
    ASSERT_TRUE(waitFor([&] { return !sheet->creating(); }));
    settle();
  }
  // With nothing posted this is an empty object, so value() checks fail as they should but a check
  // that a key is absent would pass. Pair such a check with one on a field that must be there.
  QJsonObject lastBody() const {
    const QList<RecordedRequest> sent = posts("/invitations");
    return sent.isEmpty() ? QJsonObject{} : sent.last().json();
  }
  // The comparison is on text, so the form has to match exactly: UTC, three digits of milliseconds
  // and a closing Z, as in 2026-03-04T07:09:00.000Z.
  static QString utc(const QDateTime& at) { return at.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z"; }

  std::unique_ptr<CreateInviteSheet> sheet;
  int doneCount = 0;
};

TEST_F(InviteSheetTest, ATickAndCreateSendsViewByLinkExpiringAWeekAfterTheSheetOpened) {
  // Read before the sheet exists, since this instant is the base of the expected expiry. With the
  // ten minutes added below, an expiry worked out at sending would come to 7 days and 10 minutes
  // after it and fail.
  const QDateTime opened = clock.nowUtc();
  open();
  clock.advance(Millis(10 * 60 * 1000));  // the expiry was fixed on opening, not on sending
  tick("d1");
  ASSERT_NO_FATAL_FAILURE(create());
  const QJsonObject body = lastBody();
  EXPECT_EQ(body.value("kind").toString(), "device");
  EXPECT_EQ(body.value("resourceRefs").toArray(), QJsonArray{"d1"});
  EXPECT_EQ(body.value("deviceIds").toArray(), QJsonArray{"d1"});
  EXPECT_EQ(body.value("proposedAccessLevel").toString(), "view");
  EXPECT_EQ(body.value("channel").toString(), "link");
  EXPECT_EQ(body.value("expiresAtUtc").toString(), utc(opened.addDays(7)));
  ASSERT_TRUE(sheet->created());
  EXPECT_NE(find("invite-result", sheet.get()), nullptr);
  // The result replaces the form instead of joining it, so the form's widgets can no longer be
  // found once an answer has come.
  EXPECT_EQ(find("invite-form", sheet.get()), nullptr);
  EXPECT_EQ(find("invite-qr", sheet.get()), nullptr) << "no QR for a link invitation";
  EXPECT_EQ(find("invite-copy-code", sheet.get()), nullptr);
  // Tehran is UTC+3:30: the week's end as the user reads it.
  EXPECT_EQ(text("invite-result-expiry", sheet.get()),
            "Expires " + CreateInviteSheet::expiryText(opened.addDays(7).toLocalTime()));
  click("invite-done", sheet.get());
  EXPECT_EQ(doneCount, 1);
}

TEST_F(InviteSheetTest, TicksKeepTheirOrderARetickMovesToTheEndAndAClearedExpiryIsLeftOut) {
  open();
  tick("d1");
  tick("d2");
  tick("d1");  // off
  tick("d1");  // on again, now last
  // The selection is a list in tick order, not a set: d1, d2 loses d1 and becomes d2, then d1 is
  // appended again, giving d2, d1. The request must carry that same order.
  EXPECT_EQ(sheet->selection(), (QStringList{"d2", "d1"}));
  click("invite-expiry-clear", sheet.get());
  EXPECT_FALSE(sheet->expiry());
  EXPECT_EQ(find("invite-expiry-clear", sheet.get()), nullptr);
  ASSERT_NO_FATAL_FAILURE(create());
  const QJsonObject body = lastBody();
  EXPECT_EQ(body.value("resourceRefs").toArray(), (QJsonArray{"d2", "d1"}));
  EXPECT_EQ(body.value("deviceIds").toArray(), body.value("resourceRefs").toArray());
  // The key must be missing altogether; a null value under it would still count as contained. The
  // array checks above rule out an empty body passing here.
  EXPECT_FALSE(body.contains("expiresAtUtc"));
}

TEST_F(InviteSheetTest, NothingTickedIsRefusedUnsentAndAnotherPersonsDeviceByTheBackend) {
  open();
  auto* button = find<HalvixButton>("invite-create", sheet.get());
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->isDisabled()) << "the check happens on the tap";
  // Clicked directly instead of through create(), because this refusal is made on the spot: the
  // message is read straight after the tap, with no answer to wait for.
  click("invite-create", sheet.get());
  EXPECT_EQ(snacks.lastText(), "Select at least one device to invite for.");
  EXPECT_TRUE(posts("/invitations").isEmpty());

  // The client does not decide whose devices these are: the backend refuses.
  tick("g1");
  ASSERT_NO_FATAL_FAILURE(create());
  // The count covers the whole test, so one post means the g1 attempt was sent and the empty one
  // before it was not.
  EXPECT_EQ(posts("/invitations").size(), 1);
  EXPECT_EQ(snacks.lastText(), "You can only invite people to your own devices");
  EXPECT_FALSE(sheet->created());
  EXPECT_NE(find("invite-form", sheet.get()), nullptr);
  EXPECT_EQ(sheet->selection(), QStringList{"g1"}) << "the choices stay for another try";
}

TEST_F(InviteSheetTest, ARefusalShowsByTheCreateButtonWhereTheUserScrolledTo) {
  // A short window: the sheet scrolls, and the user has scrolled to its button.
  QWidget host;
  host.resize(480, 520);
  host.show();
  QList<AccessDeviceRef> devices{{"g1", "Guest lamp", "view", {}}};
  // Ten more rows make the form taller than the 520 pixel host; without the overflow there would
  // be nothing to scroll and the test would prove nothing, which the check on the bar's maximum
  // guards.
  for (int i = 1; i <= 10; ++i) devices.append({QStringLiteral("x%1").arg(i), QStringLiteral("Lamp %1").arg(i), "control", {}});
  // The task is started without waiting for its end, as the test has to work on the sheet while it
  // is open.
  fireAndForget(showCreateInviteSheet(&host, devices), "test");
  settle();
  auto* shown = find<CreateInviteSheet>("invite-sheet", &host);
  auto* scroll = find<QScrollArea>("halvix-bottom-sheet-scroll", &host);
  ASSERT_TRUE(shown && scroll);
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the form is taller than the sheet";
  click("invite-device-g1", &host);
  bar->setValue(bar->maximum());
  settle();
  const int scrolled = bar->value();
  // Maps the widget into viewport coordinates and asks for its whole rectangle to lie inside, so a
  // half-hidden button counts as out of view. A widget that does not exist gives false, not a
  // crash.
  const auto inView = [&](const QString& name) {
    QWidget* w = find(name, &host);
    if (!w) return false;
    const QRect at(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
    return scroll->viewport()->rect().contains(at);
  };
  ASSERT_TRUE(inView("invite-create"));

  click("invite-create", &host);
  ASSERT_TRUE(waitFor([&] { return !shown->creating(); }));
  settle();
  EXPECT_EQ(posts("/invitations").size(), 1);
  EXPECT_EQ(text("invite-create-failure", &host), "You can only invite people to your own devices");
  EXPECT_TRUE(inView("invite-create-failure")) << "the refusal is where the user is looking";
  EXPECT_TRUE(inView("invite-create"));
  // A lower bound with 40 pixels of slack: the failure line may shift the layout a little, while a
  // jump to the top would bring the value near 0.
  EXPECT_GE(bar->value(), scrolled - 40) << "the sheet did not jump to its top";

  // No device at all is refused the same way, by the button.
  scroll->ensureWidgetVisible(find("invite-device-g1", &host));
  settle();
  click("invite-device-g1", &host);
  EXPECT_TRUE(shown->selection().isEmpty()) << "a second tap unticks";
  EXPECT_FALSE(find<HalvixCheckbox>("invite-device-g1", &host)->value());
  bar->setValue(bar->maximum());
  settle();
  click("invite-create", &host);
  EXPECT_EQ(text("invite-create-failure", &host), "Select at least one device to invite for.");
  EXPECT_TRUE(inView("invite-create-failure"));
  // Still the one post from the first attempt, so the empty selection was refused without a
  // request.
  EXPECT_EQ(posts("/invitations").size(), 1);
}

TEST_F(InviteSheetTest, TheResultShowsTheBackendsAnswerNotTheForm) {
  // The overrides alter the backend's answer while the form stays at its defaults, so any
  // difference on screen has to come from the answer. A false tokenLink means the link is not
  // compared with the token, not that it must differ.
  struct Case {
    const char* name;
    QJsonObject overrides;
    bool qr;
    const char* level;
    bool code, expiry, tokenLink;
  };
  const QJsonValue none = QJsonValue::Null;
  const Case cases[] = {
      {"control by QR without a link", {{"proposedAccessLevel", "control"}, {"channel", "qr"}, {"link", none}}, true,
       "full control", false, true, true},
      {"a channel in capitals", {{"channel", "QR"}}, false, "view only", false, true, false},
      {"no link, code or expiry", {{"link", none}, {"code", none}, {"expiresAt", none}}, false, "view only", false, false,
       true},
      {"a code", {{"code", "482913"}}, false, "view only", true, true, false},
      // Any stored level other than "view" reads as "control".
      {"a level of admin", {{"proposedAccessLevel", "admin"}}, false, "full control", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the overrides of the previous round: the third case nulls the expiry, yet the
    // fourth expects one again. The channel case shows the match is exact, as "QR" in capitals
    // draws no tile.
    fake.setCreatedOverrides(c.overrides);
    open();
    tick("d1");
    ASSERT_NO_FATAL_FAILURE(create());
    ASSERT_TRUE(sheet->created());
    const Invitation& got = *sheet->created();
    const QString link = got.deepLink();
    EXPECT_EQ(text("invite-ready-text", sheet.get()),
              QStringLiteral("Invitation ready — anyone with this can get %1 access.").arg(c.level));
    auto* qr = find<InviteQrTile>("invite-qr", sheet.get());
    EXPECT_EQ(qr != nullptr, c.qr);
    if (qr) {
      // Renders the expected picture from the same deepLink() at 200, so a tile encoding anything
      // else, such as the bare token, would differ.
      EXPECT_EQ(qr->image(), QrCodeImage::render(link, 200));
    }
    if (c.tokenLink) {
      EXPECT_EQ(link, "halvix://invite/" + fake.lastCreatedToken());
    }
    EXPECT_EQ(find("invite-copy-code", sheet.get()) != nullptr, c.code);
    EXPECT_EQ(find("invite-result-expiry", sheet.get()) != nullptr, c.expiry);
    auto* shown = find<ElidedLabel>("invite-copy-link-value", sheet.get());
    ASSERT_TRUE(shown);
    // Compares the label's full text, because what it paints may be shortened to the width
    // available.
    EXPECT_EQ(shown->fullText(), link);
  }
}

TEST_F(InviteSheetTest, TheExpiryIsPickedAsDayThenTimeWithTheLastMinuteWhenTheTimeIsCancelled) {
  open();
  const QDateTime now = clock.nowUtc().toLocalTime();
  QList<HalvixPickers::DayPick> asked;
  // Both answers are captured by reference below, so assigning day or time later changes what the
  // next pick returns. The time starts empty, which stands for a cancelled time picker and yields
  // 23:59 on the chosen day.
  std::optional<QDate> day = now.date().addDays(3);
  std::optional<QTime> time;
  CreateInvitePrompts::current().pickDay = [&](QWidget*, HalvixPickers::DayPick pick) -> QCoro::Task<std::optional<QDate>> {
    asked.append(pick);
    co_return day;
  };
  CreateInvitePrompts::current().pickTime = [&](QWidget*, HalvixPickers::TimePick) -> QCoro::Task<std::optional<QTime>> {
    co_return time;
  };
  taskResult(sheet->pickExpiry());
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].first, now.date());
  EXPECT_EQ(asked[0].initial, now.addDays(7).date());
  // Counts 3650 spans of 86400 seconds and then takes the local date. Near midnight, a change of
  // clock offset could make addDays(3650) land on another date.
  EXPECT_EQ(asked[0].last, now.addSecs(3650LL * 86400).date());
  ASSERT_TRUE(sheet->expiry());
  EXPECT_EQ(*sheet->expiry(), QDateTime(now.date().addDays(3), QTime(23, 59), Qt::LocalTime));

  time = QTime(8, 5);
  day = now.date();  // earlier today is the backend's to judge
  taskResult(sheet->pickExpiry());
  settle();
  EXPECT_EQ(*sheet->expiry(), QDateTime(now.date(), QTime(8, 5), Qt::LocalTime));
  ASSERT_TRUE(find<HalvixButton>("invite-expiry", sheet.get()));
  EXPECT_EQ(find<HalvixButton>("invite-expiry", sheet.get())->accessibleName(),
            "Expires " + CreateInviteSheet::expiryText(*sheet->expiry()));

  day.reset();  // a cancelled day keeps the expiry
  taskResult(sheet->pickExpiry());
  EXPECT_EQ(*sheet->expiry(), QDateTime(now.date(), QTime(8, 5), Qt::LocalTime));
  // Months, days, hours and minutes are padded to two digits, so 4 March at 7:09 reads 2026-03-04
  // 07:09.
  EXPECT_EQ(CreateInviteSheet::expiryText(QDateTime(QDate(2026, 3, 4), QTime(7, 9), Qt::LocalTime)), "2026-03-04 07:09");
}

TEST_F(InviteSheetTest, CopyingReachesTheClipboardAndTheLinkAndCodeNeverAReport) {
  open();
  tick("d2");
  auto* channel = find<HalvixSegmented>("invite-channel", sheet.get());
  ASSERT_TRUE(channel);
  // The segments are regions of one widget rather than widgets of their own, so the tap is aimed
  // at the centre of the second region, index 1.
  QTest::mouseClick(channel, Qt::LeftButton, {}, channel->segmentRect(1).center().toPoint());
  EXPECT_EQ(sheet->channel(), "code");
  // Distinct, known values make the search through the reports below meaningful; an accidental
  // match with other report text is unlikely.
  fake.setCreatedOverrides({{"link", "https://halvix.test/i/secret-link-77"}, {"code", "730155"}});
  ASSERT_NO_FATAL_FAILURE(create());
  click("invite-copy-link", sheet.get());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://halvix.test/i/secret-link-77");
  EXPECT_EQ(snacks.lastText(), "Link copied to clipboard.");
  click("invite-copy-code", sheet.get());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "730155");
  EXPECT_EQ(snacks.lastText(), "Code copied to clipboard.");

  // Records an event after the copying, so there is a report to search. Without it the checks for
  // absent secrets could pass on an empty list, which the check that reports is not empty also
  // rules out.
  AppErrors::message(QStringLiteral("probe"), QStringLiteral("sharing.test"));
  settle();
  QByteArray reports;
  for (const auto& e : crashes->events) reports += QJsonDocument(e.toJson()).toJson();
  EXPECT_FALSE(reports.isEmpty());
  EXPECT_FALSE(reports.contains("secret-link-77"));
  EXPECT_FALSE(reports.contains("730155"));
  EXPECT_FALSE(reports.contains(fake.lastCreatedToken().toUtf8()));
}

TEST_F(InviteSheetTest, Shots) {
  LookShots looks(clock);
  const QList<AccessDeviceRef> devices{{"d1", "Front door", "control", {}}, {"d2", "Garage", "control", {}}};
  looks.take("sharing_pages", "invite_form", [&] {
    auto* s = new CreateInviteSheet(devices, {});
    s->setTicked("d1", true);
    return s;
  }, QSize(480, 620), {.parts = {"invite-title", "invite-device-d1", "invite-level", "invite-channel", "invite-expiry",
                                 "invite-create"}});
  looks.take("sharing_pages", "invite_form_refused", [&] {
    auto* s = new CreateInviteSheet({{"g1", "Guest lamp", "view", {}}, {"d1", "Front door", "control", {}}}, {});
    s->resize(480, 620);
    s->show();
    // The picture needs the failure line, so the sheet is shown, ticked with a device the backend
    // refuses, and its create task is run to the end before the widget is handed over.
    click("invite-device-g1", s);
    (void)taskResult(s->create());
    return s;
  }, QSize(480, 620), {.parts = {"invite-title", "invite-device-g1", "invite-create", "invite-create-failure"}});
  fake.setCreatedOverrides({{"channel", "qr"}, {"code", "482913"}});
  open();
  tick("d1");
  ASSERT_NO_FATAL_FAILURE(create());
  // Copied by value, because the next line destroys the sheet that holds it. The pictures are then
  // drawn from this one answer through showAnswer(), without a new request from the sheet.
  const Invitation answered = *sheet->created();
  sheet.reset();
  // The expiry is written year-month-day, hours and minutes in every language.
  const QString expiryLine = PaintedRuns::withoutDirectionMarks(lookupAppLocalizations(AppLocale("ar"))->text(
      tx::commShareAdminExpiresAt, MessageFormat::localDigits("ar", CreateInviteSheet::expiryText(answered.expiresAt->toLocalTime()))));
  // The expiry line is passed as an own text in its Arabic form, with localized digits and
  // direction marks stripped, so it has to be built exactly as the sheet words it.
  looks.take("sharing_pages", "invite_result_qr", [&] {
    auto* s = new CreateInviteSheet(devices, {});
    s->showAnswer(answered);
    return s;
  }, QSize(480, 760), {.parts = {"invite-ready-text", "invite-qr", "invite-copy-code-value", "invite-copy-code",
                                 "invite-copy-link", "invite-result-expiry", "invite-done"},
                       .ownTexts = {expiryLine}});
}

}  // namespace
