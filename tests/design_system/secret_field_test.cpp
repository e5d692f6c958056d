// An obscured field keeps what is typed into it from assistive technology:
// whatever it types, pastes, deletes or is given, no accessibility event and
// no reading of the field carries a character of the secret, and the field
// still holds exactly what the user typed.

#include "support/access_events.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_secret_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// None of these is the mask.
const QString secret = QStringLiteral("19Ox!zq");

class SecretFieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!AccessEvents::available()) {
      if (AccessEvents::expected()) FAIL() << "the accessibility bus did not take the program";
      GTEST_SKIP() << "needs the accessibility bus: ctest runs it under with_access_bus.sh";
    }
    HalvixAccessibility::install();
    HalvixTextFieldOptions options;
    options.label = QStringLiteral("Password");
    options.obscure = true;
    field = std::make_unique<HalvixTextField>(options);
    field->setOnChanged([this](const QString& text) { changes << text; });
    field->resize(300, 80);
    field->show();
    edit = qobject_cast<HalvixSecretEdit*>(field->editor());
    ASSERT_TRUE(edit);
    edit->setFocus();
  }
  // What the reader got, as one text to search.
  QString heard() const {
    QString all;
    for (const AccessEvent& e : events.all()) all += e.contents();
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit)) all += iface->text(QAccessible::Value);
    return all;
  }
  QString leaked() const {
    QString found;
    const QString all = heard();
    for (QChar c : secret)
      if (all.contains(c)) found += c;
    return found;
  }

  AccessEvents events;
  std::unique_ptr<HalvixTextField> field;
  HalvixSecretEdit* edit = nullptr;
  QStringList changes;
};

TEST_F(SecretFieldTest, EveryWayOfEditingChangesTheSecretAndTellsTheReaderNoneOfIt) {
  struct Step {
    const char* what;
    std::function<void(HalvixSecretEdit*)> act;
    QString holds;
  };
  const QList<Step> steps = {
      {"typed", [](HalvixSecretEdit* e) { QTest::keyClicks(e, secret); }, secret},
      {"backspace", [](HalvixSecretEdit* e) { QTest::keyClick(e, Qt::Key_Backspace); }, "19Ox!z"},
      {"delete in the middle",
       [](HalvixSecretEdit* e) {
         e->setCursorPosition(2);
         QTest::keyClick(e, Qt::Key_Delete);
       },
       "19x!z"},
      {"typed over a selection",
       [](HalvixSecretEdit* e) {
         e->setSelection(1, 2);
         QTest::keyClicks(e, "Oz");
       },
       "1Oz!z"},
      {"pasted at the start",
       [](HalvixSecretEdit* e) {
         QApplication::clipboard()->setText("q9");
         e->setCursorPosition(0);
         QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
       },
       "q91Oz!z"},
      {"committed by an input method",
       [](HalvixSecretEdit* e) {
         e->end(false);
         QInputMethodEvent commit;
         commit.setCommitString("xO");
         QApplication::sendEvent(e, &commit);
       },
       "q91Oz!zxO"},
      {"a word deleted back to the start",
       [](HalvixSecretEdit* e) {
         e->setCursorPosition(3);
         QTest::keyClick(e, Qt::Key_Backspace, Qt::ControlModifier);
       },
       "Oz!zxO"},
      {"undone", [](HalvixSecretEdit* e) { QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier); }, ""},
      {"given by the screen", [](HalvixSecretEdit* e) { e->setSecret(secret); }, secret},
  };
  for (const Step& step : steps) {
    step.act(edit);
    EXPECT_EQ(field->text(), step.holds) << step.what;
    EXPECT_EQ(edit->text(), HalvixSecretEdit::masked(step.holds)) << step.what;
    EXPECT_EQ(leaked(), QString()) << step.what << " reached the reader: " << qPrintable(heard());
  }
  EXPECT_FALSE(events.about(edit).isEmpty()) << "the reader is still told that the text changed";
  EXPECT_EQ(changes.value(0), "1") << "the screen hears each change the user makes";
  EXPECT_EQ(changes.last(), "") << "and the undo, not the text the screen gave";
}

TEST_F(SecretFieldTest, RevealedTheFieldShowsTheSecretAndHiddenAgainOnlyMasks) {
  QTest::keyClicks(edit, secret);
  field->setRevealed(true);
  EXPECT_EQ(edit->text(), secret);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
  QTest::keyClicks(edit, "42");
  EXPECT_EQ(field->text(), secret + "42");
  field->setRevealed(false);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->text(), HalvixSecretEdit::masked(secret + "42"));
  events.clear();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, "O!");
  EXPECT_EQ(field->text(), secret + "4O!");
  EXPECT_EQ(leaked(), QString()) << qPrintable(heard());
}

// Text that screens set on the line edit itself, as older code does, still
// becomes the secret and leaves only masks in the edit.
TEST_F(SecretFieldTest, TextSetOnTheLineEditBecomesTheSecret) {
  edit->setText(secret);
  EXPECT_EQ(edit->secret(), secret);
  EXPECT_EQ(edit->text(), HalvixSecretEdit::masked(secret));
  edit->clear();
  EXPECT_EQ(edit->secret(), QString());
}

}  // namespace
