// The company page's calls tab against the company runtime's fake: the
// editor's rows and confirmation, what is sent and in which order, drafts
// and launches live and with sample data, a launch that fails after its
// request was made, results, what a viewer sees, and sample records on a
// live page never reaching the backend.

#include "company_world.h"
#include "support/look_shots.h"
#include "support/recording_presenter.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_phone_field.h"
#include "core/i18n/app_locale.h"
#include "core/phone/phone_number.h"
#include "core/shared/navigation/keyboard_dismisser.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "features/company/presentation/screens/company_screen.h"
#include "features/company/presentation/widgets/call_dialpad.h"
#include "features/company/presentation/widgets/company_call_labels.h"
#include "features/company/presentation/widgets/company_dial_now_section.h"
#include "features/company/presentation/widgets/company_voip_tab.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Builds each dialog, notes what it says and whether Launch may be pressed,
// and answers as told.
class AnsweringPresenter : public HalvixOverlayPresenter {
public:
  // Read when a dialog is presented, so it has to be set before the button that opens one is
  // pressed.
  bool answer = true;
  QStringList bodies;
  // Runs in step with bodies: entry i tells whether Launch could be pressed in the dialog whose
  // text is bodies[i].
  QList<bool> launchEnabled;
  // Pressing the chosen button runs the callback given to build, which stores the choice in result
  // before co_return hands it on. The panel belongs to this coroutine and goes when it ends. A
  // dialog without the body label still adds an empty text, so bodies and launchEnabled keep the
  // same length.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    QVariant result;
    std::unique_ptr<QWidget> panel(request.build([&result](const QVariant& v) { result = v; }));
    auto* body = panel->findChild<QLabel*>("company-voip-confirm-body");
    bodies << (body ? body->text() : QString());
    auto* confirm = panel->findChild<HalvixButton*>("halvix-dialog-confirm");
    launchEnabled << (confirm && !confirm->isDisabled());
    (answer ? confirm : panel->findChild<HalvixButton*>("halvix-dialog-cancel"))->activate();
    co_return result;
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

// Two presenters work as one: snacks is the installed instance and records the messages, while the
// dialogs go on to the presenter named in its panels. A test therefore sets dialogs.answer and
// reads dialogs.bodies, but waits on snacks.
class VoipTabTest : public CompanyWorld {
protected:
  void SetUp() override {
    CompanyWorld::SetUp();
    snacks.panels = &dialogs;
    HalvixOverlayPresenter::setInstance(&snacks);
  }
  // Taken down from the outside in: the messenger was made on the window, and the window's tab was
  // made on the controller, so each goes before what it refers to. The presenter is uninstalled
  // while snacks still exists.
  void TearDown() override {
    MessageService::setMessenger(nullptr);
    window.reset();
    controller.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    CompanyWorld::TearDown();
  }

  // Replaces the controller, which ends the old one. A tab still built on the old one has to be
  // gone first; a test that loads again resets the window before.
  CompanyController& load() {
    controller = std::make_unique<CompanyController>();
    EXPECT_TRUE(finish(controller->load()));
    return *controller;
  }
  // Uses the controller a test has already loaded and loads one only if there is none, so the fake
  // must be set up before the first of the two calls. The messenger is cleared before the new
  // window takes the old one's place, and set again once the new window is shown.
  CompanyVoipTab& open() {
    if (!controller) load();
    MessageService::setMessenger(nullptr);
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    tab = new CompanyVoipTab(controller.get());
    column->addWidget(tab);
    window->resize(900, 1600);
    window->show();
    MessageService::setMessenger(new InWindowMessenger(window.get()));
    return *tab;
  }
  template <typename T>
  T* child(const QString& name, QWidget* in = nullptr) const {
    // Looks through the whole tree below the tab, or below the given widget, and gives null when
    // nothing has that name and type.
    return (in ? in : static_cast<QWidget*>(tab))->findChild<T*>(name);
  }
  // Rows are named by their index, counted from 0.
  QWidget* row(int i) const { return child<QWidget>(QStringLiteral("company-voip-target-%1").arg(i)); }
  void setField(const char* name, const QString& text) { child<HalvixTextField>(name)->setText(text); }
  void fill(const QString& title, const QString& message) {
    setField("company-voip-title", title);
    setField("company-voip-message", message);
  }
  // The fields have the same names in each row, so they are looked for inside the row and not in
  // the whole tab.
  HalvixPhoneField* phoneOf(int i) const { return child<HalvixPhoneField>("company-voip-target-number", row(i)); }
  // Types as a user would, into the national part. The prefix comes from the field's country: with
  // the US chosen, "5005550006" becomes "+15005550006".
  void typeNumber(int i, const QString& digits) { QTest::keyClicks(phoneOf(i)->nationalInput(), digits); }
  void setRowText(int i, const char* name, const QString& text) { child<HalvixTextField>(name, row(i))->setText(text); }
  // Presses a button and waits until the tab has its answer.
  void press(const QString& button) {
    // Waits for one more message than before and for the tab to be idle. A press that brings no
    // message, such as a launch whose dialog is cancelled, would run into the limit here; such
    // tests activate the button themselves.
    const size_t before = snacks.shown.size();
    auto* pressed = child<HalvixButton>(button);
    ASSERT_TRUE(pressed) << button.toStdString();
    pressed->activate();
    ASSERT_TRUE(driveUntil(clock, [&] { return snacks.shown.size() > before && !tab->isBusy(); }))
        << button.toStdString();
  }
  // Matches both the create and the launch, since a launch's path goes on from the create's. A
  // launch from the editor therefore counts as two.
  QList<RecordedRequest> outboundPosts() const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : fake->runtimeRequests())
      if (r.method == "POST" && r.path.contains("/calls/outbound")) out << r;
    return out;
  }
  // A missing label reads as an empty text, so a check for some wording fails with a message and
  // does not crash.
  QString labelOf(const QString& name, QWidget* in = nullptr) const {
    auto* label = child<QLabel>(name, in);
    return label ? label->text() : QString();
  }

  AnsweringPresenter dialogs;
  RecordingPresenter snacks;
  std::unique_ptr<CompanyController> controller;
  std::unique_ptr<QWidget> window;
  // Not owned here: in open() the window's layout makes the window its parent, and it goes with
  // that window.
  CompanyVoipTab* tab = nullptr;
};

// The number alone decides whether a row is a target: {"", "Ana", "renews"} gives none. What is
// kept is trimmed, and a name or context of blanks becomes nullopt, not an empty string.
TEST(CompanyCallTexts, RowsTargetsAndLabels) {
  struct Row {
    CompanyVoipTab::RowTexts texts;
    std::optional<CompanyCallTarget> target;
  } rows[] = {
      {{"", "Ana", "renews"}, std::nullopt},
      {{"   ", "", ""}, std::nullopt},
      {{" +447700900123 ", " Ana ", "  "}, CompanyCallTarget{"+447700900123", QString("Ana"), std::nullopt}},
      {{"+44123", "", " VIP "}, CompanyCallTarget{"+44123", std::nullopt, QString("VIP")}},
  };
  for (const Row& r : rows) EXPECT_EQ(CompanyVoipTab::targetOf(r.texts), r.target) << r.texts.number.toStdString();

  const auto t = lookupAppLocalizations(AppLocale::fromTag(QStringLiteral("en")));
  // The same line is filled in step by step to show which text wins: the number, then the SIP
  // address, then the sentence for having neither. An empty number counts as none, so the address
  // still shows.
  Landline line;
  line.kind = CallDelivery::softphone;
  EXPECT_EQ(LandlineText::localizedSubtitle(line, *t), "No number — softphone");
  line.sipUri = "sip:desk@example.com";
  EXPECT_EQ(LandlineText::localizedSubtitle(line, *t), "sip:desk@example.com");
  line.number = "";
  EXPECT_EQ(LandlineText::localizedSubtitle(line, *t), "sip:desk@example.com");
  line.number = "+44 20 7946 0000";
  EXPECT_EQ(LandlineText::localizedSubtitle(line, *t), "+44 20 7946 0000");
  EXPECT_EQ(CallDeliveryText::label(CallDelivery::sip, *t), "SIP trunk");
  EXPECT_EQ(OutboundStatusText::label(OutboundStatus::launched, *t), "Launched");
  EXPECT_EQ(CallModeText::blurb(CallMode::conversational, *t),
            "Open a two-way voice conversation driven by the AI voice loop.");
}

// "Valid" in the label means that a number was entered, not that it is a possible one. The label,
// targets() and the request that is sent have to agree on this.
TEST_F(VoipTabTest, OnlyRowsWithANumberCountAndAnInvalidOneIsStillSent) {
  fake->addCompany("c1", "Acme", "u1");
  open();
  EXPECT_EQ(labelOf("company-voip-valid-count"), "0 valid");
  EXPECT_TRUE(child<QWidget>("company-voip-target-remove", row(0))->isHidden());
  // The last row cannot be removed: its button is hidden, and a direct call leaves the count at 1.
  tab->removeRow(0);
  EXPECT_EQ(tab->rowCount(), 1);

  child<HalvixButton>("company-voip-add-number")->activate();
  child<HalvixButton>("company-voip-add-number")->activate();
  ASSERT_EQ(tab->rowCount(), 3);
  // With more than one row, the first gets its remove button as well.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(child<QWidget>("company-voip-target-remove", row(i))->isHidden());
  // The three rows are a name without a number, a number that is too short, and a full one with a
  // context. The first is skipped, which leaves 2 of 3.
  setRowText(0, "company-voip-target-name", "Only a name");
  typeNumber(1, "123");
  typeNumber(2, "7700900123");
  setRowText(2, "company-voip-target-context", "renews in July");
  EXPECT_FALSE(phoneOf(1)->logic()->isValid());
  EXPECT_EQ(labelOf("company-voip-valid-count"), "2 valid");
  const QList<CompanyCallTarget> targets = tab->targets();
  ASSERT_EQ(targets.size(), 2);

  fill("Reminder", "Hello");
  press("company-voip-save-draft");
  ASSERT_EQ(outboundPosts().size(), 1);
  const QJsonArray sent = outboundPosts().first().json().value("targets").toArray();
  ASSERT_EQ(sent.size(), 2);
  // Compares whole objects, so an empty name or context must be left out and not sent as an empty
  // string. The context travels under the key "data".
  EXPECT_EQ(sent.at(0).toObject(), (QJsonObject{{"number", targets.at(0).number}}));
  EXPECT_EQ(sent.at(1).toObject(), (QJsonObject{{"number", targets.at(1).number}, {"data", "renews in July"}}));
  EXPECT_EQ(snacks.texts(), QStringList{"Draft saved."});
}

// Launch opens the dialog even when there is no number; the dialog then gives the reason and its
// Launch button is disabled. The wording follows the count ("1 person", "2 people") and the mode.
TEST_F(VoipTabTest, TheConfirmationCountsPeopleInTheModeAndRefusesWithoutATarget) {
  fake->addCompany("c1", "Acme", "u1");
  open();
  // Each dialog is cancelled, so three presses in a row send nothing.
  dialogs.answer = false;
  fill("Reminder", "Hello");
  child<HalvixButton>("company-voip-launch")->activate();
  typeNumber(0, "7700900123");
  child<HalvixButton>("company-voip-launch")->activate();
  tab->addRow();
  typeNumber(1, "7700900124");
  tab->setMode(CallMode::conversational);
  child<HalvixButton>("company-voip-launch")->activate();
  ASSERT_TRUE(driveUntil(clock, [&] { return dialogs.bodies.size() == 3; }));
  EXPECT_EQ(dialogs.bodies, (QStringList{"Add at least one number before launching.",
                                         "This will ring 1 person via the Halvix app (announcement).",
                                         "This will ring 2 people via the Halvix app (conversational)."}));
  EXPECT_EQ(dialogs.launchEnabled, (QList<bool>{false, true, true}));
  (void)driveUntil(clock, [] { return false; }, 100);
  // Looked at after another 100 ms of the clock, so that a request sent late would also be seen.
  EXPECT_TRUE(outboundPosts().isEmpty());
  EXPECT_TRUE(snacks.shown.empty());
}

// The first thing missing is the one reported: the first case lacks title, message and target, yet
// hears about the title alone.
TEST_F(VoipTabTest, TheThreeSentencesComeInOrderBeforeAnythingIsSent) {
  fake->addCompany("c1", "Acme", "u1");
  CompanyController& c = load();
  // A target whose number is blank counts as no target, even with a name.
  const QList<CompanyCallTarget> blank{CompanyCallTarget{"  ", QString("Ana"), std::nullopt}};
  struct Case {
    QString title, message;
    QList<CompanyCallTarget> targets;
    QString sentence;
  } cases[] = {
      {"   ", "", {}, "Give the call a title."},
      {"Reminder", "  ", {}, "Write the message to say."},
      {"Reminder", "Hello", blank, "Add at least one number to call."},
  };
  for (const Case& k : cases) {
    std::optional<QString> answer;
    // The coroutine refers to locals of this loop, so finish has to drive it to its end within the
    // same statement.
    ASSERT_TRUE(finish([&]() -> QCoro::Task<> {
      answer = co_await c.createOutbound(k.title, "", k.message, CallMode::announcement, k.targets, std::nullopt, true);
    }()));
    EXPECT_EQ(answer, k.sentence);
  }
  EXPECT_TRUE(outboundPosts().isEmpty());
}

// Launch checks the form first: a missing title or message is said at once,
// and nobody is asked "Launch this call?" about a call that cannot go.
TEST_F(VoipTabTest, LaunchSaysWhatTheFormLacksBeforeAskingToLaunch) {
  fake->addCompany("c1", "Acme", "u1");
  open();
  typeNumber(0, "7700900123");
  struct Form {
    QString title, message, said;
  } forms[] = {{"  ", "Hello", "Give the call a title."}, {"Reminder", " ", "Write the message to say."}};
  for (const Form& form : forms) {
    fill(form.title, form.message);
    // The complaint comes as a message, so press can wait for it here. The complete form further
    // down leads to a cancelled dialog with no message, and its button is activated directly.
    press("company-voip-launch");
    EXPECT_EQ(snacks.lastText(), form.said);
  }
  EXPECT_TRUE(dialogs.bodies.isEmpty()) << "asked to launch an incomplete call";
  fill("Reminder", "Hello");
  dialogs.answer = false;
  child<HalvixButton>("company-voip-launch")->activate();
  ASSERT_TRUE(driveUntil(clock, [&] { return dialogs.bodies.size() == 1; })) << "a complete form is confirmed";
  EXPECT_TRUE(outboundPosts().isEmpty());
}

// One draft is saved without a line and one with it. The first body must lack the key altogether,
// not carry an empty value.
TEST_F(VoipTabTest, TheBodyKeepsItsKeyOrderAndNamesALineOnlyWhenThereIsOne) {
  fake->addCompany("c1", "Acme", "u1");
  fake->company("c1")->landlines = QJsonArray{};
  open();
  EXPECT_TRUE(child<QWidget>("company-voip-no-lines"));
  EXPECT_FALSE(tab->selectedLine());
  fill(" Reminder ", "Hello");
  setField("company-voip-intent", " Maintenance ");
  typeNumber(0, "7700900123");
  press("company-voip-save-draft");

  fake->company("c1")->landlines =
      QJsonArray{QJsonObject{{"id", "c1-line"}, {"label", "Desk"}, {"number", "+44 20 7946 0101"}}};
  // The old tab goes before load() replaces the controller it was built on; open() then builds a
  // new tab on the controller just loaded.
  window.reset();
  load();
  open();
  ASSERT_TRUE(child<QWidget>("company-voip-from-line"));
  // Nothing was chosen here: the company's line is preselected.
  EXPECT_EQ(tab->selectedLine(), QString("c1-line"));
  fill("Reminder", "Hello");
  typeNumber(0, "7700900123");
  press("company-voip-save-draft");

  const QList<RecordedRequest> posts = outboundPosts();
  ASSERT_EQ(posts.size(), 2);
  // Finds the order in the raw bytes, because a parsed QJsonObject sorts its keys. Each key found
  // is noted with its position, as in "title@1", then sorted by that position and stripped of it.
  // The first match counts, so the texts typed in this test must not contain a quoted key followed
  // by a colon.
  auto keysOf = [](const QByteArray& body) {
    QStringList keys;
    for (const char* k : {"title", "intent", "message", "mode", "fromConnectorId", "targets"}) {
      const qsizetype at = body.indexOf(QByteArray("\"") + k + "\":");
      if (at >= 0) keys << QString::fromLatin1(k) + "@" + QString::number(at);
    }
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
      // Compared as numbers: as text, "100" would come before "20".
      return a.section('@', 1).toInt() < b.section('@', 1).toInt();
    });
    for (QString& k : keys) k = k.section('@', 0, 0);
    return keys;
  };
  EXPECT_EQ(keysOf(posts.at(0).body), (QStringList{"title", "intent", "message", "mode", "targets"}));
  EXPECT_EQ(keysOf(posts.at(1).body), (QStringList{"title", "intent", "message", "mode", "fromConnectorId", "targets"}));
  // Title and intent were typed with blanks around them and are sent trimmed.
  EXPECT_EQ(posts.at(0).json().value("title"), "Reminder");
  EXPECT_EQ(posts.at(0).json().value("intent"), "Maintenance");
  EXPECT_EQ(posts.at(1).json().value("fromConnectorId"), "c1-line");
}

// After a launch the texts, the rows and the mode go back to their start, while the chosen line
// stays for the next call.
TEST_F(VoipTabTest, ALaunchEmptiesTheEditorKeepsTheLineAndListsTheResultsFirst) {
  fake->addCompany("c1", "Acme", "u1");
  fake->company("c1")->landlines.append(QJsonObject{{"id", "c1-soft"}, {"label", "Soft"}, {"kind", "softphone"}});
  // The fake reports this number as failed and the other as answered, so one launch shows both
  // kinds of result.
  fake->unreachableNumbers = {"+15005550006"};
  open();
  tab->selectLine(QString("c1-soft"));
  fill("Reminder", "Hello");
  tab->setMode(CallMode::conversational);
  typeNumber(0, "7700900123");
  tab->addRow();
  // The country is set before the digits are typed, so they are read as a US number.
  phoneOf(1)->logic()->chooseCountry(*HalvixPhone::byIso(QString("US")));
  typeNumber(1, "5005550006");
  // value(1) gives a blank target if there is no second one, so a lost row fails the comparison
  // without an out-of-range access.
  ASSERT_EQ(tab->targets().value(1).number, "+15005550006");
  press("company-voip-launch");
  EXPECT_EQ(snacks.texts(), QStringList{"Call launched."});
  EXPECT_EQ(child<HalvixTextField>("company-voip-title")->text(), "");
  EXPECT_EQ(child<HalvixTextField>("company-voip-message")->text(), "");
  // One blank row is left, not none: rowCount is 1 while targets() is empty.
  EXPECT_EQ(tab->rowCount(), 1);
  EXPECT_TRUE(tab->targets().isEmpty());
  EXPECT_EQ(tab->mode(), CallMode::announcement);
  EXPECT_EQ(tab->selectedLine(), QString("c1-soft"));

  const OutboundRequest first = controller->outbound().first();
  EXPECT_EQ(first.status, OutboundStatus::completed);
  EXPECT_EQ(first.fromConnectorId, QString("c1-soft"));
  ASSERT_EQ(first.results.size(), 2);
  (void)driveUntil(clock, [] { return false; }, 50);
  auto* card = child<QWidget>("company-outbound-" + first.id);
  ASSERT_TRUE(card);
  // Two are the call just launched and c1-call, which the fake's company has from the start.
  EXPECT_EQ(labelOf("company-voip-recent"), "RECENT CALLS · 2");
  EXPECT_EQ(labelOf("company-outbound-subtitle", card), "Conversational · 2 targets");
  // A number nobody answered: its state as written, in the danger colour.
  QList<QWidget*> results = card->findChildren<QWidget*>("company-outbound-result");
  ASSERT_EQ(results.size(), 2);
  // Results follow the order of the rows, so index 1 is the US number.
  auto* failedState = results.at(1)->findChild<QLabel*>("company-outbound-result-state");
  EXPECT_EQ(failedState->text(), "FAILED");
  EXPECT_EQ(failedState->property("tone").value<QColor>(), hv(card).alert);
  EXPECT_EQ(results.at(1)->findChild<QLabel*>("company-outbound-result-icon")->property("glyph"), "error");
  EXPECT_EQ(results.at(0)->findChild<QLabel*>("company-outbound-result-state")->text(), "answered");
  // A completed call cannot be launched again from its card.
  EXPECT_FALSE(child<QWidget>("company-outbound-launch-" + first.id));
}

// The sample company calls nobody: neither a launch from the editor nor
// one from a draft's card may read as a call that was made.
TEST_F(VoipTabTest, TheSampleCompanyPlacesNoCallAndKeepsItsRequestsAsDrafts) {
  open();  // no company service: the sample company
  ASSERT_EQ(controller->source(), CompanyDataSource::preview);
  EXPECT_EQ(tab->selectedLine(), QString("ln-1"));
  const QString notPlaced =
      "A sample company places no calls: this call stays a draft until a company server is linked.";
  fill("Reminder", "Hello");
  typeNumber(0, "7700900123");
  press("company-voip-launch");
  EXPECT_EQ(snacks.texts().last(), notPlaced);
  OutboundRequest first = controller->outbound().first();
  // The id is made on this side, with no backend to give one, and its prefix tells it from a live
  // request.
  EXPECT_TRUE(first.id.startsWith("preview-"));
  EXPECT_EQ(first.title, QString("Reminder"));
  EXPECT_EQ(first.status, OutboundStatus::draft);
  EXPECT_TRUE(first.results.isEmpty());
  EXPECT_TRUE(first.createdAt && first.createdAt->endsWith("Z"));
  // The editor is emptied although no call was placed, since the request now lives on as a draft.
  EXPECT_TRUE(tab->targets().isEmpty());

  // Moves the clock on, so the second request is not made at the same instant as the first.
  clock.advance(Millis(5));
  fill("Later", "Hello again");
  typeNumber(0, "7700900124");
  press("company-voip-save-draft");
  EXPECT_EQ(snacks.texts().last(), QString("Draft saved."));
  // The newest request comes first in the list, so this is "Later" and no longer "Reminder".
  first = controller->outbound().first();
  EXPECT_EQ(first.status, OutboundStatus::draft);
  (void)driveUntil(clock, [] { return false; }, 50);
  auto* card = child<QWidget>("company-outbound-" + first.id);
  ASSERT_TRUE(card);
  EXPECT_EQ(child<QWidget>("company-outbound-status", card)->property("status"), "draft");
  // The draft's card takes another way than the editor and must end in the same sentence, with the
  // status still draft and no results.
  press("company-outbound-launch-" + first.id);
  EXPECT_EQ(snacks.texts().last(), notPlaced);
  EXPECT_EQ(controller->outbound().first().status, OutboundStatus::draft);
  EXPECT_TRUE(controller->outbound().first().results.isEmpty());
  EXPECT_TRUE(outboundPosts().isEmpty());
}

// A launch from the editor is two requests, a create and then the launch of the new id. When the
// second fails, the request already exists on the backend, so it is listed as a draft; launching
// it from the card must not create another.
TEST_F(VoipTabTest, ALaunchRefusedAfterTheCreateListsTheDraftWhoseCardLaunchesThatSameRequest) {
  fake->addCompany("c1", "Acme", "u1");
  // Affects the launch and not the create before it.
  fake->failNextLaunch(500);
  open();
  fill("Reminder", "Hello");
  typeNumber(0, "7700900123");
  press("company-voip-launch");
  EXPECT_EQ(snacks.texts(), QStringList{"Could not save the change."});
  // The editor keeps what was typed.
  EXPECT_EQ(child<HalvixTextField>("company-voip-title")->text(), "Reminder");
  const OutboundRequest draft = controller->outbound().first();
  EXPECT_EQ(draft.status, OutboundStatus::draft);
  EXPECT_EQ(draft.title, "Reminder");
  // The create and the refused launch.
  ASSERT_EQ(outboundPosts().size(), 2);

  press("company-outbound-launch-" + draft.id);
  EXPECT_EQ(snacks.texts().last(), "Call launched.");
  const QList<RecordedRequest> posts = outboundPosts();
  ASSERT_EQ(posts.size(), 3);
  EXPECT_EQ(posts.at(2).path, "/api/agent/api/calls/outbound/" + draft.id + "/launch");
  // Two are c1-call and this request. A second create would have made it three.
  EXPECT_EQ(controller->outbound().size(), 2);
  EXPECT_EQ(controller->outbound().first().id, draft.id);
  EXPECT_EQ(controller->outbound().first().status, OutboundStatus::completed);
}

TEST_F(VoipTabTest, AViewerSeesTheNoticeAndTheCardsOnlyAndTheBackendRefusesAnyway) {
  fake->addCompany("c1", "Acme", "boss");
  fake->addMember("c1", "u1", {"viewer"});
  open();
  EXPECT_FALSE(tab->canManage());
  EXPECT_TRUE(child<QWidget>("company-voip-banner"));
  EXPECT_FALSE(child<QWidget>("company-voip-editor"));
  EXPECT_FALSE(child<QWidget>("company-dial"));
  // The viewer sees the draft's card, but without a way to launch it.
  ASSERT_TRUE(child<QWidget>("company-outbound-c1-call"));
  EXPECT_FALSE(child<QWidget>("company-outbound-launch-c1-call"));
  std::optional<QString> answer;
  // Goes past the tab to the controller: the refusal must hold even where no button was hidden.
  ASSERT_TRUE(finish([&]() -> QCoro::Task<> { answer = co_await controller->launchOutbound("c1-call"); }()));
  EXPECT_EQ(answer, QString("You do not have permission to do that."));
  EXPECT_EQ(controller->outbound().first().status, OutboundStatus::draft);
  // An id that is not listed gets its own sentence, not the one about permission, even for a
  // viewer.
  ASSERT_TRUE(finish([&]() -> QCoro::Task<> { answer = co_await controller->launchOutbound("gone"); }()));
  EXPECT_EQ(answer, QString("That call no longer exists."));
}

TEST_F(VoipTabTest, SampleLinesAndRequestsOnALivePageNeverReachTheBackend) {
  fake->addCompany("c1", "Acme", "u1");
  // Both lists fail before the page opens, so lines and requests come from the sample while the
  // company itself is live.
  backend.on("GET", "/api/agent/api/calls/landlines", FakeReply::json(QJsonObject{{"message", "down"}}, 500));
  backend.on("GET", "/api/agent/api/calls/outbound", FakeReply::json(QJsonObject{{"message", "down"}}, 500));
  open();
  ASSERT_EQ(controller->source(), CompanyDataSource::live);
  ASSERT_EQ(controller->landlines().first().id, "ln-1");
  // The sample line is in the controller's list, yet the tab does not offer it: its id means
  // nothing to the live backend.
  EXPECT_FALSE(tab->selectedLine());
  EXPECT_TRUE(child<QWidget>("company-voip-no-lines"));
  const QList<CompanyCallTarget> one{CompanyCallTarget{"+447700900123", std::nullopt, std::nullopt}};
  std::optional<QString> named, launched;
  ASSERT_TRUE(finish([&]() -> QCoro::Task<> {
    // Even when named directly, a sample line is refused before a request goes out, and so is the
    // launch of the sample request ob-2.
    named = co_await controller->createOutbound("T", "", "M", CallMode::announcement, one, QString("ln-1"), false);
    launched = co_await controller->launchOutbound("ob-2");
  }()));
  EXPECT_EQ(named, QString("Could not save the change."));
  EXPECT_EQ(launched, QString("Could not save the change."));
  EXPECT_TRUE(outboundPosts().isEmpty());

  fill("Reminder", "Hello");
  typeNumber(0, "7700900123");
  press("company-voip-save-draft");
  ASSERT_EQ(outboundPosts().size(), 1);
  // Creating as such still works on this page; the draft merely goes out without a line.
  EXPECT_FALSE(outboundPosts().first().json().contains("fromConnectorId"));
}

// The launch is started, the list is read again without that request, and then the answer arrives.
// It must neither bring the request back nor change the one that is left.
TEST_F(VoipTabTest, ALaunchAnsweredAfterAReloadTouchesOnlyARequestStillListed) {
  fake->addCompany("c1", "Acme", "u1");
  fake->company("c1")->outbound.append(QJsonObject{{"id", "c1-other"}, {"title", "Other"}, {"status", "draft"}});
  // This test reloads through c.load() and not through the fixture's load(), which would replace
  // the controller while its launch is still waiting.
  CompanyController& c = load();
  // The launch's answer waits until the list was read again.
  auto release = std::make_shared<bool>(false);
  const QJsonObject answered{{"id", "c1-call"}, {"title", "Welcome call"}, {"status", "launched"}};
  // The reply looks at the flag every 10 ms of waiting, so the test decides when the answer comes
  // by setting it.
  backend.on("POST", "/api/agent/api/calls/outbound/c1-call/launch", [release, answered](const RecordedRequest&) {
    return FakeReply::deferred([release, answered]() -> QCoro::Task<FakeReply> {
      while (!*release) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
      co_return FakeReply::json(QJsonObject{{"success", true}, {"data", answered}});
    });
  });
  std::optional<QString> answer;
  bool done = false;
  // Kept in a named local because the coroutine uses the lambda's captures after it is suspended;
  // a temporary would be gone by then.
  auto launch = [&]() -> QCoro::Task<> {
    answer = co_await c.launchOutbound("c1-call");
    done = true;
  };
  auto running = launch();
  // The launch must be on its way before the list changes, otherwise the controller would not be
  // waiting for an answer during the reload.
  ASSERT_TRUE(driveUntil(clock, [&] { return !backend.requestsTo("/api/agent/api/calls/outbound/c1-call/launch").isEmpty(); }));
  // Gone from the backend's list meanwhile: the answer is dropped.
  fake->company("c1")->outbound = QJsonArray{QJsonObject{{"id", "c1-other"}, {"title", "Other"}, {"status", "draft"}}};
  ASSERT_TRUE(finish(c.load()));
  *release = true;
  ASSERT_TRUE(driveUntil(clock, [&] { return done; }));
  // No error either: the backend did accept the launch, there is just no entry left to update.
  EXPECT_EQ(answer, std::nullopt);
  ASSERT_EQ(c.outbound().size(), 1);
  EXPECT_EQ(c.outbound().first().id, "c1-other");
  EXPECT_EQ(c.outbound().first().status, OutboundStatus::draft);
}

TEST_F(VoipTabTest, TheCompanyPageShowsThisTabAsItsCallsTab) {
  fake->addCompany("c1", "Acme", "u1");
  // The tab is installed before the screen is built. The screen has a controller of its own, so
  // the fixture's controller and tab stay unused here.
  CompanyVoipTab::install();
  auto screen = std::make_unique<CompanyScreen>();
  screen->resize(1000, 800);
  screen->show();
  ASSERT_TRUE(driveUntil(clock, [&] { return !screen->controller()->loading(); }));
  // Tabs count from 0, so this is the fourth.
  screen->selectTab(3);
  (void)driveUntil(clock, [] { return false; }, 60);
  auto* shown = screen->findChild<CompanyVoipTab*>();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->canManage());
  EXPECT_FALSE(screen->findChild<QWidget*>("company-tab-later"));
}

// The page sits inside a KeyboardDismisser, so both sides are checked: a click on the dialler's
// number must give it the focus, while a press beside a field must still take the focus from that
// field.
TEST_F(VoipTabTest, TypingAfterAClickOnThePagesDiallerReachesItsNumber) {
  fake->addCompany("c1", "Acme", "u1");
  CompanyVoipTab::install();
  auto* screen = new CompanyScreen();
  KeyboardDismisser window(screen);
  window.resize(1000, 800);
  window.show();
  // QApplication::focusWidget() gives nothing as long as no window of the application is active.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(driveUntil(clock, [&] { return !screen->controller()->loading(); }));
  screen->selectTab(3);
  (void)driveUntil(clock, [] { return false; }, 60);
  auto* number = screen->findChild<QWidget*>("call-dialpad-number");
  ASSERT_TRUE(number);
  auto* area = screen->findChild<CompanyDialNowSection*>();
  ASSERT_TRUE(area);
  QTest::mouseClick(number, Qt::LeftButton);
  (void)driveUntil(clock, [] { return false; }, 30);
  // The keys go to whichever widget has the focus, not straight to the dialler; typing into the
  // dialler itself would pass even if the click had not moved the focus.
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus);
  QTest::keyClicks(focus, "peer-b");
  EXPECT_EQ(area->dialpad()->number(), "peer-b");
  // A press on the page around a field still takes its focus away.
  auto* field = screen->findChild<QLineEdit*>();
  ASSERT_TRUE(field);
  field->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(field->hasFocus());
  auto* banner = screen->findChild<QWidget*>("company-voip-banner");
  ASSERT_TRUE(banner);
  auto* list = screen->findChild<QScrollArea*>("company-voip-list");
  ASSERT_TRUE(list);
  // Scrolled to the top so that the banner is in view when it is clicked.
  list->verticalScrollBar()->setValue(0);
  (void)driveUntil(clock, [] { return false; }, 30);
  // Clicks 4 pixels in from the right edge at half height: in a banner 700 wide that is x = 696.
  QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(banner->width() - 4, banner->height() / 2));
  EXPECT_FALSE(field->hasFocus());
}

// Keeps the dialog it is handed for a picture and answers at once.
class VoipDialogKeeper : public HalvixOverlayPresenter {
public:
  // Outlives present(), so the dialog can still be drawn after the tab has had its answer. A
  // further dialog would replace and delete it.
  std::unique_ptr<QWidget> panel;
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    panel.reset(request.build([](const QVariant&) {}));
    // An empty answer, so Launch is not chosen and no call follows from taking the picture.
    co_return QVariant();
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

TEST_F(VoipTabTest, Shots) {
  fake->addCompany("c1", "Demo Works", "u1");
  fake->company("c1")->landlines.append(
      QJsonObject{{"id", "c1-soft"}, {"label", "Support softphone"}, {"sipUri", "sip:support@demo.example"}, {"kind", "softphone"}});
  // Put first in the list, with one result of each look: answered, delivered without a
  // disposition, and failed.
  fake->company("c1")->outbound.prepend(QJsonObject{
      {"id", "c1-done"}, {"title", "Service window reminder"}, {"status", "completed"}, {"mode", "announcement"},
      {"message", "Hi, this is Demo Works. Your hub will briefly update tonight at 2am, for about ten minutes."},
      {"targets", QJsonArray{QJsonObject{{"number", "+447700900100"}}, QJsonObject{{"number", "+447700900101"}},
                             QJsonObject{{"number", "+447700900999"}}}},
      {"results", QJsonArray{QJsonObject{{"number", "+447700900100"}, {"state", "delivered"}, {"disposition", "answered"}},
                             QJsonObject{{"number", "+447700900101"}, {"state", "delivered"}},
                             QJsonObject{{"number", "+447700900999"}, {"state", "FAILED"}}}}});
  VoipDialogKeeper keeping;
  HalvixOverlayPresenter::setInstance(&keeping);
  LookShots shots(clock);
  // Builds the tab without the window that open() puts around it. It is stored in the fixture's
  // tab because fill, setField and the row helpers search there.
  auto editorWithTwoRows = [&]() -> CompanyVoipTab* {
    controller = std::make_unique<CompanyController>();
    (void)finish(controller->load());
    tab = new CompanyVoipTab(controller.get());
    tab->resize(760, 1500);
    tab->show();
    fill("Service window reminder", "Hi, this is Demo Works. Your hub will briefly update tonight at 2am.");
    setField("company-voip-intent", "Tonight's maintenance");
    // The second row has to exist before its number and context are typed.
    tab->addRow();
    typeNumber(0, "7700900100");
    setRowText(0, "company-voip-target-name", "Amelia");
    typeNumber(1, "7700900101");
    setRowText(1, "company-voip-target-context", "renews in July");
    return tab;
  };
  shots.take("company", "voip_editor", [&] { return editorWithTwoRows(); }, QSize(760, 1500),
             {.parts = {"company-voip-banner", "company-voip-title", "company-voip-from-line", "company-voip-targets", "company-voip-launch"}});
  shots.take("company", "voip_confirm", [&] {
    // The picture is of the dialog, so the tab is needed just until the dialog exists and is
    // deleted when this function returns.
    std::unique_ptr<CompanyVoipTab> owner(editorWithTwoRows());
    owner->findChild<HalvixButton*>("company-voip-launch")->activate();
    (void)driveUntil(clock, [&] { return keeping.panel != nullptr; });
    // Gives up ownership, so the presenter does not delete the panel that is handed on for the
    // picture.
    QWidget* panel = keeping.panel.release();
    // The tab is about to be deleted with owner, so the fixture must not keep pointing to it.
    tab = nullptr;
    return panel;
  }, QSize(520, 260),
             {.parts = {"halvix-overlay-title", "company-voip-confirm-body", "halvix-dialog-cancel", "halvix-dialog-confirm"}});
  shots.take("company", "voip_recent", [&] {
    controller = std::make_unique<CompanyController>();
    (void)finish(controller->load());
    auto* shown = new CompanyVoipTab(controller.get());
    shown->resize(760, 900);
    shown->show();
    // The recent calls, scrolled to.
    (void)driveUntil(clock, [] { return false; }, 60);
    auto* recent = shown->findChild<QWidget*>("company-voip-recent");
    auto* list = shown->findChild<QScrollArea*>("company-voip-list");
    // The section's y() is its distance from the top of its parent, which serves as the scroll
    // position. QScrollBar holds the value within its range if the list is too short to scroll
    // that far.
    if (recent && list) list->verticalScrollBar()->setValue(recent->y());
    return shown;
  }, QSize(760, 900),
             {.parts = {"company-voip-recent", "company-outbound-c1-done", "company-outbound-c1-call"}, .ownTexts = {"Service window reminder"}});
  shots.end();
  tab = nullptr;
  // The keeper is a local of this test, so the fixture's presenter is installed again before the
  // keeper goes.
  HalvixOverlayPresenter::setInstance(&snacks);
}

}  // namespace
