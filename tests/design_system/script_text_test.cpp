#include "core/design_system/halvix_script_text.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace {

TEST(ScriptText, RangesDecideFontAndDirection) {
  struct Case {
    const char* name;
    QString text;
    bool persian;
    bool rtl;
  } cases[] = {
      {"empty", QString(), false, false},
      {"latin", QStringLiteral("Hello there"), false, false},
      {"english with one persian word", QStringLiteral("Meet me at the \u06A9\u0627\u0641\u0647 at six"), true, true},
      {"arabic", QStringLiteral("\u0645\u0631\u062D\u0628\u0627"), true, true},
      {"hebrew keeps the font", QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), false, true},
      {"hebrew block start", QStringLiteral("a\u0590"), false, true},
      {"hebrew block end", QStringLiteral("a\u05FF"), false, true},
      {"extended arabic-indic digits alone", QStringLiteral("\u06F1\u06F2\u06F3"), true, true},
      {"arabic block start", QStringLiteral("\u0600"), true, true},
      {"arabic supplement", QStringLiteral("\u0750"), true, true},
      {"arabic supplement end", QStringLiteral("\u077F"), true, true},
      {"gap after supplement", QStringLiteral("\u0780"), false, false},  // Thaana
      {"extended-a", QStringLiteral("\u08A0"), true, true},
      {"extended-a end", QStringLiteral("\u08FF"), true, true},
      {"before hebrew", QStringLiteral("\u058F"), false, false},
      {"presentation forms a", QStringLiteral("\uFB50\uFDF2"), false, false},
      {"presentation forms b", QStringLiteral("\uFE70"), false, false},
      {"chinese", QStringLiteral("\u4F60\u597D"), false, false},
  };
  const QFont base(QStringLiteral("Inter"), 16);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HalvixScriptText::usesPersianScript(c.text), c.persian);
    EXPECT_EQ(HalvixScriptText::usesRtlScript(c.text), c.rtl);
    EXPECT_EQ(HalvixScriptText::directionFor(c.text), c.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QFont f = HalvixScriptText::styleFor(c.text, base);
    if (c.persian) {
      EXPECT_EQ(f.families(), QStringList{"YekanBakh"});
      EXPECT_EQ(f.pointSize(), base.pointSize());  // only the family changes
    } else {
      EXPECT_EQ(f, base);
    }
  }
}

}  // namespace
