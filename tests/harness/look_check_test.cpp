/*
 * Builds a small widget page, breaks it in one way at a time and compares the list of problems
 * LookCheck gives back with the exact text expected. The parts are found by object name, so the
 * names in `both` and those Page sets have to agree. The Arabic tests reuse the same page with the
 * language "ar", and the mirroring test also hands in the places measured before anything moved.
 */
#include "support/look_check.h"

#include <QHash>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A page 400 wide with a title at the left and a button at the right, each
// breakage moving one of them where a reader would see the page broken.
struct Page {
  Page() {
    window.resize(400, 200);
    title = part("title", QRect(16, 16, 120, 24));
    button = part("button", QRect(300, 16, 80, 32));
  }
  // The parent owns the new widget and deletes it with the page; `place` is relative to that
  // parent.
  QWidget* part(const char* name, const QRect& place, QWidget* parent = nullptr) {
    auto* w = new QWidget(parent ? parent : &window);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(place);
    return w;
  }
  QWidget window;
  QWidget* title = nullptr;
  QWidget* button = nullptr;
};

const Shows both{.parts = {"title", "button"}};

TEST(LookCheckTest, AWholePageHasNoProblems) {
  Page page;
  EXPECT_TRUE(LookCheck::problems(&page.window, both, "en").isEmpty());
  // A part may hold another.
  page.part("inner", QRect(4, 4, 20, 10), page.title);
  EXPECT_TRUE(LookCheck::problems(&page.window, {.parts = {"title", "inner", "button"}}, "en").isEmpty());
}

TEST(LookCheckTest, NamesEachBrokenPart) {
  struct Case {
    const char* what;
    std::function<void(Page&)> breakIt;
    const char* problem;
  };
  // The numbers follow from Page. At x 360 the 80 wide button has 40 left inside the 400 wide
  // window. At (100, 20) it shares x 100 to 136 and y 20 to 40 with the title, so 36x20.
  const Case cases[] = {
      {"missing", [](Page& p) { p.button->setObjectName("other"); }, "\"button\" is not on the page"},
      {"hidden", [](Page& p) { p.button->hide(); }, "\"button\" is hidden"},
      {"no size", [](Page& p) { p.button->resize(0, 32); }, "\"button\" has no size"},
      {"past the edge", [](Page& p) { p.button->move(360, 16); }, "\"button\" is cut off: 40x32 of 80x32 seen"},
      {"overlapping", [](Page& p) { p.button->move(100, 20); }, "\"button\" overlaps \"title\" by 36x20"},
      {"under a scrolled frame's edge", [](Page& p) {
         // The frame ends at y 40 and the button at 16 + 32 = 48, so 24 of its 32 rows are seen
         // although the window itself is 200 high.
         auto* frame = p.part("frame", QRect(200, 0, 200, 40));
         p.button->setParent(frame);
         p.button->setGeometry(100, 16, 80, 32);
         // setParent() can leave a widget hidden, which would be reported in place of the cut.
         p.button->show();
       }, "\"button\" is cut off: 80x24 of 80x32 seen"},
  };
  for (const Case& c : cases) {
    Page page;
    c.breakIt(page);
    EXPECT_EQ(LookCheck::problems(&page.window, both, "en"), QStringList{QString::fromLatin1(c.problem)}) << c.what;
  }
}

TEST(LookCheckTest, InArabicEachSideIsTheOther) {
  Page page;
  const QHash<QString, QRect> leftToRight = LookCheck::places(&page.window, both.parts);
  // Mirrored: no problem.
  page.title->move(400 - 16 - 120, 16);
  // The button's mirrored x is 400 - 300 - 80 = 20.
  page.button->move(20, 16);
  EXPECT_TRUE(LookCheck::problems(&page.window, both, "ar", leftToRight).isEmpty());
  // The title left where it was.
  page.title->move(16, 16);
  // Clear of the title, which ends at x 136, so that no overlap joins the expected problem.
  page.button->move(150, 16);
  EXPECT_EQ(LookCheck::problems(&page.window, both, "ar", leftToRight),
            QStringList{"\"title\" stays on the left in Arabic"});
  // A picture or a map is the same both ways.
  Shows unmirrored = both;
  unmirrored.unmirrored = true;
  EXPECT_TRUE(LookCheck::problems(&page.window, unmirrored, "ar", leftToRight).isEmpty());
}

TEST(LookCheckTest, AnEnglishTextOnAnArabicPageIsNamed) {
  Page page;
  // The label is not among the listed parts, so its text has to be found inside one.
  auto* label = new QLabel(QStringLiteral("Save Profile"), page.title);
  label->setObjectName("label");
  page.window.show();
  const QStringList problems = LookCheck::problems(&page.window, both, "ar");
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems.first().contains("Save Profile")) << problems.first().toStdString();
  // A name shown is the data's own.
  EXPECT_TRUE(LookCheck::problems(&page.window, {.parts = both.parts, .ownTexts = {"Save Profile"}}, "ar").isEmpty());
}

}  // namespace
