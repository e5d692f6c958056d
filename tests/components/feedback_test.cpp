/*
 * Drives the widgets as a user or a layout would and checks what they report, how they measure and
 * which pixels they draw. Most tests first put a design in effect through useComponentDesign, then
 * build widgets on the stack and compare them with the theme's colours or with a stock Qt widget
 * set up alike. The theme, the reduced-motion switch, the app bar's navigation and the
 * application's layout direction are shared by the whole process. Tests that change the last three
 * put them back, and a test that depends on a theme has to set it before it reads colours.
 */
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"

#include "component_test_support.h"
#include "pixmap_cache_use.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFontInfo>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QTest>

namespace {


// Returns the application's colours as they are at the call, by value. A copy taken before
// useComponentDesign still holds the previous design, so call it after the switch.
HalvixColors current() { return hv(); }

}  // namespace

// Runs one row per design. The pill is built after the design is set, and the expected colours are
// read from the same theme, so the table holds just the traits that differ.
TEST(HalvixFeedback, StatusPillPerDesign) {
  struct Case {
    HalvixDesign design;
    HalvixStatus status;
    qreal radius;
    bool bordered;
    bool glows;
  } cases[] = {
      {HalvixDesign::daylight, HalvixStatus::online, 10, true, false},
      {HalvixDesign::tidal, HalvixStatus::online, 999, false, false},
      {HalvixDesign::velocity, HalvixStatus::live, 999, false, true},
      {HalvixDesign::horizon, HalvixStatus::live, 999, false, false},
  };
  for (const auto& c : cases) {
    useComponentDesign(c.design);
    HalvixStatusPill pill(c.status, QStringLiteral("Online"));
    const auto look = pill.look();
    const HalvixColors colors = current();
    EXPECT_EQ(look.radius, c.radius);
    EXPECT_EQ(look.borderWidth > 0, c.bordered);
    EXPECT_EQ(look.shadows.size() == 1, c.glows);
    // Daylight fills the pill with the plain surface colour; the other designs tint it with the
    // status colour at 14 percent of its own alpha, so an opaque colour ends at 0.14. The
    // comparison is exact, which is why the tint is built as a QColor with the same rounding.
    EXPECT_EQ(look.fill, c.design == HalvixDesign::daylight ? colors.surface : [&] {
      QColor f = halvixStatusColor(colors, c.status);
      f.setAlphaF(f.alphaF() * 0.14);
      return f;
    }());
    EXPECT_EQ(pill.isPulsing(), c.status == HalvixStatus::live);
    EXPECT_EQ(look.shownLabel, colors.s().trackedLabels ? "ONLINE" : "Online");
  }
}

TEST(HalvixFeedback, SmallRules) {
  // Percentages round half up: 0.125 is 12.5 and gives 13%, 0.005 is 0.5 and gives 1%. Values over
  // one are not cut off, so 1.2 reads 120%. Persian gets its own digits and percent sign, while
  // "ar" keeps 13%.
  EXPECT_EQ(HalvixProgressBar::percentText(0.125), "13%");
  EXPECT_EQ(HalvixProgressBar::percentText(0), "0%");
  EXPECT_EQ(HalvixProgressBar::percentText(1.2), "120%");
  EXPECT_EQ(HalvixProgressBar::percentText(0.005), "1%");
  EXPECT_EQ(HalvixProgressBar::percentText(0.125, QStringLiteral("fa")), QString::fromUtf8("۱۳٪"));
  EXPECT_EQ(HalvixProgressBar::percentText(0.125, QStringLiteral("ar")), "13%");

  // Each step adds 60 ms up to the sixth: index 3 waits 180 ms, index 6 waits 360, and index 10
  // waits the same 360 so that a long list does not keep its end hidden.
  EXPECT_EQ(HvReveal::staggerDelay(0), Millis(0));
  EXPECT_EQ(HvReveal::staggerDelay(3), Millis(180));
  EXPECT_EQ(HvReveal::staggerDelay(6), Millis(360));
  EXPECT_EQ(HvReveal::staggerDelay(10), Millis(360));

  // One digit gives the smallest badge, 18 pixels wide; a longer number widens it.
  EXPECT_EQ(HalvixBadge(QStringLiteral("1")).sizeHint().width(), 18);
  EXPECT_GT(HalvixBadge(QStringLiteral("1284")).sizeHint().width(), 18);
}

TEST(HalvixFeedback, RevealAppearsAtOnceWithReducedMotion) {
  // Neither wrapper is shown and no events run, so `progress` is what construction left: complete
  // with motion reduced, zero and not started otherwise, in spite of the same 360 ms delay.
  // Setting the switch back also restores it for later tests.
  HalvixMotion::setReduced(true);
  HvReveal reveal(new QLabel(QStringLiteral("x")), Millis(360));
  EXPECT_EQ(reveal.progress(), 1);
  HalvixMotion::setReduced(false);
  HvReveal later(new QLabel(QStringLiteral("y")), Millis(360));
  EXPECT_EQ(later.progress(), 0);
  EXPECT_FALSE(later.hasStarted());
}

// Turning motion off while things move: the entrance ends where it would
// have, and the live dot stops lit until motion is back.
TEST(HalvixFeedback, MotionSettingReachesWhatIsAlreadyMoving) {
  HalvixMotion::setReduced(false);
  HvReveal reveal(new QLabel(QStringLiteral("x")), Millis(360));
  HalvixStatusPill pill(HalvixStatus::live, QStringLiteral("Live"));
  ASSERT_EQ(reveal.progress(), 0);
  ASSERT_TRUE(pill.isPulsing());
  HalvixMotion::setReduced(true);
  EXPECT_EQ(reveal.progress(), 1);
  EXPECT_FALSE(pill.isPulsing());
  // The two differ on the way back. The pulse is a loop and resumes, but the entrance happens
  // once, so its progress stays at 1 instead of falling back to 0.
  HalvixMotion::setReduced(false);
  EXPECT_TRUE(pill.isPulsing());
  EXPECT_EQ(reveal.progress(), 1) << "a shown child stays shown";
}
// A loading shimmer or spinner ticks only while it can be seen: on a page
// that is not shown, or in a hidden window, its clock sleeps.
TEST(HalvixFeedback, LoadingMarksTickOnlyWhileShown) {
  // Factories, not widgets: the stacked widget made in each pass destroys its pages, and the mark
  // with them.
  const std::vector<std::pair<const char*, std::function<QWidget*()>>> marks = {
      {"skeleton", [] { return new HalvixSkeleton(120, 14, 7); }},
      {"spinner", [] { return new HalvixSpinner(24); }},
  };
  for (const auto& [name, make] : marks) {
    SCOPED_TRACE(name);
    // The first page added becomes the current one, so the label is in front and the page with the
    // mark starts behind it.
    QStackedWidget pages;
    pages.addWidget(new QLabel(QStringLiteral("x")));
    auto* loading = new QWidget;
    QWidget* mark = make();
    mark->setParent(loading);
    pages.addWidget(loading);
    // Finds the clock as a QTimer child of the mark and reads it straight away. A mark without
    // such a child would make this a null dereference, so the timer has to exist from construction
    // on.
    const auto ticking = [mark] { return mark->findChild<QTimer*>()->isActive(); };
    EXPECT_FALSE(ticking()) << "made, never shown";
    pages.show();
    EXPECT_FALSE(ticking()) << "on the page behind";
    pages.setCurrentWidget(loading);
    EXPECT_TRUE(ticking());
    pages.setCurrentIndex(0);
    EXPECT_FALSE(ticking());
    pages.setCurrentWidget(loading);
    // The loading page is still the current one here. Hiding the window alone has to stop the
    // clock, and the hide reaches the children within the call, so no event loop is needed before
    // the check.
    pages.hide();
    EXPECT_FALSE(ticking()) << "in a hidden window";
  }
}

// What the wrapper holds may grow after it is shown (an answer arrives): the
// column it sits in makes room, and shrinking gives the room back.
TEST(HalvixFeedback, RevealFollowsItsChildsSize) {
  // Reduced motion takes the entrance out of the picture, so the heights read below are final ones
  // and not steps of an animation.
  HalvixMotion::setReduced(true);
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  auto* child = new QLabel(QStringLiteral("one line"));
  auto* reveal = new HvReveal(child, Millis(0));
  // With a fixed vertical policy the layout gives the wrapper exactly its size hint, and the
  // stretch below takes the rest of the 600 pixels. The wrapper's height therefore shows whether
  // its hint followed the child.
  reveal->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout->addWidget(reveal);
  layout->addStretch();
  column.resize(300, 600);
  column.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
  const int oneLine = reveal->height();
  // First growth, then shrinking: six lines, then one, which must end at the height measured at
  // the start.
  for (int lines : {6, 1}) {
    child->setText(QStringList(lines, QStringLiteral("line")).join(u'\n'));
    // A changed size hint reaches the column through a posted layout request, so events have to
    // run before the heights are read.
    QTest::qWait(20);
    EXPECT_EQ(reveal->height(), child->sizeHint().height()) << lines << " lines";
    EXPECT_EQ(child->height(), reveal->height()) << lines << " lines";
  }
  EXPECT_EQ(reveal->height(), oneLine);
  HalvixMotion::setReduced(false);
}


TEST(HalvixFeedback, BannerParts) {
  useComponentDesign(HalvixDesign::tidal);
  // The markup in the text must be shown as typed. The label's format is checked because QLabel's
  // automatic detection would turn it into bold. Title label and close button stay null until a
  // title or a close callback is given.
  HalvixBanner plain(QStringLiteral("<b>Hub</b> offline"), HalvixTone::warning);
  EXPECT_EQ(plain.titleLabel(), nullptr);
  EXPECT_EQ(plain.closeButton(), nullptr);
  auto* message = plain.findChild<QLabel*>(QStringLiteral("halvix-banner-message"));
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  int closed = 0;
  HalvixBanner closable(QStringLiteral("Saved"), HalvixTone::success, QStringLiteral("Done"));
  closable.setOnClose([&] { ++closed; });
  closable.show();
  QTest::mouseClick(closable.closeButton(), Qt::LeftButton);
  EXPECT_EQ(closed, 1);
}

// The same chip is asked for its look before and after the design changes, which shows that it
// follows the theme without being rebuilt: a glow and full rounding in velocity, no shadow and a
// radius of 10 in daylight.
TEST(HalvixInputs, ChipsAndSegmentsPerDesign) {
  useComponentDesign(HalvixDesign::velocity);
  HalvixChip chip(QStringLiteral("Open"), HalvixTone::primary, true);
  EXPECT_EQ(chip.look().shadows.size(), 1);
  EXPECT_EQ(chip.look().radius, 999);
  useComponentDesign(HalvixDesign::daylight);
  EXPECT_TRUE(chip.look().shadows.isEmpty());
  EXPECT_EQ(chip.look().radius, 10);
  chip.setSelected(false);
  EXPECT_EQ(chip.look().fill, current().surfaceAlt);

  QStringList picked;
  HalvixSegmented seg(QStringLiteral("day"), {{"day", "Day"}, {"week", "Week"}},
                      [&](const QString& k) { picked << k; });
  // The segment rectangles depend on the widget's size, so it gets its natural size before they
  // are used to aim the clicks.
  seg.resize(seg.sizeHint());
  seg.show();
  QTest::mouseClick(&seg, Qt::LeftButton, {}, seg.segmentRect(0).center().toPoint());
  QTest::mouseClick(&seg, Qt::LeftButton, {}, seg.segmentRect(1).center().toPoint());
  EXPECT_EQ(picked, QStringList({"day", "week"}));  // the selected one reports again
}

// The controls report what a tap asks for. A checked box reports false, and a radio button that is
// already picked reports its value again.
TEST(HalvixInputs, TogglesReportAndIgnoreAsTold) {
  std::optional<bool> checked;
  HalvixCheckbox box(true, [&](bool v) { checked = v; }, QStringLiteral("Remember me"));
  box.tap();
  EXPECT_EQ(checked, false);

  QVariantList radios;
  HalvixRadio radio(2, 2, [&](const QVariant& v) { radios << v; });
  radio.tap();
  EXPECT_EQ(radios, QVariantList{2});

  // A switch without a callback has nobody to take the change, so a click leaves its value as it
  // was.
  HalvixSwitch inert(true);
  inert.resize(inert.sizeHint());
  inert.show();
  QTest::mouseClick(&inert, Qt::LeftButton);
  EXPECT_TRUE(inert.value());

  // The shown value is held within the range: 3 with a maximum of 2 shows 2, and -1 shows 0.
  HalvixSlider slider(3, 2, {});
  EXPECT_EQ(slider.shownValue(), 2);
  slider.setValue(-1);
  EXPECT_EQ(slider.shownValue(), 0);
}

// A press picks the value under the pointer; in a right-to-left layout the
// track starts at the right.
TEST(HalvixInputs, SliderFollowsTheLayoutDirection) {
  useComponentDesign(HalvixDesign::tidal);
  struct Case {
    Qt::LayoutDirection direction;
    int x;
    qreal value;
  };
  // The slider is 220 pixels wide and its track runs from x = 10 to x = 210. Left to right, x = 60
  // is 50 of 200 pixels along, so 25 of 100. Right to left the distance counts from 210, so the
  // same x is 150 of 200 and gives 75.
  const std::vector<Case> cases = {
      {Qt::LeftToRight, 10, 0},  {Qt::LeftToRight, 60, 25},  {Qt::LeftToRight, 210, 100},
      {Qt::RightToLeft, 210, 0}, {Qt::RightToLeft, 60, 75},  {Qt::RightToLeft, 10, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.direction == Qt::RightToLeft ? "rtl " : "ltr ") << c.x);
    // Starts outside the range, so a press that reports nothing cannot pass as the value 0.
    qreal picked = -1;
    HalvixSlider slider(50, 100, [&](qreal v) { picked = v; });
    slider.setLayoutDirection(c.direction);
    slider.resize(220, 32);
    slider.show();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(c.x, 16));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(c.x, 16));
    EXPECT_DOUBLE_EQ(picked, c.value);
    // The knob is drawn where the value lies.
    slider.setValue(c.value);
    QImage frame(slider.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    slider.render(&frame);
    // The value was set by hand before drawing, so the picture does not depend on what the press
    // left in the slider. At the ends of the track the sample moves two pixels inwards: x = 10 is
    // read at 12, and 210 at 208.
    EXPECT_EQ(frame.pixelColor(std::clamp(c.x, 12, 208), 16), current().primary);
  }
}

// With both messages set the error wins, in the label and in the border colour. Clearing it brings
// back the caption and the normal border, so the field has to keep the caption while the error
// shows.
TEST(HalvixInputs, TextFieldMessagesAndDirection) {
  useComponentDesign(HalvixDesign::tidal);
  HalvixTextFieldOptions o;
  o.caption = QStringLiteral("Caption");
  o.errorText = QStringLiteral("Wrong");
  HalvixTextField field(o);
  field.show();
  EXPECT_EQ(field.messageLabel()->text(), "Wrong");
  EXPECT_EQ(field.messageLabel()->palette().color(QPalette::WindowText), current().alert);
  EXPECT_EQ(field.frame()->look().border, current().alert);
  field.setErrorText(std::nullopt);
  EXPECT_EQ(field.messageLabel()->text(), "Caption");
  EXPECT_EQ(field.frame()->look().border, current().borderStrong);

  auto* edit = qobject_cast<QLineEdit*>(field.editor());
  // The text starts with Persian digits, which carry no strong direction. The first letter
  // decides, and it is Arabic script, so the editor turns right to left. An empty editor goes back
  // to left to right.
  edit->setText(QString::fromUtf8("\u06F1\u06F2 \u0633\u0644\u0627\u0645"));
  EXPECT_EQ(edit->layoutDirection(), Qt::RightToLeft);
  edit->clear();
  EXPECT_EQ(edit->layoutDirection(), Qt::LeftToRight);

  // Masking overrides the line count: four lines are asked for, but the field stays a single-line
  // edit, which the cast to QLineEdit below depends on.
  HalvixTextFieldOptions secret;
  secret.obscure = true;
  secret.maxLines = 4;
  HalvixTextField password(secret);
  EXPECT_FALSE(password.isMultiLine());
  // Masked text does not choose the direction by its letters. The same kind of text turns a plain
  // field right to left, but here the editor keeps the direction of its surroundings.
  qobject_cast<QLineEdit*>(password.editor())->setText(QString::fromUtf8("\u0633\u0644\u0627\u0645"));
  EXPECT_EQ(password.editor()->layoutDirection(), Qt::LeftToRight);

  HalvixTextFieldOptions notes;
  notes.maxLines = 3;
  HalvixTextField multi(notes);
  EXPECT_TRUE(multi.isMultiLine());
  EXPECT_TRUE(multi.editor()->inputMethodHints() & Qt::ImhMultiLine);
}

// The columns an editor draws its text in (its text colour, not a focus
// border), rendered over white.
std::pair<int, int> inkColumns(QWidget* editor) {
  // Rendering into an image of its own makes the result independent of the screen and of what lies
  // behind the editor.
  QImage image(editor->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  editor->render(&image);
  const QColor ink = editor->palette().color(QPalette::Text);
  // Start values for an empty result: if no pixel matches, left stays at the width and right at
  // -1, so left > right tells the caller that nothing was drawn.
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor px = image.pixelColor(x, y);
      // Adds up the differences of the three channels. Below 90 a pixel is near enough to the text
      // colour to count, which lets in slightly softened glyph edges but not the white ground.
      if (std::abs(px.red() - ink.red()) + std::abs(px.green() - ink.green()) + std::abs(px.blue() - ink.blue()) < 90) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  return {left, right};
}

// Two separate rules are checked. Where the text stands follows the window: the right half in a
// right-to-left page, the left half otherwise. How it reads follows the letters typed, except for
// masks, which take the window's direction. The light theme keeps the text dark against the white
// that inkColumns renders over.
TEST(HalvixInputs, TypedTextStandsAtTheWindowsReadingStartAndReadsInItsOwnDirection) {
  useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::light);
  const QString latin = QStringLiteral("sam@halvix.test");
  const QString arabic = QString::fromUtf8("\u0633\u0627\u0645 \u0645\u062B\u0627\u0644");
  enum class Kind { text, secret, notes, search };
  struct Case {
    const char* name;
    Kind kind;
    Qt::LayoutDirection window;
    QString typed;
    Qt::LayoutDirection reads;
  } cases[] = {
      {"Latin in an Arabic window", Kind::text, Qt::RightToLeft, latin, Qt::LeftToRight},
      {"Arabic in an Arabic window", Kind::text, Qt::RightToLeft, arabic, Qt::RightToLeft},
      {"Arabic in an English window", Kind::text, Qt::LeftToRight, arabic, Qt::RightToLeft},
      {"Latin in an English window", Kind::text, Qt::LeftToRight, latin, Qt::LeftToRight},
      {"masks in an Arabic window", Kind::secret, Qt::RightToLeft, arabic, Qt::RightToLeft},
      {"Latin notes in an Arabic window", Kind::notes, Qt::RightToLeft, latin, Qt::LeftToRight},
      {"a Latin search in an Arabic window", Kind::search, Qt::RightToLeft, latin, Qt::LeftToRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget page;
    page.setLayoutDirection(c.window);
    auto* column = new QVBoxLayout(&page);
    QWidget* editor = nullptr;
    // The search field is filled by key presses once it is shown, the others by setText before
    // that, so both ways of getting text in are covered.
    if (c.kind == Kind::search) {
      auto* search = new HalvixSearchField(QStringLiteral("Search"));
      column->addWidget(search);
      editor = search->editor();
    } else {
      HalvixTextFieldOptions o;
      o.obscure = c.kind == Kind::secret;
      // Three lines make the field a multi-line editor, one keeps it a line edit, so the placement
      // rule is tested on both kinds.
      o.maxLines = c.kind == Kind::notes ? 3 : 1;
      auto* field = new HalvixTextField(o);
      column->addWidget(field);
      field->setText(c.typed);
      editor = field->editor();
    }
    // The page is wide enough for the short samples to fit in one half of the editor. The checks
    // compare against the middle, so longer samples would need a wider page.
    page.resize(420, 200);
    page.show();
    // Lets the layout give the editor its final size before its ink is measured.
    QCoreApplication::processEvents();
    if (c.kind == Kind::search) QTest::keyClicks(editor, c.typed);
    EXPECT_EQ(editor->layoutDirection(), c.reads);
    const auto [left, right] = inkColumns(editor);
    // Must come before the position checks: with nothing drawn, left is the full width, and the
    // right-to-left check would pass on an empty picture.
    ASSERT_LE(left, right) << "nothing drawn";
    if (c.window == Qt::RightToLeft)
      EXPECT_GT(left, editor->width() / 2) << "ink from " << left << " to " << right << " of " << editor->width();
    else
      EXPECT_LT(right, editor->width() / 2) << "ink from " << left << " to " << right << " of " << editor->width();
  }
}

// Covers a field that already holds text when the window turns. Just the page's direction is
// changed, so the field has to notice the inherited change and move its text to the other side.
// The Latin text goes on reading left to right.
TEST(HalvixInputs, TypedTextMovesWithTheWindowsDirection) {
  useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::light);
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  auto* field = new HalvixTextField;
  column->addWidget(field);
  field->setText(QStringLiteral("gpt-4o-mini"));
  page.resize(420, 120);
  page.show();
  QCoreApplication::processEvents();
  EXPECT_LT(inkColumns(field->editor()).second, field->editor()->width() / 2);
  page.setLayoutDirection(Qt::RightToLeft);  // the language switched to Arabic
  QCoreApplication::processEvents();
  EXPECT_GT(inkColumns(field->editor()).first, field->editor()->width() / 2);
  EXPECT_EQ(field->editor()->layoutDirection(), Qt::LeftToRight);
}

TEST(HvDeviceCard, ReachBusyAndTaps) {
  useComponentDesign(HalvixDesign::velocity);
  int cardTaps = 0, iconTaps = 0;
  // The card starts both unreachable and busy, so one object can show the offline colours first
  // and then, once busy is cleared, the two separate taps.
  HvDeviceCardOptions o;
  o.iconAsset = hvIotIconAsset(QStringLiteral("kettle"));
  o.title = QStringLiteral("Kettle");
  o.reachable = false;
  o.busy = true;
  o.onTap = [&] { ++cardTaps; };
  o.onIconTap = [&] { ++iconTaps; };
  HvDeviceCard card(o);
  card.resize(220, 168);
  card.show();
  EXPECT_EQ(card.reachColor(), current().offline);
  // The border is the reach colour at 26 percent of its own alpha, and the comparison with the
  // card's look is exact.
  QColor border = current().offline;
  border.setAlphaF(border.alphaF() * 0.26);
  EXPECT_EQ(card.look().border, border);
  QTest::mouseClick(card.iconTile(), Qt::LeftButton);
  EXPECT_EQ(iconTaps, 0);
  EXPECT_EQ(cardTaps, 0);  // the busy tile keeps the tap
  card.setBusy(false);
  QTest::mouseClick(card.iconTile(), Qt::LeftButton);
  EXPECT_EQ(iconTaps, 1);
  EXPECT_EQ(cardTaps, 0);
  // A point near the bottom of the 168-pixel-high card, away from the icon tile, so the tap
  // belongs to the card itself.
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(110, 150));
  EXPECT_EQ(cardTaps, 1);
  EXPECT_EQ(card.titleLabel()->text(), "Kettle");
  // No subtitle was given, so the card has no label for one, not an empty label.
  EXPECT_EQ(card.subtitleLabel(), nullptr);
}

TEST(HalvixAppBar, BackButtonFollowsTheNavigator) {
  bool canPop = false;
  int pops = 0;
  // The navigation hooks belong to the class, not to one bar. They capture this test's locals by
  // reference, so they must be gone before the function returns.
  HalvixAppBar::setNavigation({[&](const QWidget*) { return canPop; }, [&](QWidget*) { ++pops; }});
  HalvixAppBar first(QStringLiteral("Home"));
  first.show();
  EXPECT_EQ(first.backButton(), nullptr);
  // Has to change before the second bar is made and shown, since that bar asks whether there is a
  // page to go back to.
  canPop = true;
  HalvixAppBar pushed(QStringLiteral("Details"));
  pushed.show();
  ASSERT_NE(pushed.backButton(), nullptr);
  QTest::mouseClick(pushed.backButton(), Qt::LeftButton);
  EXPECT_EQ(pops, 1);
  // Empties the hooks while `canPop` and `pops` still exist; a later app bar would otherwise call
  // into dead locals.
  HalvixAppBar::setNavigation({});
}

// Captions and one-line labels measure as plain labels do, however often
// they are asked.
TEST(HalvixInputs, CaptionsMeasureAsPlainLabelsDo) {
  useComponentDesign(HalvixDesign::tidal);
  struct Case {
    const char* text;
    int pixelSize;
    QMargins margins;
  };
  const Case cases[] = {
      {"Threshold °C", 13, {}},
      {"Sustain for (min)", 15, {2, 3, 4, 5}},
      {"حد آستانه", 13, {0, 3, 0, 3}},
  };
  for (const Case& c : cases) {
    // Each label measured twice: the second answer comes from what the
    // first one measured.
    for (int round = 0; round < 2; ++round) {
      // New labels are made in both rounds with equal text and font, so a measurement can carry
      // over to the second round only if it is kept outside the label.
      HalvixTextLabel ours(QString::fromUtf8(c.text));
      QLabel plain(QString::fromUtf8(c.text));
      plain.setTextFormat(Qt::PlainText);
      for (QLabel* l : {static_cast<QLabel*>(&ours), &plain}) {
        // Changes the pixel size alone and keeps the rest of the label's font, so both labels must
        // start from the same family and weight for the hints to agree.
        QFont f = l->font();
        f.setPixelSize(c.pixelSize);
        l->setFont(f);
      }
      ours.setContentsMargins(c.margins);
      // Copies the margins back from our label instead of using the table's, so both are measured
      // with what our label really has.
      plain.setContentsMargins(ours.contentsMargins());
      EXPECT_EQ(ours.sizeHint(), plain.sizeHint()) << c.text;
      EXPECT_EQ(ours.minimumSizeHint(), plain.minimumSizeHint()) << c.text;
    }
  }
  // A wrapped label is QLabel's own.
  const QString words = QStringLiteral("Add a valid phone and e-mail in your account to use text messages and mail.");
  HalvixTextLabel wrapped(words);
  wrapped.setWordWrap(true);
  QLabel plain(words);
  plain.setWordWrap(true);
  // Takes over our label's font, since the two classes need not start with the same one.
  plain.setFont(wrapped.font());
  EXPECT_EQ(wrapped.sizeHint(), plain.sizeHint());

  // A field's caption is measured the same way, and a field without a
  // message makes its message label only when asked for it.
  HalvixTextFieldOptions o;
  o.label = QStringLiteral("Rule name (optional)");
  HalvixTextField field(o);
  auto* caption = field.findChild<QLabel*>(QStringLiteral("halvix-field-label"));
  ASSERT_TRUE(caption);
  // Built from the caption's actual text and font, so the check does not repeat how the field
  // styles its caption.
  QLabel same(caption->text());
  same.setTextFormat(Qt::PlainText);
  same.setFont(caption->font());
  EXPECT_EQ(caption->sizeHint(), same.sizeHint());
  EXPECT_FALSE(field.findChild<QLabel*>(QStringLiteral("halvix-field-message")));
  field.setErrorText(QStringLiteral("Required"));
  ASSERT_TRUE(field.findChild<QLabel*>(QStringLiteral("halvix-field-message")));
  EXPECT_EQ(field.messageLabel()->text(), "Required");
}

// Wrapped labels measure as plain wrapped labels do, at every width a layout
// asks and for their size hints, the second time from what the first
// measured; a label changed afterwards or given a style sheet's font is
// measured anew.
TEST(HalvixInputs, WrappedLabelsMeasureAsPlainLabelsDo) {
  // Sets three labels up alike: ours, a stock QLabel as the reference, and a HalvixPlainLabel.
  // Whatever affects wrapping must be equal on them before anything is measured, and that covers
  // font, margins, width limits and alignment.
  useComponentDesign(HalvixDesign::tidal);
  struct Case {
    const char* text;
    int pixelSize;
    QMargins contents;
    int margin;
    int minimumWidth;
    int maximumWidth;
    Qt::Alignment alignment;  // none: the label's own
  };
  const Case cases[] = {
      {"Add a valid phone and e-mail in your account to use text messages and mail.", 13, {}, 0, 0, QWIDGETSIZE_MAX, {}},
      {"Short", 15, {2, 3, 4, 5}, 0, 0, QWIDGETSIZE_MAX, {}},
      {"What an assistant may read here, and what it may change once you let it act for you", 12, {}, 3, 0, 260, {}},
      {"A line\nand another\twith a tab in it", 14, {0, 1, 0, 1}, 0, 90, QWIDGETSIZE_MAX, Qt::AlignCenter},
      {"Antidisestablishmentarianism-without-a-break and more", 13, {}, 0, 0, QWIDGETSIZE_MAX, Qt::AlignRight | Qt::AlignTop},
      {"برای استفاده از پیامک، یک شماره تلفن معتبر در حساب خود وارد کنید", 13, {}, 0, 0, QWIDGETSIZE_MAX, {}},
  };
  // The list reaches from no width at all to Qt's largest. At 37 pixels long words do not fit, and
  // at 2000 the shorter texts stand on one line.
  const int widths[] = {0, 37, 120, 333, 2000, QWIDGETSIZE_MAX};
  for (const Case& c : cases) {
    for (int round = 0; round < 2; ++round) {
      HalvixTextLabel ours(QString::fromUtf8(c.text));
      ours.setWordWrap(true);
      QLabel plain(QString::fromUtf8(c.text));
      plain.setTextFormat(Qt::PlainText);
      plain.setWordWrap(true);
      // An empty alignment is false, which leaves our label's own alignment in place. The
      // reference then copies whichever one resulted.
      if (c.alignment) ours.setAlignment(c.alignment);
      plain.setAlignment(ours.alignment());
      // A plain label of ours keeps QLabel's alignment.
      HalvixPlainLabel asIs(QString::fromUtf8(c.text));
      asIs.setTextFormat(Qt::PlainText);
      asIs.setWordWrap(true);
      asIs.setAlignment(ours.alignment());
      for (QLabel* l : {static_cast<QLabel*>(&ours), &plain, static_cast<QLabel*>(&asIs)}) {
        QFont f = l->font();
        f.setPixelSize(c.pixelSize);
        l->setFont(f);
        l->setMargin(c.margin);
        l->setMinimumWidth(c.minimumWidth);
        l->setMaximumWidth(c.maximumWidth);
      }
      // The case's margins are added to what the label has already, not put in their place. The
      // other two labels then copy the sum.
      ours.setContentsMargins(ours.contentsMargins() + c.contents);
      plain.setContentsMargins(ours.contentsMargins());
      asIs.setContentsMargins(ours.contentsMargins());
      for (const QLabel* l : {static_cast<const QLabel*>(&ours), static_cast<const QLabel*>(&asIs)}) {
        EXPECT_EQ(l->sizeHint(), plain.sizeHint()) << c.text;
        EXPECT_EQ(l->minimumSizeHint(), plain.minimumSizeHint()) << c.text;
        for (int w : widths) EXPECT_EQ(l->heightForWidth(w), plain.heightForWidth(w)) << c.text << " at " << w;
      }
    }
  }

  // What changes the text's layout is measured again.
  const QString words = QStringLiteral("Every device you own, and each one shared with you, listed here");
  HalvixTextLabel ours(words);
  ours.setWordWrap(true);
  QLabel plain(words);
  plain.setWordWrap(true);
  plain.setAlignment(ours.alignment());
  // Compares the two labels as they stand at the call, so it is run again after each change. An
  // answer remembered from before the change would differ from the fresh QLabel measurement.
  const auto same = [&](const char* step) {
    EXPECT_EQ(ours.sizeHint(), plain.sizeHint()) << step;
    EXPECT_EQ(ours.minimumSizeHint(), plain.minimumSizeHint()) << step;
    EXPECT_EQ(ours.heightForWidth(150), plain.heightForWidth(150)) << step;
  };
  same("plain");
  for (QLabel* l : {static_cast<QLabel*>(&ours), &plain}) l->setText(words + QStringLiteral(" and a few words more"));
  same("longer text");
  QWidget page;
  // The style sheet reaches the labels through their parent. Moving them into the page raises
  // their font to 22 pixels with no setFont call, so a remembered size must not be used just
  // because the text is the same.
  page.setStyleSheet(QStringLiteral("QLabel { font-size: 22px; }"));
  ours.setParent(&page);
  plain.setParent(&page);
  same("a style sheet's font");
  // Needed before the scope ends: `page` was declared last and is destroyed first, and it would
  // delete its children, which here are objects on the stack.
  ours.setParent(nullptr);
  plain.setParent(nullptr);

  // Selectable text is laid out as a document, by QLabel.
  HalvixTextLabel selectable(words);
  QLabel document(words);
  for (QLabel* l : {static_cast<QLabel*>(&selectable), &document}) {
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  // Copied so that the two differ in class alone; the selection flag and the wrapping are set on
  // both in the loop above.
  document.setAlignment(selectable.alignment());
  EXPECT_EQ(selectable.sizeHint(), document.sizeHint());
  EXPECT_EQ(selectable.heightForWidth(150), document.heightForWidth(150));
}

TEST(HalvixPaint, AFilledFrameMatchesTheStrokedOutline) {
  // Opaque and see-through frames of width 1 and 2, as fields draw them.
  struct Case {
    QColor frame;
    qreal width;
  };
  // The see-through frame is the demanding case. A stroke lies half over the fill and half over
  // the background, so its blended colour differs between the two halves, and fillFramed has to
  // match that.
  const Case cases[] = {{QColor(40, 90, 200), 1}, {QColor(255, 255, 255, 90), 1}, {QColor(200, 60, 40), 2}};
  for (const Case& c : cases) {
    // Moves the box in by half the frame's width, since a stroke is centred on its path. For width
    // 1 the box runs from 0.5 to 219.5 and the stroke covers 0 to 220, just inside the image.
    const QRectF box = QRectF(0, 0, 220, 48).adjusted(c.width / 2, c.width / 2, -c.width / 2, -c.width / 2);
    // Draws the same frame by either method on the same dark ground, so a difference between two
    // images comes from the method.
    auto draw = [&](bool filled) {
      QImage image(220, 48, QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor(30, 30, 30));
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      if (filled) {
        HalvixPaint::fillFramed(p, box, 12, QColor(250, 250, 245), c.frame, c.width);
      } else {
        const QPainterPath shape = HalvixPaint::roundedRect(box, 12);
        p.fillPath(shape, QColor(250, 250, 245));
        p.strokePath(shape, QPen(c.frame, c.width));
      }
      return image;
    };
    const QImage filled = draw(true);
    const QImage stroked = draw(false);
    // Along the sides the two are the same; round the corners, antialiased
    // pixels may be covered a little differently.
    int sides = 0;
    int corners = 0;
    for (int y = 0; y < filled.height(); ++y)
      for (int x = 0; x < filled.width(); ++x) {
        const QColor a = filled.pixelColor(x, y);
        const QColor b = stroked.pixelColor(x, y);
        // The difference of a pixel is its largest channel difference, so a shift in one colour is
        // not averaged away.
        const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                std::abs(a.blue() - b.blue())});
        // A square of 14 pixels at each corner, slightly more than the radius of 12, keeps the
        // softened curve out of the strict limit for the sides.
        const bool corner = (x < 14 || x >= filled.width() - 14) && (y < 14 || y >= filled.height() - 14);
        (corner ? corners : sides) = std::max(corner ? corners : sides, d);
      }
    const std::string what = c.frame.name(QColor::HexArgb).toStdString() + " width " + std::to_string(c.width);
    // The worst pixel counts, not an average: at most 3 of 255 steps along the sides and 56 in the
    // corners.
    EXPECT_LE(sides, 3) << what;
    EXPECT_LE(corners, 56) << what;
  }
}

// A chip's label keeps the order of its own letters on a page of either
// direction: "1.2 kW" does not turn into "kW 1.2" right to left, nor an
// Arabic label into its mirror left to right.
TEST(HalvixInputs, ChipLabelsKeepTheOrderOfTheirOwnLetters) {
  useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::light);
  const auto drawn = [](const QString& label, Qt::LayoutDirection direction) {
    // The direction is set for the whole application before the chip is made, and put back before
    // returning, so the next drawing and later tests start left to right.
    QApplication::setLayoutDirection(direction);
    HalvixChip chip(label);
    chip.resize(chip.sizeHint());
    const QImage image = chip.grab().toImage();
    QApplication::setLayoutDirection(Qt::LeftToRight);
    return image;
  };
  // The plus sign has no direction of its own, so in a right-to-left line "VOL+" would show it on
  // the other side. Comparing whole images catches that, and a change in the chip's size as well.
  for (const char* label : {"1.2 kW", "VOL+", "غرفة 2"}) {
    const QString text = QString::fromUtf8(label);
    EXPECT_EQ(drawn(text, Qt::LeftToRight), drawn(text, Qt::RightToLeft)) << label;
  }
}

// The bar's back arrow points the way back: left when the page reads left
// to right, right when it reads right to left.
TEST(HalvixAppBar, TheBackArrowPointsTheWayBack) {
  useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::light);
  // Says that there is a page to go back to, so each bar made below has a back button to draw.
  HalvixAppBar::setNavigation({[](const QWidget*) { return true; }, [](QWidget*) {}});
  const auto arrow = [](Qt::LayoutDirection direction) {
    HalvixAppBar bar(QStringLiteral("Details"));
    bar.setLayoutDirection(direction);
    bar.resize(400, HalvixAppBar::kHeight);
    bar.show();
    return bar.backButton()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  };
  // An arrow's head is its tallest part: which half of the button holds the
  // column with the most ink tells where the arrow points.
  const auto headOnTheLeft = [](const QImage& image) {
    // Scans the columns for the one with the most dark pixels. Just a larger count replaces the
    // best so far, so of equal columns the leftmost wins. In an image 40 pixels wide, columns 8 to
    // 31 are read, and a head at column 12 lies left of 20.
    int tallest = -1;
    int at = 0;
    // Inside the button's outline.
    for (int x = 8; x < image.width() - 8; ++x) {
      int ink = 0;
      // The comparison gives 0 or 1, so the sum counts pixels with a lightness under 110 of 255.
      // This relies on the light theme, where the arrow is dark on a bright button.
      for (int y = 8; y < image.height() - 8; ++y) ink += QColor(image.pixel(x, y)).lightness() < 110;
      if (ink > tallest) tallest = ink, at = x;
    }
    return at < image.width() / 2;
  };
  EXPECT_TRUE(headOnTheLeft(arrow(Qt::LeftToRight)));
  EXPECT_FALSE(headOnTheLeft(arrow(Qt::RightToLeft)));
  // The hooks outlive the bars made here, so without this a later test's bar would also show a
  // back button.
  HalvixAppBar::setNavigation({});
}

// A cell is row and column, both from zero, with three columns: index 5 is 5 / 3 = 1 and 5 % 3 =
// 2, and index 6 starts row 2.
TEST(HalvixIrRemote, KeysInRowsOfThree) {
  QList<HalvixRemoteKey> keys;
  for (int i = 0; i < 7; ++i) keys.append({QString::number(i), {}, [] {}});
  HalvixIrRemote remote(keys, [] {}, QStringLiteral("TV"));
  EXPECT_EQ(remote.keyWidgets().size(), 7);
  EXPECT_EQ(HalvixIrRemote::cellOf(5), std::make_pair(1, 2));
  EXPECT_EQ(HalvixIrRemote::cellOf(6), std::make_pair(2, 0));
}

namespace {
void wheelDown(QWidget* w) {
  // Sends one wheel step down: an angle of -120 is a single notch in Qt's units. The event goes
  // straight to the widget and is handled before the call returns, wherever the real pointer is.
  const QPointF at = QPointF(w->rect().center());
  QWheelEvent wheel(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
}
}  // namespace

TEST(HalvixDropdown, TheWheelTurnsItOnlyOnceFocused) {
  useComponentDesign(HalvixDesign::tidal);
  QScrollArea area;
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  // Holds the focus at first, so the wheel meets a drop-down that does not have it.
  auto* first = new QLineEdit;  // where the keyboard is
  column->addWidget(first);
  column->addSpacing(400);
  auto* dropdown = new HalvixDropdown({"00:00", "01:00", "02:00", "03:00"}, 1, {}, QStringLiteral("Update window"));
  column->addWidget(dropdown);
  // The spacing makes the page much taller than the 500-pixel area, so there is something to
  // scroll when the drop-down leaves the wheel alone.
  column->addSpacing(1200);
  area.setWidget(page);
  area.resize(320, 500);
  area.show();
  // A widget reports focus only in the active window, so the window is activated before focus is
  // handed out.
  QApplication::setActiveWindow(&area);
  first->setFocus();
  QComboBox* combo = dropdown->combo();
  ASSERT_FALSE(combo->hasFocus());
  wheelDown(combo);
  EXPECT_EQ(combo->currentIndex(), 1) << "passing over it changes nothing";
  EXPECT_FALSE(combo->hasFocus()) << "nor does it take the keyboard";

  // Now the focus is given on purpose, and the same wheel step must move the choice from entry 1
  // to entry 2.
  combo->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(combo->hasFocus());
  wheelDown(combo);
  EXPECT_EQ(combo->currentIndex(), 2);
}
// A narrow drop-down opens a list as wide as its longest entry, none cut short.
TEST(HalvixDropdown, ItsListIsAsWideAsItsLongestEntry) {
  useComponentDesign(HalvixDesign::tidal);
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  const QString longest = QStringLiteral("Multi-Zone Irrigation Controller");
  auto* dropdown = new HalvixDropdown({"On", longest, "Last 3 months"}, 0, {});
  column->addWidget(dropdown);
  host.setFixedWidth(140);
  host.show();
  QApplication::processEvents();
  QComboBox* combo = dropdown->combo();
  // Makes sure that the situation is the one meant: at a host width of 140 the longest entry does
  // not fit in the closed control. Without that, the popup check would prove nothing.
  ASSERT_LT(combo->width(), QFontMetrics(combo->font()).horizontalAdvance(longest));
  combo->showPopup();
  QApplication::processEvents();
  QAbstractItemView* list = combo->view();
  // Measures with the list's own font, which may differ from the control's, and against the
  // viewport, the part that really shows text.
  EXPECT_GE(list->viewport()->width(), QFontMetrics(list->font()).horizontalAdvance(longest));
  EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
  combo->hidePopup();
}

// A drop-down takes its look and font as it is made: its popup list is built
// only when it opens (or the theme changes), and a new theme leaves its font
// and width as they were.
TEST(HalvixInputs, ADropdownBuildsItsListLateAndKeepsItsFontAcrossThemes) {
  useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::light);
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  auto* dropdown = new HalvixDropdown({"Temperature", "Humidity"}, 1, {}, QStringLiteral("Metric"), &host);
  column->addWidget(dropdown);
  host.show();
  QApplication::processEvents();
  // Looks for the list with findChild because QComboBox::view() would create it, and the check
  // would then cause what it denies.
  EXPECT_FALSE(dropdown->combo()->findChild<QAbstractItemView*>()) << "no list before it opens";
  const QSize light = dropdown->combo()->sizeHint();
  // QFontInfo tells the size of the font really in use, after style and theme have had their say,
  // not just the size asked for.
  EXPECT_EQ(QFontInfo(dropdown->combo()->font()).pixelSize(), 15);
  useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::dark);
  QApplication::processEvents();
  EXPECT_EQ(QFontInfo(dropdown->combo()->font()).pixelSize(), 15);
  // An equal size hint after the switch shows that neither the font nor the padding moved, so a
  // theme change does not shift the layout around the control.
  EXPECT_EQ(dropdown->combo()->sizeHint(), light);
  useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::light);

  // One made on its own and moved into a page later keeps its font too.
  auto* moved = new HalvixDropdown({"Temperature", "Humidity"}, 1, {}, QStringLiteral("Metric"));
  // Built without a parent, then taken into a page that is already shown. Reparenting can make Qt
  // resolve the font and style again, and that must not replace the drop-down's own.
  column->addWidget(moved);
  QApplication::processEvents();
  EXPECT_EQ(QFontInfo(moved->combo()->font()).pixelSize(), 15);
  EXPECT_EQ(moved->combo()->sizeHint(), light);
}

// A drop-down painted again, or made again in its place (a page left and
// opened once more), draws from the pictures of its look the first one
// left; none of it piles up in the application's picture cache, whose
// running total is read in MiB: a thousand paints that each kept a
// picture, however small, would show.
TEST(HalvixDropdown, PaintingItAgainOrMakingItAgainKeepsNoMorePictures) {
  useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::light);
  // Stands for one visit to a page: the drop-down is built, shown, painted five times and
  // destroyed with its host. What grows from visit to visit must therefore have been left in the
  // cache.
  const auto visit = [](bool hovered) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* dropdown = new HalvixDropdown({"Temperature", "Humidity"}, 1, {}, QStringLiteral("Metric"));
    column->addWidget(dropdown);
    host.resize(260, 120);
    host.show();
    QApplication::processEvents();
    // Sets the hover state by hand, so the hovered look is drawn without a real pointer.
    dropdown->combo()->setAttribute(Qt::WA_UnderMouse, hovered);
    for (int frame = 0; frame < 5; ++frame) (void)host.grab();
  };
  // Both looks are drawn once before the total is read, so the pictures they rightly leave behind
  // count as settled.
  visit(false);
  visit(true);
  const int settled = pixmapCacheMiB();
  // 240 visits of five frames make 1200 paints, half of them hovered. A smaller total is accepted,
  // since a cache may also drop entries.
  for (int again = 0; again < 240; ++again) visit(again % 2 == 1);
  EXPECT_LE(pixmapCacheMiB(), settled);
}

// The same holds for the stock controls the style draws, each made again
// for every visit of its page: a tool button of an app bar under the
// pointer, a combo box of the toolkit's own.
TEST(HalvixStockControls, MadeAgainTheyDrawFromThePicturesOfTheirLook) {
  useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::light);
  HalvixThemeHost::instance().laySheetNow();
  struct Control {
    const char* name;
    // Makes a new control for each visit with the host as parent, so the control dies with its
    // page.
    std::function<QWidget*(QWidget*)> make;
  };
  const std::vector<Control> controls = {
      {"tool button",
       [](QWidget* host) {
         auto* b = new QToolButton(host);
         b->setAutoRaise(true);
         b->setFixedSize(40, 40);
         return b;
       }},
      {"combo box",
       [](QWidget* host) {
         auto* box = new QComboBox(host);
         box->addItems({QStringLiteral("Temperature"), QStringLiteral("Humidity")});
         return box;
       }},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.name);
    const auto visit = [&control](bool hovered) {
      QWidget host;
      auto* column = new QVBoxLayout(&host);
      QWidget* made = control.make(&host);
      column->addWidget(made);
      host.resize(260, 80);
      host.show();
      QApplication::processEvents();
      made->setAttribute(Qt::WA_UnderMouse, hovered);
      for (int frame = 0; frame < 4; ++frame) (void)host.grab();
    };
    visit(false);
    visit(true);
    // Read anew for each control, after its own two looks are drawn, so pictures left by the
    // control before it are part of the starting total.
    const int settled = pixmapCacheMiB();
    // 400 visits of four frames give 1600 paints per control, enough for one kept picture per
    // paint to show in a total counted in whole MiB.
    for (int again = 0; again < 400; ++again) visit(again % 2 == 1);
    EXPECT_LE(pixmapCacheMiB(), settled);
  }
}
