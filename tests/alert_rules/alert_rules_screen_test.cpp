// The rule screens and cards offscreen, found by object name: cards that
// follow their rules' row keys, locking, number fields, chips, the socket
// picker, the contact warning and the shots.

#include "alert_rules_world.h"

#include "support/typed_text.h"

#include "features/devices/presentation/screens/detector_actions_screen.h"
#include "features/devices/presentation/screens/temperature_actions_screen.h"
#include "features/devices/presentation/screens/voice_hub_actions_screen.h"
#include "features/devices/presentation/controller/voice_hub_actions_controller.h"
#include "features/devices/presentation/widgets/alert_rule_card.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "shell/navigation/app_route_table.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/number_text.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/devices.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// The helpers find widgets by object name and work them as a user would, so the tests depend on
// those names and on the order of the cards on screen, not on how a card is built.
class AlertRulesScreenTest : public AlertRulesWorld {
protected:
  // The account answers with an e-mail but no phone, which is what makes a rule with SMS show its
  // contact warning. The strip lists Lamp as socket 2 and Fan as socket 3, in the order the picker
  // tests count on.
  void serveSmokeLists() {
    const DetectorTypeMeta& smoke = *detectorTypeById(QStringLiteral("smoke"));
    backend.on("GET", "/SmokeDetector/getByUserId",
               envelope(QJsonObject{{smoke.listKey, array(R"([{"id":"d1","smokeDetectorName":"Hallway"}])")}}));
    backend.on("GET", "/User/get", envelope(object(R"({"email":"ann@example.com"})")));
    backend.on("GET", "/extension/getByUserId",
               envelope(object(R"({"extensions":[{"deviceId":"s1","deviceName":"Desk strip","isActive":true,)"
                               R"("sockets":[{"id":"2","name":"Lamp","icon":"default"},{"id":"3","name":"Fan"}]}]})")));
  }

  // The object name sits on the surrounding text field, so the line edit is reached through its
  // editor. The result is null when the field is missing or its editor is of another kind.
  static QLineEdit* edit(QWidget* w, const char* name) {
    auto* field = child<HalvixTextField>(w, name);
    return field ? qobject_cast<QLineEdit*>(field->editor()) : nullptr;
  }
  // As a user's pick: the picker reports only chosen entries.
  static void choose(HalvixDropdown* dropdown, int index) {
    // Setting the index from code does not make a QComboBox emit activated, so the signal is sent
    // by hand afterwards, when the new index is already in place.
    dropdown->combo()->setCurrentIndex(index);
    Q_EMIT dropdown->combo()->activated(index);
  }
  static QString summaryOf(AlertRuleCard* card) {
    return child<QWidget>(card, "rule-card-summary")->property("fullText").toString();
  }
  // findChildren returns the cards in the order of the object tree, which need not be their order
  // on screen. Hidden cards are left out and the rest sorted by their top edge, so index 0 is the
  // topmost card.
  static QList<AlertRuleCard*> shownCards(AlertRulesScreen* s) {
    const auto cards = s->findChildren<AlertRuleCard*>(QStringLiteral("alert-rule-card"));
    QList<AlertRuleCard*> shown;
    for (AlertRuleCard* c : cards)
      if (c->isVisible()) shown.append(c);
    std::sort(shown.begin(), shown.end(), [](AlertRuleCard* a, AlertRuleCard* b) { return a->y() < b->y(); });
    return shown;
  }
  // An index past the last card gives null, not a crash, so tests assert the pointer before using
  // it.
  AlertRuleCard* cardAt(AlertRulesScreen* s, int i) { return shownCards(s).value(i); }
  // Until the screen shows `count` cards laid out one below the other and
  // staying so over a few turns of the event loop. The cards come with a
  // render of the screen and are shown, sized and placed over the next turns,
  // which a slow build takes long over: tests wait for that, not for a time.
  static bool cardsLaidOut(AlertRulesScreen* s, int count) {
    QCoreApplication::processEvents();  // the render the last change queued
    QList<QRect> last;
    int unchanged = 0;
    // The condition is polled while events keep being processed, and the result is false if the
    // layout has not come to rest within the limit.
    return QTest::qWaitFor(
        [&] {
          const QList<AlertRuleCard*> shown = shownCards(s);
          QList<QRect> places;
          for (AlertRuleCard* card : shown) places.append(card->geometry());
          // The size of the scrolled content is compared along with the cards, so a page that is
          // still growing counts as unsettled even if its cards stay put.
          if (auto* area = s->findChild<QScrollArea*>()) places.append(QRect(QPoint(), area->widget()->size()));
          // The count starts again at any change, so three unchanged rounds mean four equal
          // samples in a row. It is updated before the early returns below, so that rounds with a
          // wrong number of cards are remembered too.
          unchanged = places == last ? unchanged + 1 : 0;
          last = places;
          if (shown.size() != count) return false;
          // bottom() is the last row inside a QRect: a card at 0 with height 100 ends at 99, so
          // the next may start at 100 but not at 99. Cards not yet placed all sit at the same spot
          // and fail this.
          for (int i = 1; i < count; ++i)
            if (shown[i]->y() <= shown[i - 1]->geometry().bottom()) return false;
          return unchanged >= 3;
        },
        kSlowBuildMs);
  }
  // What a sanitizer build may take over a screen's first layouts.
  static constexpr int kSlowBuildMs = 30000;
};

// Both rules carry the same id on purpose, so a screen that looked rules up by id would edit or
// remove the wrong one. Hall asks for SMS and for a socket action without naming a socket, which
// brings up the contact warning and the red line; Kitchen asks for neither.
const char* kHall =
    R"({"rules":[)"
    R"({"id":"[#00001]","name":"Hall","condition":{"metric":"alarm","operator":"isTrue"},)"
    R"("actions":{"notify":true,"alarm":true,"sms":true,"deviceAction":{"enabled":true}}},)"
    R"({"id":"[#00001]","name":"Kitchen","condition":{"metric":"smokeDetected"},"actions":{"notify":false}}],"enabled":true})";

}  // namespace

TEST_F(AlertRulesScreenTest, CardsFollowTheirRulesAndLockWithTheDeviceSwitch) {
  serveSmokeLists();
  Preferences::instance().setString("SmokeDetectorRules:d1", kHall);
  auto* screen = host(new DetectorActionsScreen(QVariantMap{{"detector", "smoke"}, {"deviceId", "d1"}}));
  DetectorActionsController* c = screen->controller();
  // The sockets are waited for as well, because the picker has nothing to choose from until they
  // have loaded.
  ASSERT_TRUE(waitFor([c] { return !c->loading() && !c->listsLoading() && !c->sockets().isEmpty(); }));
  ASSERT_TRUE(cardsLaidOut(screen, 2));
  // The name comes from the served device list; the route arguments carry just the id d1.
  EXPECT_EQ(child<QLabel>(screen, "alert-rules-header")->toolTip(), "Hallway");
  ASSERT_EQ(c->rules().size(), 2);
  AlertRuleCard* hall = cardAt(screen, 0);
  AlertRuleCard* kitchen = cardAt(screen, 1);
  ASSERT_TRUE(hall && kitchen);
  // The rule stores no duration, so the summary has no "for ... min" part, and without a socket
  // the last action stays a plain "Device action".
  EXPECT_EQ(summaryOf(hall), "Hall: Alarm is true — Device alarm, Notify, SMS, Device action");

  // No account phone: the warning; no socket yet: the red line, until one is picked.
  EXPECT_TRUE(child<QWidget>(hall, "rule-card-warning"));
  EXPECT_FALSE(child<QWidget>(kitchen, "rule-card-warning"));
  ASSERT_TRUE(child<QLabel>(hall, "rule-card-select-socket"));
  // Index 1 is the second socket of the strip, Fan with id 3, hence the key s1:3 below.
  choose(child<HalvixDropdown>(hall, "rule-card-socket"), 1);
  settle(60);
  EXPECT_FALSE(child<QLabel>(hall, "rule-card-select-socket"));
  EXPECT_EQ(c->rules().at(0).rule.at("actions").at("deviceAction").at("key"), "s1:3");
  EXPECT_TRUE(summaryOf(hall).endsWith("Desk strip · Fan → ON"));
  // The other rule with the same id is untouched.
  EXPECT_EQ(c->rules().at(1).rule.at("name"), "Kitchen");

  // Typing in the name changes only the summary; the card stays the same widget.
  QTest::keyClicks(edit(kitchen, "rule-card-name"), "X");
  EXPECT_EQ(c->rules().at(1).rule.at("name"), "KitchenX");
  EXPECT_EQ(c->rules().at(0).rule.at("name"), "Hall");

  // The device switch locks the conditions and actions, not name, Active and delete.
  child<HalvixSwitch>(screen, "alert-rules-enable")->tap();
  settle(60);
  // The locking checks below mean nothing unless the tap really switched the device off.
  ASSERT_FALSE(c->enabled());
  // isEnabledTo looks at the states between the widget and the card and leaves out what lies above
  // the card, so a disabled parent further up cannot be mistaken for the card's own lock.
  for (const char* name : {"rule-card-metric", "rule-card-alarm", "rule-card-socket"})
    EXPECT_FALSE(child<QWidget>(hall, name)->isEnabledTo(hall)) << name;
  for (const char* name : {"rule-card-name", "rule-card-active", "rule-card-delete"})
    EXPECT_TRUE(child<QWidget>(hall, name)->isEnabledTo(hall)) << name;
  // Saving stays possible, or the switched-off state itself could not be stored.
  EXPECT_TRUE(child<QWidget>(screen, "alert-rules-save")->isEnabled());

  // Removing the first card keeps the second with its edits.
  child<QToolButton>(hall, "rule-card-delete")->click();
  settle(60);
  ASSERT_EQ(c->rules().size(), 1);
  EXPECT_EQ(c->rules().at(0).rule.at("name"), "KitchenX");
  // The pointer is the one taken before the removal: the card moved up and was not rebuilt from
  // the data, so a field being edited keeps its widget.
  EXPECT_EQ(cardAt(screen, 0), kitchen);
}

TEST_F(AlertRulesScreenTest, TheContactWarningIsAsTallAsALabelWrappingItsWords) {
  serveSmokeLists();
  Preferences::instance().setString("SmokeDetectorRules:d1", kHall);
  auto* screen = host(new DetectorActionsScreen(QVariantMap{{"detector", "smoke"}, {"deviceId", "d1"}}));
  DetectorActionsController* c = screen->controller();
  ASSERT_TRUE(waitFor([c] { return !c->loading() && !c->listsLoading(); }));
  ASSERT_TRUE(cardsLaidOut(screen, 2));
  // The second pass switches the open screen to Arabic, so the note has to work out its height
  // again for new words and a right-to-left layout.
  for (const char* language : {"en", "ar"}) {
    if (QByteArray(language) == "ar") {
      runTask(LocaleController::instance().setLocale(AppLocale("ar")));
      settle(60);
    }
    // The label is looked up again for each language, since a language change may replace the
    // card's contents.
    auto* note = child<QLabel>(cardAt(screen, 0), "rule-card-warning-text");
    ASSERT_TRUE(note) << language;
    // A plain label of the same words wraps as the note paints them.
    QLabel plain(note->text());
    plain.setFont(note->font());
    plain.setWordWrap(true);
    plain.setContentsMargins(note->contentsMargins());
    const int line = note->fontMetrics().lineSpacing();
    // These are 31 widths, from 90 in steps of 37 to exactly 1200, so the text passes through many
    // different line breaks.
    for (int width = 90; width <= 1200; width += 37) {
      const int wrapped = plain.heightForWidth(width);
      // Never a line short (the last would be cut), at most one to spare.
      EXPECT_GE(note->heightForWidth(width), wrapped) << language << " at " << width;
      EXPECT_LE(note->heightForWidth(width), wrapped + line) << language << " at " << width;
    }
    // The checks above ask what height the note would want; this one looks at the height the
    // layout really gave it.
    EXPECT_GE(note->height(), plain.heightForWidth(note->width())) << language;
    // A minimum above the preferred height would make the layout hand out more room than the text
    // wants.
    EXPECT_LE(note->minimumSizeHint().height(), note->sizeHint().height()) << language;
  }
  // The locale controller is shared by the whole process, so the language is reset here for the
  // tests that follow.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(AlertRulesScreenTest, CardsFarBelowTheViewGetTheirEditorsWhenScrolledNearOrSoonAfter) {
  QStringList rules;
  // A single arg() call fills every %1, so rule 11 gets the id r11, the name R11 and the threshold
  // 11. Any card showing another rule's data would give itself away.
  for (int i = 0; i < 12; ++i)
    rules << QStringLiteral(R"({"id":"r%1","name":"R%1","condition":{"metric":"temperature","operator":"above","value":%1},)"
                            R"("actions":{"notify":true,"email":true}})")
                 .arg(i);
  Preferences::instance().setString("tempRules:t1", "{\"rules\":[" + rules.join(u',') + "]}");
  auto* screen = host(new TemperatureActionsScreen(QVariantMap{{"temperatureId", "t1"}}));
  TemperatureActionsController* c = screen->controller();
  ASSERT_TRUE(waitFor([c] { return c->rules().size() == 12; }));
  ASSERT_TRUE(cardsLaidOut(screen, 12));
  // The card is looked up by the rule's row key, not by its place on screen, so the same index
  // means the same rule wherever the view is scrolled.
  auto cardOf = [&](int i) { return screen->card(c->rules().at(i).row); };
  // The cards in view are open on their editors; one far below holds its
  // editor's place, and its header already says its rule.
  ASSERT_TRUE(cardOf(0) && cardOf(11));
  EXPECT_TRUE(child<QWidget>(cardOf(0), "rule-card-name"));
  // Pending and expanded are separate states: the card already counts as open, but the fields
  // inside it have not been built.
  EXPECT_TRUE(cardOf(11)->pending());
  EXPECT_TRUE(cardOf(11)->expanded());
  EXPECT_FALSE(child<QWidget>(cardOf(11), "rule-card-name"));
  // The summary comes from the rule itself, so it is complete before any editor exists.
  EXPECT_TRUE(summaryOf(cardOf(11)).startsWith("R11: Temperature above 11°C"));

  // Scrolled to, it opens its editor on its own rule, without waiting its
  // turn (the turns of the fake clock stand still here).
  QScrollBar* bar = screen->findChild<QScrollArea*>()->verticalScrollBar();
  bar->setValue(bar->maximum());
  // This wait processes events but leaves the fake clock alone, so the editor can only have come
  // from scrolling near and not from the card's turn.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !cardOf(11)->pending(); }, kSlowBuildMs));
  EXPECT_TRUE(cardOf(5)->pending());  // far above the view now: it waits its turn
  ASSERT_TRUE(edit(cardOf(11), "rule-card-name"));
  EXPECT_EQ(edit(cardOf(11), "rule-card-name")->text(), "R11");

  // The others follow, one at each turn of the clock.
  ASSERT_TRUE(driveUntil(
      clock,
      [&] {
        for (int i = 0; i < 12; ++i)
          if (cardOf(i)->pending()) return false;
        return true;
      },
      kSlowBuildMs));
  // Building the editors late must not mix up rows: each name field has to show the name of its
  // own rule.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(edit(cardOf(i), "rule-card-name")) << i;
    EXPECT_EQ(edit(cardOf(i), "rule-card-name")->text(), QStringLiteral("R%1").arg(i));
  }
}

TEST_F(AlertRulesScreenTest, ThresholdFieldsStoreDecimalsAndBooleanMetricsDropTheirValue) {
  // The threshold is stored as the integer 30 so that the move to a decimal on typing can be seen,
  // and the duration as 0 to tell it apart from none.
  Preferences::instance().setString(
      "tempRules:t1", R"({"rules":[{"id":"a","condition":{"metric":"temperature","operator":"above","value":30,"durationMin":0}}]})");
  auto* screen = host(new TemperatureActionsScreen(QVariantMap{{"temperatureId", "t1"}}));
  TemperatureActionsController* c = screen->controller();
  ASSERT_TRUE(waitFor([c] { return c->rules().size() == 1; }));
  ASSERT_TRUE(cardsLaidOut(screen, 1));
  AlertRuleCard* card = cardAt(screen, 0);
  ASSERT_TRUE(card);
  EXPECT_EQ(edit(card, "rule-card-value")->text(), "30");
  // A duration of 0 is still spelled out; only a missing one drops out of the summary.
  EXPECT_TRUE(summaryOf(card).startsWith("Temperature above 30°C for 0 min"));
  QLineEdit* value = edit(card, "rule-card-value");
  // Selecting everything first makes the typed text replace the old one instead of being added to
  // it.
  value->selectAll();
  QTest::keyClicks(value, "30");
  // The same digits now give 30.0, because typed text is stored as a decimal.
  EXPECT_EQ(c->rules().at(0).rule.at("condition").at("value").dump(), "30.0");
  QTest::keyClicks(value, "x");
  // The field now reads 30x, which is no number. The rule holds null rather than the last good
  // 30.0, so the stored value cannot differ silently from what the user sees.
  EXPECT_TRUE(c->rules().at(0).rule.at("condition").at("value").is_null());
  EXPECT_TRUE(summaryOf(card).startsWith("Temperature above ?°C for 0 min"));
  EXPECT_EQ(cardAt(screen, 0), card);  // still the card being typed into

  // Chips: a submitted address joins the list, its chip removes it.
  child<HalvixCheckbox>(card, "rule-card-email")->tap();
  settle(60);
  // The recipient field is looked up after e-mail has been ticked and the card has had time to
  // render again.
  QLineEdit* emails = edit(card, "rule-card-field-emailTo");
  ASSERT_TRUE(emails);
  QTest::keyClicks(emails, "  bob@example.com ");
  QTest::keyClick(emails, Qt::Key_Return);
  settle(60);
  // Return submits the text, and the spaces around the address are trimmed before it joins the
  // list.
  EXPECT_EQ(c->rules().at(0).rule.at("actions").at("emailTo").dump(), R"(["bob@example.com"])");
  auto* chip = child<HalvixChip>(card, "rule-card-chip-emailTo");
  ASSERT_TRUE(chip);
  QTest::mouseClick(chip, Qt::LeftButton);
  settle(60);
  EXPECT_EQ(c->rules().at(0).rule.at("actions").at("emailTo").dump(), "[]");

  // A boolean detector metric resets operator and value.
  Preferences::instance().setString(
      "GasDetectorRules:g1", R"([{"id":"g","condition":{"metric":"lpgPpm","operator":"below","value":12.5}}])");
  // This rule is stored as a bare list without the surrounding map, a shape the local copy may
  // also have.
  auto* gas = host(new DetectorActionsScreen(QVariantMap{{"detector", "gas"}, {"deviceId", "g1"}}));
  ASSERT_TRUE(waitFor([gas] { return gas->controller()->rules().size() == 1; }));
  ASSERT_TRUE(cardsLaidOut(gas, 1));
  DetectorActionsController* g = gas->controller();
  const auto& options = g->metricOptions();
  // The boolean metric is taken from the controller's own options, so the test relies on gas
  // having one but not on its name.
  const auto boolean = std::find_if(options.begin(), options.end(), [](const DetectorMetricOption& o) { return o.isBool; });
  ASSERT_NE(boolean, options.end());
  // The position in the options is used as the picker's index, which requires the picker to list
  // the metrics in the same order.
  choose(child<HalvixDropdown>(cardAt(gas, 0), "rule-card-metric"), int(boolean - options.begin()));
  settle(60);
  // The old "below" and 12.5 make no sense for a yes/no metric, so the operator becomes isTrue and
  // the value null instead of lingering unseen in the saved rule.
  EXPECT_EQ(g->rules().at(0).rule.at("condition").dump(),
            QStringLiteral(R"({"metric":"%1","operator":"isTrue","value":null,"durationMin":null})")
                .arg(boolean->key)
                .toStdString());
  EXPECT_FALSE(child<QWidget>(cardAt(gas, 0), "rule-card-value"));
}

// A threshold typed as each language writes it is taken and shown back the
// same way; one written otherwise, a duration below zero and a recipient
// that is no address are refused beside their fields in that language, and
// what was typed stays there.
TEST_F(AlertRulesScreenTest, NumbersAndRecipientsAreReadAsTheUserWritesThemOrRefusedBesideTheField) {
  // Typed and shown differ only in the Persian row: the typed hyphen comes back as a real minus
  // sign behind a left-to-right mark, which keeps the sign in front of the digits in right-to-left
  // text.
  const struct {
    const char* tag;
    const char* typed;
    const char* shown;  // in the summary
    const char* malformed;
    const char* refusal;
  } cases[] = {
      {"en", "-12.5", "-12.5", "12,5", "Enter a number, like 22.5"},
      {"de", "-12,5", "-12,5", "12.5", "Gib eine Zahl ein, z. B. 22,5"},
      {"es", "-12,5", "-12,5", "12.5", "Escribe un número, como 22,5"},
      {"fr", "-12,5", "-12,5", "12.5", "Saisissez un nombre, comme 22,5"},
      {"it", "-12,5", "-12,5", "12.5", "Inserisci un numero, come 22,5"},
      {"ar", "-12.5", "-12.5", "12,5", "أدخل رقمًا، مثل 22.5"},
      {"fa", "-۱۲٫۵", "\u200E−۱۲٫۵", "۱۲٬۵", "یک عدد وارد کنید، مانند ۲۲٫۵"},
      {"zh", "-12.5", "-12.5", "12,5", "请输入数字，例如 22.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QString::fromLatin1(c.tag))));
    // The rule is stored anew for each language, so every pass starts from 30.5 in a screen of its
    // own.
    Preferences::instance().setString(
        "tempRules:t1", R"({"rules":[{"id":"a","condition":{"metric":"temperature","operator":"above","value":30.5,"durationMin":0}}]})");
    auto* screen = host(new TemperatureActionsScreen(QVariantMap{{"temperatureId", "t1"}}));
    TemperatureActionsController* controller = screen->controller();
    ASSERT_TRUE(waitFor([controller] { return controller->rules().size() == 1; }));
    ASSERT_TRUE(cardsLaidOut(screen, 1));
    AlertRuleCard* card = cardAt(screen, 0);
    ASSERT_TRUE(card);
    // The lambda reads the rule again at each call and returns a copy, so the checks see the state
    // after the latest edit.
    const auto condition = [controller] { return controller->rules().at(0).rule.at("condition"); };
    EXPECT_EQ(edit(card, "rule-card-value")->text(), NumberText::written(QString::fromLatin1(c.tag), "30.5"));

    QLineEdit* value = edit(card, "rule-card-value");
    value->selectAll();
    // QTest::keyClicks passes characters through Latin-1, which has no Persian digits, so the text
    // goes in through typeText.
    typeText(value, QString::fromUtf8(c.typed));
    // Whatever the language, the rule holds the same plain number; the local form exists only on
    // screen.
    EXPECT_EQ(condition().at("value").dump(), "-12.5");
    EXPECT_TRUE(summaryOf(card).contains(QString::fromUtf8(c.shown))) << summaryOf(card).toStdString();
    auto* valueField = child<HalvixTextField>(card, "rule-card-value");
    // No label and a hidden label both mean that nothing is being refused.
    EXPECT_TRUE(!valueField->messageLabel() || valueField->messageLabel()->isHidden());

    value->selectAll();
    typeText(value, QString::fromUtf8(c.malformed));
    // The malformed text uses a separator of another language. German 12.5 is refused rather than
    // guessed at, and the earlier -12.5 is cleared to null instead of staying behind the message.
    EXPECT_TRUE(condition().at("value").is_null());
    ASSERT_TRUE(valueField->messageLabel());
    EXPECT_FALSE(valueField->messageLabel()->isHidden());
    EXPECT_EQ(valueField->messageLabel()->text(), QString::fromUtf8(c.refusal));

    // Another control rebuilds the card: the refused text is still there.
    child<HalvixCheckbox>(card, "rule-card-email")->tap();
    settle(60);
    card = cardAt(screen, 0);
    // The rule holds null by now, so the refused text cannot come from it; it has to be remembered
    // apart from the rule across the rebuild.
    EXPECT_EQ(edit(card, "rule-card-value")->text(), QString::fromUtf8(c.malformed));
    EXPECT_EQ(child<HalvixTextField>(card, "rule-card-value")->messageLabel()->text(), QString::fromUtf8(c.refusal));

    QLineEdit* duration = edit(card, "rule-card-durationMin");
    duration->selectAll();
    QTest::keyClicks(duration, "-5");
    // Unlike the malformed threshold, -5 is a readable number, so it is stored as it is and
    // refused for its range. The message beside the field and the check on saving both deal with
    // it.
    EXPECT_EQ(condition().at("durationMin").dump(), "-5.0");
    EXPECT_FALSE(summaryOf(card).isEmpty());
    auto* durationField = child<HalvixTextField>(card, "rule-card-durationMin");
    ASSERT_TRUE(durationField->messageLabel());
    const auto texts = lookupAppLocalizations(*LocaleController::localeForTag(QString::fromLatin1(c.tag)));
    const QString tag = QString::fromLatin1(c.tag);
    // The limits are written in the language's own form before they go into the message, so
    // Persian shows them in Persian digits.
    EXPECT_EQ(durationField->messageLabel()->text(),
              texts->text(tx::devicesRulesSustainRange, NumberText::written(tag, "0"), NumberText::written(tag, "1440")));

    QLineEdit* emails = edit(card, "rule-card-field-emailTo");
    ASSERT_TRUE(emails);
    // The emoji takes two UTF-16 units, so this also checks that such text gets through typing and
    // refusal in one piece.
    typeText(emails, QStringLiteral("not an email 😀"));
    QTest::keyClick(emails, Qt::Key_Return);
    settle(60);
    // The refused entry never reaches the list, yet it stays in the field so that the user can
    // correct it.
    EXPECT_EQ(controller->rules().at(0).rule.at("actions").at("emailTo").dump(), "[]");
    EXPECT_EQ(emails->text(), QStringLiteral("not an email 😀"));
    auto* emailField = child<HalvixTextField>(card, "rule-card-field-emailTo");
    ASSERT_TRUE(emailField->messageLabel());
    EXPECT_EQ(emailField->messageLabel()->text(), texts->text(tx::devicesRulesRecipientNotEmail));

    // The rule as it stands cannot be saved, and the screen says to look at its values.
    runTask(controller->save());
    // The threshold is null and the duration is -5, so saving stops with a general hint; the exact
    // reasons already stand beside the fields.
    EXPECT_EQ(controller->error(), texts->text(tx::devicesRulesCheckValues));
  }
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(AlertRulesScreenTest, TheTemperatureScreenReadsItsSensorAfterTheFirstFrame) {
  // The sensor list is held back by 500 ms of the fake clock, which leaves time to look at the
  // screen before any name is known.
  backend.on("GET", "/Temperature/getByUserId",
             envelope(QJsonObject{{"temperatures", array(R"([{"id":"t1","TemperatureName":"Attic"}])")}}).after(Millis(500)));
  auto* screen = new TemperatureActionsScreen(QVariantMap{{"temperatureId", "t1"}});
  host(screen);
  // The first frame shows the picker.
  EXPECT_TRUE(child<HalvixDropdown>(screen, "alert-rules-device"));
  // The id given in the route is not applied in the constructor or in the first frame, only once
  // the event loop has run.
  EXPECT_TRUE(screen->controller()->deviceId().isEmpty());
  settle(60);
  EXPECT_EQ(screen->controller()->deviceId(), "t1");
  // Until the list arrives the header falls back on the id.
  EXPECT_EQ(child<QLabel>(screen, "alert-rules-header")->toolTip(), "t1");
  // Both requests must be out before the clock moves, because their delay is measured on it.
  ASSERT_TRUE(waitFor([this] { return backend.requestsTo("/Temperature/getByUserId").size() == 2; }));
  settle();
  // 600 ms takes the clock past the 500 ms delay of the answers.
  clock.advance(Millis(600));
  ASSERT_TRUE(waitFor([screen] { return screen->controller()->selectedName() == "Attic"; }));
  settle(60);
  EXPECT_EQ(child<QLabel>(screen, "alert-rules-header")->toolTip(), "Attic");
}

TEST_F(AlertRulesScreenTest, Shots) {
  serveSmokeLists();
  Preferences::instance().setString("SmokeDetectorRules:d1", kHall);
  auto* screen = host(new DetectorActionsScreen(QVariantMap{{"detector", "smoke"}, {"deviceId", "d1"}}), QSize(1000, 1100));
  DetectorActionsController* c = screen->controller();
  ASSERT_TRUE(waitFor([c] { return !c->loading() && !c->listsLoading() && !c->sockets().isEmpty(); }));
  ASSERT_TRUE(cardsLaidOut(screen, 2));
  // One card is closed and the other left open, so a single picture shows both states.
  cardAt(screen, 1)->setExpanded(false);
  settle(60);
  arabicShots("detector_rules", screen);

  Preferences::instance().setString(
      "tempRules:t1",
      R"({"rules":[{"id":"a","name":"Attic","condition":{"metric":"humidity","operator":"outside","min":30,"max":60,"durationMin":5},)"
      R"("actions":{"alarm":true,"notify":true}}]})");
  auto* temperature = host(new TemperatureActionsScreen(QVariantMap{{"temperatureId", "t1"}}), QSize(1000, 900));
  ASSERT_TRUE(waitFor([temperature] { return temperature->controller()->rules().size() == 1; }));
  ASSERT_TRUE(cardsLaidOut(temperature, 1));
  // The unit follows the metric, % for humidity instead of °C, and an outside range shows both
  // bounds. Checking this first makes sure the picture is taken of the intended rule.
  EXPECT_EQ(summaryOf(cardAt(temperature, 0)), "Attic: Humidity outside 30-60% for 5 min — Device alarm, Notify");
  arabicShots("temperature_rules", temperature);
}

TEST_F(AlertRulesScreenTest, TheVoiceHubScreenShowsTheChosenHubsSettingsAndRules) {
  // The volume of 62.5 and the voice "default" are chosen for their display: the first has to be
  // rounded, the second is shown as an empty field.
  backend.on("GET", "/VoiceHub/getByUserId",
             envelope(QJsonObject{{"voiceHubs", array(R"([{"id":"h1","voiceHubName":"Kitchen hub","wakeWord":"hey kitchen",)"
                                                      R"("voice":"default","volume":62.5,"muted":false}])")}}));
  // A rule on the metric errored that is switched off must read as error notices being off, even
  // though the rule set as a whole is enabled.
  backend.on("GET", "/VoiceHub/rules/get",
             envelope(object(R"({"enabled":true,"rules":[{"condition":{"metric":"errored"},"enabled":false}]})")));
  auto* screen = host(new VoiceHubActionsScreen(QVariant()), QSize(1000, 1000));
  VoiceHubActionsController* c = screen->controller();
  ASSERT_TRUE(waitFor([c] { return c->devices().size() == 1; }));
  settle(60);
  // The screen was opened without arguments, so no hub is chosen and it asks for one, even with a
  // single hub in the list.
  EXPECT_TRUE(child<QWidget>(screen, "voice-hub-prompt")->isVisible());
  auto* picker = child<HalvixDropdown>(screen, "voice-hub-picker");
  ASSERT_TRUE(picker);
  choose(picker, 0);
  // The header alone is not enough: the hub's rules may still be loading, and the switch below
  // depends on them.
  ASSERT_TRUE(waitFor([c] { return !c->busy() && c->headerText() == "Kitchen hub"; }));
  settle(60);
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(child<QLabel>(screen, "voice-hub-name")->text(), "Kitchen hub");
  EXPECT_EQ(edit(screen, "voice-hub-wake-word")->text(), "hey kitchen");
  EXPECT_TRUE(edit(screen, "voice-hub-voice")->text().isEmpty());
  // 62.5 is rounded up to 63 for display.
  EXPECT_EQ(child<QLabel>(screen, "voice-hub-volume-value")->text(), "63%");
  // A screen reader must hear the same rounded percentage that the label shows, not the raw 62.5.
  QAccessibleInterface* volume = QAccessible::queryAccessibleInterface(child<HalvixSlider>(screen, "voice-hub-volume"));
  EXPECT_EQ(volume->text(QAccessible::Name), "Volume");
  EXPECT_EQ(volume->text(QAccessible::Value), "63%");
  EXPECT_FALSE(c->notifyOnError());
  // The button opens only once there is something to save, which the tap below provides.
  EXPECT_FALSE(child<QWidget>(screen, "voice-hub-save-rules")->isEnabled());
  child<HalvixSwitch>(screen, "voice-hub-notify-errors")->tap();
  settle(60);
  EXPECT_TRUE(child<QWidget>(screen, "voice-hub-save-rules")->isEnabled());
  arabicShots("voice_hub", screen);
}

TEST_F(AlertRulesScreenTest, GoToAccountReplacesTheRulesScreen) {
  serveSmokeLists();
  Preferences::instance().setString("SmokeDetectorRules:d1", kHall);
  DetectorActionsScreen::registerRoute();
  auto nav = std::make_unique<Navigator>();
  // An unknown route name gives a null route, so only names from the app's own table can be
  // opened.
  nav->setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<Route> {
    if (auto t = AppRouteTable::named(s)) return AppRoutes::build(*t);
    return nullptr;
  });
  Navigator* n = host(nav.release(), QSize(1000, 1100));
  // The coroutine may outlive this statement, and a capture would die with the temporary lambda.
  // The navigator is passed as a parameter instead, which is copied into the coroutine's own
  // frame.
  fireAndForget([](Navigator* to) -> QCoro::Task<> {
    const QVariantMap arguments{{"detector", "smoke"}, {"deviceId", "d1"}};
    (void)co_await to->push(QStringLiteral("/dashboard/detector-actions"), arguments);
  }(n), QStringLiteral("test.push"));
  DetectorActionsScreen* screen = nullptr;
  // The pointer is fetched again in each round and kept from the last one, when the pushed screen
  // exists and has read its rules.
  ASSERT_TRUE(waitFor([&] { return (screen = n->findChild<DetectorActionsScreen*>()) && !screen->controller()->rules().isEmpty(); }));
  ASSERT_TRUE(cardsLaidOut(screen, 2));
  // The button belongs to the contact warning, which the Hall rule brings up by asking for SMS
  // without an account phone.
  auto* go = child<HalvixButton>(screen, "rule-card-go-account");
  ASSERT_TRUE(go);
  QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());
  EXPECT_TRUE(waitFor([n] {
    // The placeholder page has no meta-object of its own.
    const auto pages = n->findChildren<QWidget*>();
    // dynamic_cast relies on the C++ type alone, so it recognises the page where findChildren by
    // its class could not. The screen name then tells which route was reached.
    return std::any_of(pages.begin(), pages.end(), [](QWidget* w) {
      auto* p = dynamic_cast<PlaceholderScreen*>(w);
      return p && p->screenName() == "AccountScreen";
    });
  }));
  // The rules screen has to be gone altogether; had the account page merely been pushed on top,
  // the search would still find it below.
  EXPECT_TRUE(waitFor([n] { return n->findChild<DetectorActionsScreen*>() == nullptr; }));
  // The builder was registered in a table that outlives the test, so it is emptied again at the
  // end.
  AppRoutes::setScreenBuilder(QStringLiteral("DetectorActionsScreen"), {});
}
