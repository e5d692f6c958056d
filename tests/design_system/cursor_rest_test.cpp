// The text cursor rests after a while without input and a key wakes it.

#include "core/design_system/halvix_cursor_rest.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

TEST(CursorRest, TheCursorStopsBlinkingAfterAWhileWithoutInputAndAKeyWakesIt) {
  ScopedFakeClock clock;
  QStyleHints* hints = QGuiApplication::styleHints();
  // The platform value is kept for the later comparisons. It must be above zero, because zero is
  // what the test reads as a steady cursor.
  const int blink = hints->cursorFlashTime();
  ASSERT_GT(blink, 0);
  QLineEdit field;
  field.show();
  field.setFocus();
  {
    // The inner scope destroys the rest before the final check, while the clock and the field are
    // still alive.
    HalvixCursorRest rest;
    // Stopping one millisecond short and then adding it pins the exact moment the rest begins.
    clock.advance(HalvixCursorRest::restAfter - Millis(1));
    EXPECT_FALSE(rest.resting());
    EXPECT_EQ(hints->cursorFlashTime(), blink);
    clock.advance(Millis(1));
    EXPECT_TRUE(rest.resting());
    EXPECT_EQ(hints->cursorFlashTime(), 0) << "a steady cursor";

    QTest::keyClick(&field, Qt::Key_A);
    EXPECT_FALSE(rest.resting());
    EXPECT_EQ(hints->cursorFlashTime(), blink);
    EXPECT_EQ(field.text(), QStringLiteral("a")) << "the key still reaches the field";
    // The two halves around the click add up to a wait counted from the key, so staying awake
    // proves the click restarted it. The third half completes the wait counted from the click.
    clock.advance(HalvixCursorRest::restAfter / 2);
    QTest::mouseClick(&field, Qt::LeftButton);
    clock.advance(HalvixCursorRest::restAfter / 2);
    EXPECT_FALSE(rest.resting()) << "the click started the wait again";
    clock.advance(HalvixCursorRest::restAfter / 2);
    EXPECT_TRUE(rest.resting());
  }
  EXPECT_EQ(hints->cursorFlashTime(), blink) << "the platform's blink comes back when the rest goes";
}
