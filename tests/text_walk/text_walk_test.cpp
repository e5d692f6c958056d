// Every page the app's menus reach, signed in to the demo account on the
// demo backend, shown in each of the eight languages: none may show an
// English text that the language's catalogue has its own words for, and in
// Arabic and Persian a page writes its numbers in one digit system.

#include "support/test_world.h"
#include "support/text_walk.h"

#include "core/i18n/locale_controller.h"
#include "core/shared/navigation/app_navigator.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/api/api_client.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The demo backend of the build, started once for the whole walk.
class DemoBackend {
public:
  DemoBackend() {
    m_process.setProgram(QStringLiteral(HALVIX_DEMO_BACKEND));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    QString out;
    while (m_process.waitForReadyRead(20000)) {
      out += QString::fromUtf8(m_process.readAllStandardOutput());
      if (out.contains(QStringLiteral("\npassword: ")) && out.endsWith(u'\n') && out.contains("phone code")) break;
    }
    for (const QString& line : out.split(u'\n')) {
      const qsizetype colon = line.indexOf(QStringLiteral(": "));
      if (colon > 0) m_values.insert(line.left(colon), line.mid(colon + 2).trimmed());
    }
    QFile settings(m_values.value(QStringLiteral("settings")));
    if (settings.open(QIODevice::ReadOnly)) m_settings = QJsonDocument::fromJson(settings.readAll()).object();
  }
  ~DemoBackend() {
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) m_process.kill();
  }
  QString value(const QString& name) const { return m_values.value(name); }
  QJsonObject settings() const { return m_settings; }

private:
  QProcess m_process;
  QHash<QString, QString> m_values;
  QJsonObject m_settings;
};

const std::vector<QString> kLanguages = {"en", "de", "es", "fr", "it", "fa", "ar", "zh-Hans"};

class TextWalkTest : public TestWorld, public ::testing::WithParamInterface<QString> {
protected:
  static void SetUpTestSuite() { demo = new DemoBackend; }
  static void TearDownTestSuite() {
    delete demo;
    demo = nullptr;
  }
  QJsonObject extraSettings() const override { return demo->settings(); }

  void SetUp() override {
    TestWorld::SetUp();
    ASSERT_FALSE(demo->settings().isEmpty()) << "the demo backend did not start";
    ASSERT_TRUE(runTask(ApiClient::login(demo->value("account"), demo->value("password")), Millis(20000)));
    window = std::make_unique<QWidget>();
    window->resize(1100, 800);
    app = new MyApp(window.get());
    app->resize(window->size());
    window->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return current() == u"/dashboard"; }, 20000)) << current().toStdString();
    settle(40);
  }
  void TearDown() override {
    runTask(LocaleController::instance().setLocale(std::nullopt));
    window.reset();
    TestWorld::TearDown();
  }

  QString current() const {
    Navigator* nav = app ? app->navigator() : nullptr;
    return nav && nav->currentRoute() ? nav->currentName() : QString();
  }
  void settle(int rounds = 12) {
    for (int i = 0; i < rounds; ++i) {
      clock.advance(Millis(25));
      QCoreApplication::processEvents();
    }
  }
  // The pages the drawer and the bottom bar lead to, the home page first.
  QStringList destinations() {
    if (auto* frame = window->findChild<DashboardScaffold*>()) {
      frame->openDrawer();
      settle(30);
    }
    QStringList routes{QStringLiteral("/dashboard")};
    for (QWidget* w : window->findChildren<QWidget*>()) {
      const QString name = w->objectName();
      for (const char* prefix : {"drawer:", "bottom-nav:"})
        if (name.startsWith(QLatin1String(prefix))) routes << name.mid(qsizetype(qstrlen(prefix)));
    }
    if (auto* frame = window->findChild<DashboardScaffold*>()) {
      frame->closeDrawer();
      settle(30);
    }
    routes.removeDuplicates();
    // Signing out is an action, not a page.
    routes.removeAll(QStringLiteral("/dashboard/logout"));
    return routes;
  }
  void setLanguage(const QString& tag) {
    runTask(LocaleController::instance().setLocale(tag == u"en" ? std::nullopt : LocaleController::localeForTag(tag)));
    settle(16);
  }

  static inline DemoBackend* demo = nullptr;
  std::unique_ptr<QWidget> window;
  MyApp* app = nullptr;
};

}  // namespace

TEST_P(TextWalkTest, EveryPageTheMenusReach) {
  const QString language = GetParam();
  const QString shortName = language.left(2);
  const QStringList routes = destinations();
  ASSERT_GT(routes.size(), 5) << routes.join(u' ').toStdString();
  setLanguage(language);
  // The demo's own names, which no language translates: a device's, and the
  // plans' as the backend names them.
  const QSet<QString> data{QStringLiteral("Speaker"), QStringLiteral("Free"), QStringLiteral("Home")};
  QStringList failures;
  // Each page is opened in the language, as its reader opens it.
  for (const QString& route : routes) {
    if (route != u"/dashboard") {
      app->navigator()->pushNamed(route);
      (void)driveUntil(clock, [&] { return current() == route && !app->navigator()->isAnimating(); }, 5000);
    }
    settle(30);
    for (const QString& problem : TextWalk::problems(TextWalk::shownTexts(window.get()), shortName, data))
      failures << route + QStringLiteral(": ") + problem;
    if (route != u"/dashboard") {
      app->navigator()->popUntil(Navigator::none());
      settle(10);
    }
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, TextWalkTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<QString>& info) {
                           return QString(info.param).remove(u'-').toStdString();
                         });

// The check itself: what it must find, and what it must let be.
TEST(TextWalk, FindsEnglishAndMixedDigitsButNotWordsTheLanguageKeeps) {
  struct Case {
    const char* language;
    QStringList shown;
    int problems;
  };
  const Case cases[] = {
      {"de", {"Add device"}, 1},                       // German has its own words
      {"de", {"Gerät hinzufügen", "Halvix AI"}, 0},    // its own words; a name every language keeps
      {"it", {"Offline"}, 0},                          // Italian keeps this word
      {"en", {"Add device"}, 0},
      {"en", {"dashboardAiTitle"}, 1},                 // a key where its text belongs
      {"ar", {"٨:٠٠ ص", "07:00"}, 1},                  // two digit systems
      {"fa", {"۱۸:۴۰", "llama3.1", "+441632960001", "v2"}, 0},  // names and numbers are data
      {"fa", {"۱۷ دستگاه", "3"}, 1},
      {"zh", {"Add device"}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextWalk::problems(c.shown, c.language).size(), c.problems)
        << c.language << ": " << c.shown.join(" | ").toStdString();
  EXPECT_TRUE(TextWalk::problems({"Add device"}, "de", {"Add device"}).isEmpty()) << "an allowed name";
}
