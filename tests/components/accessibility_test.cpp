// What assistive technology and keyboard users get from the components: every
// control in the gallery has a role and a name, states and default actions
// come through, and a sign-in sized form is usable with Tab, Space and Enter.

#include "component_gallery_page.h"

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_theme_picker.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_phone_field.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QList>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>

namespace {

// A control is anything a keyboard user can reach.
bool isControl(const QWidget* w) { return w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled(); }

// Walks the descendants of root, not root itself, and returns one "Class/objectName (reason)"
// entry per complaint, so an empty list is a pass. A control that lacks both a role and a name is
// listed twice.
QStringList unnamedControls(QWidget* root) {
  QStringList bad;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // Visibility is part of isControl, so the caller must show the page first; on a page not yet
    // shown this would skip every widget and report nothing.
    if (!isControl(w)) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    const QString what = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('/') + w->objectName();
    if (!iface) {
      bad << what + QStringLiteral(" (no interface)");
      // With no interface there is nothing to ask for a role or a name, and going on would
      // dereference null.
      continue;
    }
    const QAccessible::Role role = iface->role();
    // Client is the role Qt gives a plain QWidget, so it counts as no role here: a reader could
    // not tell what the control does.
    if (role == QAccessible::NoRole || role == QAccessible::Client) bad << what + QStringLiteral(" (no role)");
    if (iface->text(QAccessible::Name).trimmed().isEmpty()) bad << what + QStringLiteral(" (no name)");
  }
  return bad;
}

// Installs both brightnesses of the design's default palette but pins the mode to light. The theme
// host is a shared instance, so the choice stays in force until something sets another.
void useDesign(HalvixDesign design) {
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(design);
  HalvixThemeHost::instance().setThemes(HalvixTokens::themeFor(design, palette, HalvixBrightness::light),
                                        HalvixTokens::themeFor(design, palette, HalvixBrightness::dark),
                                        HalvixThemeMode::light);
}

TEST(Accessibility, EveryGalleryControlHasARoleAndAName) {
  HalvixThemeHost::instance().setAnimationsEnabled(false);
  for (auto design : kHalvixDesigns) {
    for (bool rtl : {false, true}) {
      useDesign(design);
      // Declared before the page, which is given its address: locals are destroyed in reverse
      // order, so the value outlives the widgets that use it.
      HalvixTextValue phone(QStringLiteral("+447400123456"));
      std::unique_ptr<QWidget> page(ComponentGallery::buildPage(rtl ? ComponentGallery::arabic() : ComponentGallery::english(),
                                                                rtl ? Qt::RightToLeft : Qt::LeftToRight, &phone));
      // The theme picker is added by hand so that the same walk covers it. Being a descendant of
      // the page, it is found by findChildren and deleted along with the page.
      auto* extra = new QWidget(page.get());
      auto* column = new QVBoxLayout(extra);
      column->addWidget(new HalvixThemePicker(nullptr));
      // The page counts as visible, which isControl needs, without a window appearing on the
      // screen.
      page->setAttribute(Qt::WA_DontShowOnScreen);
      page->resize(1360, 1200);
      page->show();
      // Lets the events posted by show() and the layouts run before the widgets are counted.
      QCoreApplication::processEvents();
      int controls = 0;
      for (QWidget* w : page->findChildren<QWidget*>()) controls += isControl(w);
      // Without this floor, a walk that found no controls would also give an empty list of
      // complaints and pass.
      EXPECT_GT(controls, 30) << "the walk found the controls";
      const QStringList bad = unnamedControls(page.get());
      EXPECT_TRUE(bad.isEmpty()) << halvixName(design).toStdString() << (rtl ? " rtl: " : ": ")
                                 << bad.join(QStringLiteral(", ")).toStdString();
    }
  }
}

// Role, state and default action of one control each, read through QAccessible.
TEST(Accessibility, StatesAndDefaultActionsReachAssistiveTechnology) {
  // Shared by the two Save buttons and the chip, so an action that reached the wrong one of them
  // would also upset the counts below.
  int presses = 0;
  bool switched = false;
  HalvixButton loading(QStringLiteral("Save"), [&] { ++presses; });
  loading.setLoading(true);
  HalvixButton save(QStringLiteral("Save"), [&] { ++presses; });
  HalvixSwitch toggle(false, [&](bool on) { switched = on; }, QStringLiteral("Wi-Fi"));
  HalvixChip chip(QStringLiteral("Kitchen"), HalvixTone::primary, true, [&] { ++presses; });
  QString segment;
  HalvixSegmented segmented(QStringLiteral("a"), {{QStringLiteral("a"), QStringLiteral("Day")}, {QStringLiteral("b"), QStringLiteral("Week")}},
                            [&](const QString& key) { segment = key; });

  // What a reader should be told about each control. A loading button is both busy and disabled, a
  // selected chip is a checked button, and the segmented control is named after its selected
  // segment: key "a" is read as "Day".
  struct Case {
    QWidget* widget;
    QAccessible::Role role;
    const char* name;
    bool checked, busy, disabled;
  } cases[] = {
      {&loading, QAccessible::Button, "Save", false, true, true},
      {&save, QAccessible::Button, "Save", false, false, false},
      {&toggle, QAccessible::CheckBox, "Wi-Fi", false, false, false},
      {&chip, QAccessible::Button, "Kitchen", true, false, false},
      {&segmented, QAccessible::PageTabList, "Day", false, false, false},
  };
  for (const Case& c : cases) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_NE(iface, nullptr) << c.name;
    EXPECT_EQ(iface->role(), c.role) << c.name;
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
    // The state flags are one-bit fields; bool() turns each into an ordinary value for the
    // comparison.
    EXPECT_EQ(bool(iface->state().checked), c.checked) << c.name;
    EXPECT_EQ(bool(iface->state().busy), c.busy) << c.name;
    EXPECT_EQ(bool(iface->state().disabled), c.disabled) << c.name;
  }

  // Runs the first action a control offers, which these tests take as its default. The asserts
  // need a function returning void, and a failing one leaves the lambda, not the whole test.
  auto act = [](QWidget* w) {
    QAccessibleActionInterface* a = QAccessible::queryAccessibleInterface(w)->actionInterface();
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(a->actionNames().isEmpty());
    a->doAction(a->actionNames().first());
  };
  act(&loading);
  EXPECT_EQ(presses, 0) << "a busy button does nothing";
  act(&save);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&toggle)->actionInterface()->actionNames().first(),
            QAccessibleActionInterface::toggleAction());
  act(&toggle);
  EXPECT_TRUE(switched);
  // Starting at "a", the first action moves on to the next segment, and the callback receives its
  // key "b" rather than its label "Week".
  act(&segmented);
  EXPECT_EQ(segment, QStringLiteral("b"));
}

// A slider says its name, its value and the words for it; it moves where
// the keyboard or the reader sends it, also when its owner does not set the
// value back, and tells the reader each move.
TEST(Accessibility, ASliderTellsAndTakesItsValue) {
  // Two logs, because the slider reports a change and the end of a change through separate
  // callbacks.
  QList<qreal> moved;
  QList<qreal> ended;
  // This callback records the value and never hands it back to the slider, so the readings below
  // show that the slider keeps its own position.
  HalvixSlider volume(50, 100, [&](qreal v) { moved << v; });
  volume.setOnChangeEnd([&](qreal v) { ended << v; });
  volume.setAccessibleName(QStringLiteral("Volume"));
  volume.setValueText([](qreal v) { return QString::number(qRound(v)) + QStringLiteral("%"); });
  volume.resize(220, 32);
  volume.show();
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&volume);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Slider);
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Volume"));
  EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("50%"));
  QAccessibleValueInterface* value = iface->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toDouble(), 50);
  EXPECT_EQ(value->minimumValue().toDouble(), 0);
  EXPECT_EQ(value->maximumValue().toDouble(), 100);

  // One press of Right takes the value from 50 to 55 on this range of 0 to 100. It is also a
  // finished move, which is why 55 is the first entry in ended below.
  QTest::keyClick(&volume, Qt::Key_Right);
  EXPECT_EQ(moved, QList<qreal>{55});
  EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("55%")) << "the knob went where the key sent it";
  // Setting a value through the interface has no separate release, so the end callback must fire
  // by itself: ended grows from {55} to {55, 20}.
  value->setCurrentValue(20);
  EXPECT_EQ(ended, (QList<qreal>{55, 20})) << "a reader's value is a whole move";
  EXPECT_EQ(value->currentValue().toDouble(), 20);
  volume.setEnabled(false);
  // The call goes straight to the interface, not through key or mouse events, so the slider's side
  // has to refuse the 90 itself.
  value->setCurrentValue(90);
  EXPECT_EQ(ended.size(), 2) << "a disabled slider takes nothing";

  // Without words of its own: the whole number, two decimals on a short range.
  struct Case {
    // The last row starts above its maximum: 3 on a range up to 2 is capped and said as "2.00". By
    // contrast 7.4 of 10 is rounded to "7".
    qreal value, max;
    const char* said;
  } cases[] = {{40, 100, "40"}, {7.4, 10, "7"}, {1.25, 2, "1.25"}, {3, 2, "2.00"}};
  for (const Case& c : cases) {
    HalvixSlider plain(c.value, c.max, {});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->text(QAccessible::Value), QString::fromLatin1(c.said))
        << c.value << " of " << c.max;
  }
}

// The shape of the sign-in screen: phone, password, a check box, the main
// button and a second one.
TEST(Accessibility, KeyboardAloneFillsAndSendsASignInForm) {
  useDesign(HalvixDesign::tidal);
  QWidget form;
  auto* column = new QVBoxLayout(&form);
  HalvixTextValue phone;
  auto* phoneField = new HalvixPhoneField(&phone, {});
  HalvixTextFieldOptions passwordOptions;
  passwordOptions.label = QStringLiteral("Password");
  auto* password = new HalvixTextField(passwordOptions);
  bool remember = false;
  auto* rememberBox = new HalvixCheckbox(false, [&](bool on) { remember = on; }, QStringLiteral("Remember me"));
  int signIns = 0, helps = 0;
  auto* signIn = new HalvixButton(QStringLiteral("Sign in"), [&] { ++signIns; });
  auto* help = new HalvixButton(QStringLiteral("Need help?"), [&] { ++helps; }, HalvixButtonVariant::ghost);
  // Adding a widget to the form's layout makes the form its parent and owner. The order here is
  // also the order in which Tab is expected to walk.
  for (QWidget* w : QList<QWidget*>{phoneField, password, rememberBox, signIn, help}) column->addWidget(w);
  form.resize(420, 520);
  form.show();
  form.activateWindow();
  QApplication::setActiveWindow(&form);
  // Keyboard focus belongs to the active window; before the form is active, focusWidget() could be
  // null and the walk below would stop at once.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  // Tab visits every control once, in reading order.
  QList<QWidget*> visited;
  // The focus chain also holds widgets that Tab passes over, such as a container around an inner
  // editor, so the search moves on to the first one that accepts Tab.
  QWidget* first = form.nextInFocusChain();
  while (first && !(first->focusPolicy() & Qt::TabFocus)) first = first->nextInFocusChain();
  ASSERT_NE(first, nullptr);
  first->setFocus(Qt::TabFocusReason);
  // Eight stops leave room for compound fields with more than one stop among the five controls,
  // and end the loop if focus never comes back to the first.
  for (int i = 0; i < 8; ++i) {
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    if (!visited.isEmpty() && now == visited.first()) break;
    visited << now;
    QTest::keyClick(now, Qt::Key_Tab);
  }
  // Focus may land on an inner part of a compound field, so a descendant counts as its owner.
  // isAncestorOf is false for the widget itself, hence the separate comparison.
  auto inside = [&](QWidget* w, QWidget* owner) { return w == owner || owner->isAncestorOf(w); };
  const QList<QWidget*> owners = {phoneField, password, rememberBox, signIn, help};
  int order = 0;
  // The index moves forward and never back. Several stops inside one owner are fine, but going
  // from the password (1) back to the phone (0) would run it to 5 and fail.
  for (QWidget* v : visited) {
    while (order < owners.size() && !inside(v, owners[order])) ++order;
    ASSERT_LT(order, owners.size()) << "focus left the reading order at " << v->metaObject()->className();
  }
  // The loop above steps over an owner that got no focus without complaint, so skipped controls
  // need this check of their own.
  for (QWidget* owner : owners)
    EXPECT_TRUE(std::any_of(visited.begin(), visited.end(), [&](QWidget* v) { return inside(v, owner); }))
        << owner->metaObject()->className() << " was skipped";

  rememberBox->setFocus(Qt::TabFocusReason);
  QTest::keyClick(rememberBox, Qt::Key_Space);
  EXPECT_TRUE(remember);
  // The focus reason matters: it presents the focus as coming from the keyboard, the case in which
  // the ring is expected.
  signIn->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(signIn->hasFocusHighlight()) << "keyboard focus shows its ring";
  QTest::keyClick(signIn, Qt::Key_Space);
  // Return is the main key and Enter the one on the keypad; Qt reports them as different keys, so
  // both are pressed. With Space that makes three sign-ins.
  QTest::keyClick(signIn, Qt::Key_Return);
  QTest::keyClick(signIn, Qt::Key_Enter);
  EXPECT_EQ(signIns, 3);
  EXPECT_EQ(helps, 0);
}

}  // namespace
