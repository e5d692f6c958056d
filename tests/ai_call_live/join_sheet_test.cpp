/*
 * Builds the join sheet, works it as a user would and checks what its callback reports. The
 * fixture hosts the panel and keeps the last choice and the number of choices, so a test can tell
 * a new report from an old one. Other tests show the sheet through a presenter that dismisses it,
 * and take pictures of it with text filled in. The widgets are found by object name, so those
 * names are part of what the sheet has to keep.
 */
#include "features/ai_calls/presentation/ai_group_join_sheet.h"
#include "l10n/keys/ai.h"
#include "support/device_screen_world.h"
#include "support/look_shots.h"
#include "support/recording_presenter.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// `chosen` and `choices` are written by the sheet's callback, which captures the fixture, so the
// panel must not report after the test is over.
class JoinSheetTest : public DeviceScreenWorld {
protected:
  // The sheet as its modal hosts build it, or embedded with a host's texts.
  QWidget* sheet(AiGroupJoinSheet::Options options = {}) {
    QWidget* built = AiGroupJoinSheet::buildPanel([this](AiGroupJoinChoice c) {
      chosen = c;
      // Counted apart from `chosen`, because two equal choices in a row would otherwise look like
      // one.
      ++choices;
    }, options);
    host(built, QSize(420, 640));
    // Lets the layout settle first, as `press` clicks at the centre of the button's real
    // rectangle.
    settle();
    return built;
  }
  // A failed `ASSERT` leaves only this helper and not the test that called it. It also needs the
  // function to return `void`.
  static void press(QWidget* sheet) {
    auto* cta = sheet->findChild<QPushButton*>("ai-group-join-cta");
    ASSERT_NE(cta, nullptr);
    QTest::mouseClick(cta, Qt::LeftButton, {}, cta->rect().center());
  }
  std::optional<AiGroupJoinChoice> chosen;
  int choices = 0;
};

TEST_F(JoinSheetTest, TheChoiceIsTheFloorAndTheTrimmedInstructionOfAtMost400Characters) {
  QWidget* s = sheet();
  const AppLocalizations& t = AppLocalizations::of(s);
  // Pressed before anything is touched, to get the sheet's own defaults.
  press(s);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->floor, AiGroupFloor::aiOnly) << "the AI alone unless the user picks otherwise";
  EXPECT_EQ(chosen->instruction, QString());

  auto* field = s->findChild<QPlainTextEdit*>("ai-group-instruction");
  // The spaces in front and the space and newline at the end must be gone from the choice, while
  // the spaces between the words stay.
  field->setPlainText("  take notes and tell me what we agreed \n");
  s->findChild<QRadioButton*>("ai-group-floor-ai-and-me")->setChecked(true);
  EXPECT_FALSE(s->findChild<QRadioButton*>("ai-group-floor-ai-only")->isChecked()) << "one floor at a time";
  press(s);
  EXPECT_EQ(chosen->floor, AiGroupFloor::aiAndMe);
  EXPECT_EQ(chosen->instruction, "take notes and tell me what we agreed");

  // 450 characters go in and 400 remain. The field itself cuts the text, before any press, so the
  // counter and the text agree at "400/400".
  field->setPlainText(QString(450, u'a'));
  EXPECT_EQ(field->toPlainText().size(), 400);
  EXPECT_EQ(s->findChild<QLabel*>("ai-group-instruction-counter")->text(), "400/400");

  // The label, the hint and the four notes, in the sheet's language.
  EXPECT_EQ(s->findChild<QLabel*>("ai-group-instruction-label")->text(), t.text(tx::aiCallsGroupInstructionLabel));
  EXPECT_EQ(field->placeholderText(), t.text(tx::aiCallsGroupInstructionHint));
  const std::vector<std::pair<const char*, QString>> notes = {
      {"ai-group-note-private", t.text(tx::aiCallsGroupInstructionPrivateNote)},
      {"ai-group-note-mic", t.text(tx::aiCallsGroupJoinMicNote)},
      {"ai-group-note-costs", t.text(tx::aiCallsAssistantCostsWhileOn)},
      {"ai-group-note-remove", t.text(tx::aiCallsGroupAnyoneCanRemove)}};
  for (const auto& [name, text] : notes) {
    QWidget* row = s->findChild<QWidget*>(name);
    ASSERT_NE(row, nullptr) << name;
    // Collects every label in the row that has text, so the comparison fails on a missing note as
    // well as on a second text beside it. Labels without text are passed over.
    QStringList texts;
    for (QLabel* l : row->findChildren<QLabel*>())
      if (!l->text().isEmpty()) texts << l->text();
    EXPECT_EQ(texts, QStringList{text}) << name;
  }
  EXPECT_EQ(s->findChild<QPushButton*>("ai-group-join-cta")->text(), t.text(tx::aiCallsGroupJoinCta));
  // The two presses account for both. Neither the typing nor the change of floor may report a
  // choice.
  EXPECT_EQ(choices, 2) << "nothing is chosen by typing";
}

TEST_F(JoinSheetTest, EmbeddedTheSheetTakesItsHostsTextsAndLeavesClosingToIt) {
  AiGroupJoinSheet::Options options;
  // The texts are given as functions of the localizations, so the host does not have to know the
  // sheet's language when it fills in the options.
  options.title = [](const AppLocalizations& t) { return t.text(tx::aiCallsLetAiAnswerTitle); };
  options.callToAction = [](const AppLocalizations& t) { return t.text(tx::aiCallsLetAiAnswerCta); };
  options.note = [](const AppLocalizations& t) { return t.text(tx::aiCallsLetAiAnswerNote); };
  options.onThemeSurface = true;
  QWidget* s = sheet(options);
  const AppLocalizations& t = AppLocalizations::of(s);
  EXPECT_EQ(s->findChild<QLabel*>("ai-group-join-title")->text(), t.text(tx::aiCallsLetAiAnswerTitle));
  EXPECT_EQ(s->findChild<QLabel*>("ai-group-join-note")->text(), t.text(tx::aiCallsLetAiAnswerNote));
  EXPECT_EQ(s->findChild<QPushButton*>("ai-group-join-cta")->text(), t.text(tx::aiCallsLetAiAnswerCta));
  // Pressed twice to show that the sheet stays usable after the first choice and reports each
  // press.
  press(s);
  press(s);
  EXPECT_EQ(choices, 2);
  EXPECT_TRUE(s->isVisible()) << "the host takes the sheet away, not the sheet";
}

TEST_F(JoinSheetTest, ADismissedSheetAnswersNone) {
  // Installed for the whole process through `setInstance`, so it must be taken out again before
  // this local object dies.
  RecordingPresenter dismissing;  // sheets are dismissed at once
  HalvixOverlayPresenter::setInstance(&dismissing);
  auto* context = host(new QWidget, QSize(400, 300));
  // Two levels: the outer optional is empty when the task gave no result within the 5000 ms, the
  // inner one when the sheet was closed without a choice.
  const std::optional<std::optional<AiGroupJoinChoice>> answer = runTask(AiGroupJoinSheet::show(context), Millis(5000));
  // Done ahead of the checks, because a failing `ASSERT_TRUE` returns at once and would leave a
  // pointer to a destroyed presenter.
  HalvixOverlayPresenter::setInstance(nullptr);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->has_value());
}

TEST_F(JoinSheetTest, Shots) {
  LookShots looks(clock);
  const QString typed = QStringLiteral("Take notes and tell me afterwards what we agreed");
  // The field is filled before the picture is taken, so the shot shows typed text in place of the
  // hint. `typed` is captured by value, so the builder does not depend on this scope.
  looks.take("ai_call_live", "join_sheet", [typed] {
    QWidget* built = AiGroupJoinSheet::buildPanel([](AiGroupJoinChoice) {});
    built->findChild<QPlainTextEdit*>("ai-group-instruction")->setPlainText(typed);
    return built;
  }, QSize(420, 640),
             {.parts = {"ai-group-join-title", "ai-group-instruction", "ai-group-floor", "ai-group-join-cta"},
              .ownTexts = {typed}});
}

}  // namespace
