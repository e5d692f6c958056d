/*
 * Checks how an input picks its text direction, first for whole strings with a fallback and then
 * for the strength of single code points.
 */
#include "core/design_system/widgets/auto_direction_input.h"

#include <gtest/gtest.h>

TEST(AutoDirectionInput, FirstStrongCharacterDecides) {
  struct Case {
    const char* text;
    // Where a strong character decides, the fallback is the opposite of the expected direction, so
    // merely returning the fallback would fail. Digits, spaces and empty text leave it standing.
    Qt::LayoutDirection fallback;
    Qt::LayoutDirection expected;
  } cases[] = {
      {"12 \u0633\u0644\u0627\u0645", Qt::LeftToRight, Qt::RightToLeft},
      {"123 456", Qt::RightToLeft, Qt::RightToLeft},
      {"123 456", Qt::LeftToRight, Qt::LeftToRight},
      {"\u0633\u0644\u0627\u0645 Hello", Qt::LeftToRight, Qt::RightToLeft},
      {"Hello \u0633\u0644\u0627\u0645", Qt::RightToLeft, Qt::LeftToRight},
      {"\u200F", Qt::LeftToRight, Qt::RightToLeft},
      {"\u200E", Qt::RightToLeft, Qt::LeftToRight},
      {"\u05E9\u05DC\u05D5\u05DD", Qt::LeftToRight, Qt::RightToLeft},
      {"\U0001F600 ok", Qt::RightToLeft, Qt::LeftToRight},
      {"\U0001E900", Qt::LeftToRight, Qt::RightToLeft},  // Adlam, beyond the BMP
      {"", Qt::RightToLeft, Qt::RightToLeft},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveInputTextDirection(QString::fromUtf8(c.text), c.fallback), c.expected) << c.text;
  }
  EXPECT_EQ(bidiStrengthOfRune(U'\u00AA'), BidiStrength::ltr);
  EXPECT_EQ(bidiStrengthOfRune(U'\u00A9'), BidiStrength::neutral);
  EXPECT_EQ(bidiStrengthOfRune(U'\u06F5'), BidiStrength::neutral);  // Persian digits are weak
}
