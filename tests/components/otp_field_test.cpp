/*
 * Checks the six-digit code field at two levels: the static filter that reduces text to digits,
 * and the live widget driven by key events. The widget test takes one field through typing,
 * completion, correction and pasting, and each step builds on the text and the list of completions
 * left by the step before.
 */
#include "core/design_system/widgets/halvix_otp_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QtTest/QTest>

TEST(HalvixOtpField, FilterKeepsTheFirstSixDigits) {
  // Persian digits are dropped, not converted, so the entry made of two of them gives an empty
  // string.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"123456", "123456"}, {"123-456", "123456"}, {" 12 34 56 ", "123456"}, {"abc1d2", "12"},
      {"1234567", "123456"}, {"", ""},             {"\u06F1\u06F2", ""},      {"12345678901", "123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(HalvixOtpField::filter(QString::fromUtf8(c.in), 6), c.out) << c.in;
}

TEST(HalvixOtpField, CompletesOncePerDistinctCode) {
  QStringList completed;
  HalvixOtpField field(6, [&](const QString& code) { completed << code; });
  field.show();
  QApplication::setActiveWindow(&field);
  QLineEdit* input = field.input();
  input->setFocus();

  QTest::keyClicks(input, "12a 3-45");
  EXPECT_EQ(field.code(), "12345");
  EXPECT_TRUE(completed.isEmpty());
  EXPECT_EQ(field.activeBox(), 5);

  QTest::keyClicks(input, "6");
  EXPECT_EQ(completed, QStringList{"123456"});
  EXPECT_EQ(field.activeBox(), -1);  // all boxes filled

  // A seventh digit is refused; moving the caret does not complete again.
  QTest::keyClicks(input, "7");
  QTest::keyClick(input, Qt::Key_Left);
  QTest::keyClick(input, Qt::Key_Home);
  EXPECT_EQ(field.code(), "123456");
  EXPECT_EQ(completed.size(), 1);

  input->setCursorPosition(6);
  // Deleting a digit makes box 5, the last of six counted from zero, active again, and a different
  // digit there completes a second time.
  QTest::keyClick(input, Qt::Key_Backspace);
  EXPECT_EQ(field.activeBox(), 5);
  QTest::keyClicks(input, "9");
  EXPECT_EQ(completed, QStringList({"123456", "123459"}));

  // Pasting a code written as two groups yields the six digits.
  input->clear();
  input->insert(QStringLiteral("654-321 extra 99"));
  EXPECT_EQ(field.code(), "654321");
  EXPECT_EQ(completed.last(), "654321");
  EXPECT_EQ(completed.size(), 3);
}

TEST(HalvixOtpField, NoActiveBoxWithoutFocus) {
  HalvixOtpField field(6, {});
  EXPECT_EQ(field.activeBox(), -1);
  // Six boxes of 44 and five gaps of 8 make a width of 304.
  EXPECT_EQ(field.sizeHint(), QSize(6 * 44 + 5 * 8, 52));
}
