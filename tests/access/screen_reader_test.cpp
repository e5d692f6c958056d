// The accessibility tree of every main screen as a screen reader gets it:
// no focusable object without a name, no interactive one without a role, no
// object of a page that is not on screen; at one and a half times the
// desktop's text size nothing is cut off.

#include "access_world.h"

#include "support/access_events.h"

#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/dashboard/presentation/widgets/hv_dashboard_ai_chat.h"

#include <QAbstractItemView>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

namespace {

class ScreenReaderTest : public AccessWorld {
protected:
  void signIn() {
    ASSERT_NO_FATAL_FAILURE(open());
    auto* who = qobject_cast<QLineEdit*>(page()->findChild<HalvixTextField*>("login-identifier")->editor());
    auto* secret = qobject_cast<QLineEdit*>(page()->findChild<HalvixTextField*>("login-password")->editor());
    QTest::keyClicks(who, demo.printed("account"));
    QTest::keyClicks(secret, demo.printed("password"));
    QTest::keyClick(secret, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/dashboard" && shell() && !nav()->isAnimating(); }));
    settle(600);
  }
  DashboardScaffold* frame() const {
    DashboardShell* s = shell();
    QWidget* tab = s ? s->tabScreen(s->index()) : nullptr;
    if (auto* own = qobject_cast<DashboardScaffold*>(tab)) return own;
    return tab ? tab->findChild<DashboardScaffold*>() : nullptr;
  }
  void expectReadable(const char* screen) {
    const AccessTree::Faults f = AccessTree::faults(app.get(), onScreen());
    EXPECT_TRUE(f.empty()) << screen << ":\n" << qPrintable(f.report());
  }
  QAbstractItemView* listOf(const char* name) const {
    return page() ? page()->findChild<QAbstractItemView*>(QString::fromLatin1(name)) : nullptr;
  }
};

TEST_F(ScreenReaderTest, EveryMainScreenNamesItsControlsAndShowsOnlyItsOwnPage) {
  ASSERT_NO_FATAL_FAILURE(open());
  expectReadable("sign-in");
  app.reset();
  ASSERT_NO_FATAL_FAILURE(signIn());
  // The tiles arrive with the device list, after the page itself.
  const auto quickActions = [&] {
    QStringList out;
    for (QWidget* icon : page()->findChildren<QWidget*>("device-card-icon"))
      if (icon->isVisible() && icon->focusPolicy() != Qt::NoFocus)
        out << QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name);
    return out;
  };
  // The grid makes only the tiles in and near view: the list goes down to them.
  const auto scrollList = [&](bool toEnd) {
    if (auto* list = page()->findChild<QScrollArea*>("dashboard-list"))
      list->verticalScrollBar()->setValue(toEnd ? list->verticalScrollBar()->maximum() : 0);
  };
  ASSERT_TRUE(waitFor([&] {
    scrollList(true);
    return page()->findChild<HvDashboardAiChat*>() != nullptr && quickActions().size() >= 3;
  }));
  expectReadable("dashboard");
  // Each tile's quick action says which device it acts on.
  const QStringList actions = quickActions();
  ASSERT_GE(actions.size(), 3);
  EXPECT_EQ(QSet<QString>(actions.begin(), actions.end()).size(), actions.size()) << qPrintable(actions.join('|'));
  scrollList(false);
  settle();

  frame()->openDrawer();
  settle();
  expectReadable("drawer");
  frame()->closeDrawer();
  settle();

  shell()->selectRoute("/dashboard/devices");
  ASSERT_TRUE(waitFor([&] {
    auto* parts = dynamic_cast<HalvixAccessibleParts*>(listOf("devices-list"));
    return parts && parts->partCount() > 0 && listOf("devices-list")->isVisible();
  }));
  expectReadable("devices");
  // Every socket's switch is in the tree, named after its device and socket, with its state.
  const QList<AccessNode> switches = [&] {
    QList<AccessNode> out;
    for (const AccessNode& n : AccessTree::readable(app.get()))
      if (n.role == QAccessible::CheckBox && n.state.checkable) out.append(n);
    return out;
  }();
  ASSERT_GE(switches.size(), 3);
  QSet<QString> names;
  for (const AccessNode& n : switches) names.insert(n.name);
  EXPECT_EQ(names.size(), switches.size()) << "each switch says which socket it acts on";
  EXPECT_FALSE(AccessTree::named(app.get(), "Office desk, Monitor, On").isEmpty());

  shell()->selectRoute("/dashboard/messages");
  QAbstractItemView* inbox = nullptr;
  ASSERT_TRUE(waitFor([&] {
    inbox = listOf("messages-inbox-list");
    return inbox && inbox->isVisible() && inbox->model()->rowCount() > 0;
  }));
  expectReadable("inbox");
  // A row reads as what it is: the person, the last message and when.
  int sam = -1;
  for (int r = 0; r < inbox->model()->rowCount() && sam < 0; ++r)
    if (inbox->model()->index(r, 0).data(Qt::AccessibleTextRole).toString().startsWith("Sam Example, ")) sam = r;
  ASSERT_GE(sam, 0);

  inbox->setFocus(Qt::TabFocusReason);
  inbox->setCurrentIndex(inbox->model()->index(sam, 0));
  QTest::keyClick(inbox, Qt::Key_Return);
  // The thread's messages come from the demo backend: on a busy machine they
  // may land well after the page shows.
  ASSERT_TRUE(waitFor([&] {
    QAbstractItemView* list = listOf("thread-message-list");
    return list && list->model()->rowCount() > 0 && !nav()->isAnimating();
  }));
  settle(800);
  expectReadable("thread");
  // The messages are in the tree as who wrote what.
  QAbstractItemView* thread = listOf("thread-message-list");
  const QString newest = thread->model()->index(thread->model()->rowCount() - 1, 0).data(Qt::AccessibleTextRole).toString();
  EXPECT_TRUE(newest.startsWith("You: ") || newest.startsWith("Sam Example: ")) << qPrintable(newest);
  EXPECT_FALSE(AccessTree::named(app.get(), newest).isEmpty());
  thread->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !listOf("thread-message-list") || !listOf("thread-message-list")->isVisible(); }));

  nav()->pushNamed("/dashboard/settings");
  ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/dashboard/settings" && !nav()->isAnimating(); }));
  settle();
  expectReadable("settings");
}

// The sign-in password typed with the keyboard, hidden, shown and hidden
// again: on the reader's bus the field's events and readings carry masks,
// never a character of the password, while the field is hidden.
TEST_F(ScreenReaderTest, TheSignInPasswordNeverReachesTheReader) {
  if (!AccessEvents::available()) {
    if (AccessEvents::expected()) FAIL() << "the accessibility bus did not take the program";
    GTEST_SKIP() << "needs the accessibility bus: ctest runs it under with_access_bus.sh";
  }
  ASSERT_NO_FATAL_FAILURE(open());
  auto* field = page()->findChild<HalvixTextField*>("login-password");
  ASSERT_TRUE(field);
  const QString password = demo.printed("password");
  ASSERT_FALSE(password.isEmpty());
  // Names share letters with any password: the field's contents count.
  const auto leaked = [&](const AccessEvents& events) {
    QString found;
    for (const AccessEvent& e : events.about(field->editor()))
      for (QChar c : password)
        if (e.contents().contains(c) && !found.contains(c)) found += c;
    return found;
  };
  AccessEvents events;
  field->editor()->setFocus(Qt::TabFocusReason);
  type(password);
  key(Qt::Key_Backspace);
  type(password.right(1));
  EXPECT_EQ(field->text(), password);
  EXPECT_FALSE(events.about(field->editor()).isEmpty()) << "the reader hears that the text changed";
  EXPECT_EQ(leaked(events), QString());
  // Shown, the password is on screen and read like any text; hidden again, no longer.
  QTest::mouseClick(page()->findChild<QWidget*>("login-password-toggle"), Qt::LeftButton);
  settle();
  QTest::mouseClick(page()->findChild<QWidget*>("login-password-toggle"), Qt::LeftButton);
  settle();
  events.clear();
  field->editor()->setFocus(Qt::TabFocusReason);
  key(Qt::Key_End);
  key(Qt::Key_Backspace);
  type(password.right(1));
  EXPECT_EQ(field->text(), password);
  EXPECT_EQ(leaked(events), QString());
}

// Text at one and a half times its size: every label still shows all of its
// text (an elided one what it was given), on each main screen; shots to look at.
TEST_F(ScreenReaderTest, AtOneAndAHalfTimesTheTextSizeNothingIsCutOff) {
  HalvixTextScale::setValue(1.5);
  struct Reset {
    ~Reset() { HalvixTextScale::setValue(1); }
  } reset;
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("access"));
  QDir().mkpath(dir.path());
  const auto cutOff = [&]() {
    QStringList out;
    for (QLabel* l : app->findChildren<QLabel*>()) {
      if (!l->isVisible() || l->text().isEmpty() || !l->pixmap().isNull() || l->textFormat() == Qt::RichText) continue;
      const QSize need = l->wordWrap() ? QSize(l->width(), l->heightForWidth(l->width())) : l->sizeHint();
      const QRect shown = l->visibleRegion().boundingRect();
      if (shown.isEmpty()) continue;
      if (need.width() > l->width() + 1 || need.height() > l->height() + 1)
        out << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                   .arg(l->objectName(), l->text().left(30))
                   .arg(need.width()).arg(need.height()).arg(l->width()).arg(l->height());
    }
    return out;
  };
  const auto check = [&](const char* screen) {
    settle(400);
    // Live values (the energy card's watts) may still arrive and lay their
    // row out again; a label cut off for good stays so.
    QStringList cut;
    waitFor([&] {
      cut = cutOff();
      return cut.isEmpty();
    }, 3000);
    EXPECT_TRUE(app->grab().save(dir.filePath(QStringLiteral("text_150_%1.png").arg(screen))));
    EXPECT_TRUE(cut.isEmpty()) << screen << ":\n" << qPrintable(cut.join('\n'));
  };
  ASSERT_NO_FATAL_FAILURE(open());
  check("sign_in");
  app.reset();
  ASSERT_NO_FATAL_FAILURE(signIn());
  check("dashboard");
  frame()->openDrawer();
  check("drawer");
  frame()->closeDrawer();
  shell()->selectRoute("/dashboard/devices");
  check("devices");
  shell()->selectRoute("/dashboard/messages");
  ASSERT_TRUE(waitFor([&] { return listOf("messages-inbox-list") && listOf("messages-inbox-list")->model()->rowCount() > 0; }));
  check("inbox");
}

}  // namespace
