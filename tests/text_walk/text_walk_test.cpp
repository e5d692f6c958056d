// Every page of the route table, each of its tabs, and the home page's
// appearance sheets, signed in to the demo account on the demo backend,
// shown in each of the eight languages: none may show a key, a machine's
// stamp or id, an English text that the language's catalogue has its own
// words for or that the code writes itself, raw markup, a week out of the
// reader's order or a date out of the reader's form, and in Arabic and
// Persian a page writes its numbers in one digit system. The catalogues
// themselves are read for what no page that the walk opens shows.

#include "support/test_world.h"
#include "support/text_walk.h"

#include "core/di/app_modules.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/navigation/app_navigator.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/pages/page_opener.h"
#include "core/shared/services/api/api_client.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "shell/dashboard/appearance_sheets.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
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
    // The app starts in its reader's language, as it does for them.
    setLanguage(GetParam());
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
  // A page that reads from the demo backend shows its words once the answer
  // is in: real time for the loopback, the fake clock for the page's timers.
  void waitForContent() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 200) {
      QThread::msleep(5);
      settle(1);
    }
  }
  // Every name of the route table, the home page first. Signing out is an
  // action, not a page.
  static QStringList destinations() {
    QStringList routes{QStringLiteral("/dashboard")};
    for (const ModuleRoute& r : AppModules::routes())
      if ((r.kind == ModuleRoute::Kind::named || r.kind == ModuleRoute::Kind::tab) && !r.name.isEmpty()) routes << r.name;
    routes.removeDuplicates();
    routes.removeAll(QStringLiteral("/dashboard/logout"));
    return routes;
  }
  // Every other view of the page's tabs, each read by `read` under the
  // tab's name: its tab bars, and the segmented controls that switch the
  // page's view ("…-tabs", "…-view", "…-section"). The first view is
  // taken again afterwards.
  void eachTab(const std::function<void(const QString&)>& read) {
    QList<QPointer<QTabBar>> bars;
    for (QTabBar* bar : window->findChildren<QTabBar*>())
      if (bar->isVisible()) bars << bar;
    for (const QPointer<QTabBar>& bar : bars) {
      if (!bar) continue;
      const int first = bar->currentIndex();
      for (int i = 0; bar && i < bar->count(); ++i) {
        if (i == first) continue;
        const QString name = bar->tabText(i);
        bar->setCurrentIndex(i);
        settle(30);
        waitForContent();
        read(name);
      }
      if (bar) bar->setCurrentIndex(first);
      settle(10);
    }
    static const QRegularExpression switches(QStringLiteral("-(tabs|view|section)$"));
    QStringList names;
    for (HalvixSegmented* s : window->findChildren<HalvixSegmented*>())
      if (s->isVisible() && switches.match(s->objectName()).hasMatch()) names << s->objectName();
    names.removeDuplicates();
    for (const QString& name : names) {
      const auto find = [&] { return window->findChild<HalvixSegmented*>(name); };
      HalvixSegmented* s = find();
      const QString first = s ? s->selected() : QString();
      int firstIndex = -1;
      for (int i = 0; (s = find()) && s->isVisible() && !s->segmentRect(i).isEmpty(); ++i) {
        QTest::mouseClick(s, Qt::LeftButton, {}, s->segmentRect(i).center().toPoint());
        settle(30);
        waitForContent();
        s = find();
        if (s && s->selected() == first) {
          firstIndex = i;
          continue;
        }
        read(name + u'#' + QString::number(i));
      }
      if ((s = find()) && firstIndex >= 0) QTest::mouseClick(s, Qt::LeftButton, {}, s->segmentRect(firstIndex).center().toPoint());
      settle(10);
    }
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

TEST_P(TextWalkTest, EveryRoute) {
  const QString language = GetParam();
  const QString shortName = language.left(2);
  const QStringList routes = destinations();
  ASSERT_GT(routes.size(), 50) << routes.join(u' ').toStdString();
  setLanguage(language);
  // The demo's own names, which no language translates: devices' and rooms', the plans'
  // and a credit pack's as the backend names them, a staff member's team, the
  // test cameras as the capture devices name themselves, and a tool in the
  // agent's run log as the runtime names it, a detector's version; the support code the backend
  // hands out and the amount field's typing form, both in Western digits; the
  // name of a file a friend sent, which the inbox shows when it is the last.
  const QSet<QString> data{QStringLiteral("Speaker"),
                           QStringLiteral("Garage door"),
                           QStringLiteral("Free"),
                           QStringLiteral("Home"),
                           QStringLiteral("Office"),
                           QStringLiteral("Starter"),
                           QStringLiteral("Operations"),
                           QStringLiteral("Test camera (picture)"),
                           QStringLiteral("Test camera (red)"),
                           QStringLiteral("Test camera (green)"),
                           QStringLiteral("Test camera (blue)"),
                           QStringLiteral("devices.act"),
                           QStringLiteral("2.1"),
                           QStringLiteral("482 913"),
                           QStringLiteral("0.00"),
                           QStringLiteral("setup.sh")};
  QStringList failures;
  QStringList unopened;
  // Each page is opened in the language, as its reader opens it.
  for (const QString& route : routes) {
    if (route != u"/dashboard") {
      app->navigator()->pushNamed(route);
      if (!driveUntil(clock, [&] { return current() == route && !app->navigator()->isAnimating(); }, 5000))
        unopened << route + QStringLiteral(" (") + current() + u')';
    }
    settle(30);
    waitForContent();
    const auto read = [&](const QString& where) {
      for (const QString& problem : TextWalk::problems(TextWalk::shownTexts(window.get()), shortName, data))
        failures << where + QStringLiteral(": ") + problem;
      for (const QString& problem : TextWalk::fieldProblems(TextWalk::writtenInFields(window.get()), shortName, data))
        failures << where + QStringLiteral(": ") + problem;
    };
    read(route);
    eachTab([&](const QString& tab) { read(route + QStringLiteral(" › ") + tab); });
    if (route != u"/dashboard") {
      app->navigator()->popUntil(Navigator::none());
      settle(10);
    }
  }
  // The home page's sheets: the language list names each language in the
  // reader's words under its own name.
  using Sheet = QCoro::Task<> (*)(QWidget*);
  const std::pair<const char*, Sheet> sheets[] = {{"language-sheet", &AppearanceSheets::chooseLanguage},
                                                  {"appearance-sheet", &AppearanceSheets::chooseTheme}};
  for (const auto& [name, open] : sheets) {
    QCoro::Task<> shown = open(app->navigator()->currentRoute()->page());
    if (driveUntil(clock, [&] { return window->findChild<QWidget*>(name) && !app->navigator()->isAnimating(); }, 5000)) {
      settle(30);
      for (const QString& problem : TextWalk::problems(TextWalk::shownTexts(window.get()), shortName, data))
        failures << QString::fromLatin1(name) + QStringLiteral(": ") + problem;
    } else {
      unopened << QString::fromLatin1(name);
    }
    app->navigator()->popUntil(Navigator::none());
    (void)driveUntil(clock, [&] { return shown.isReady(); }, 5000);
    settle(10);
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
  // The support call opens only with the call a link names.
  unopened.removeIf([](const QString& r) { return r.startsWith(u"/dashboard/support-call "); });
  EXPECT_TRUE(unopened.isEmpty()) << "not read, the page did not open: " << unopened.join(u' ').toStdString();
}

// The pages whose dates, names and numbers a reader of German, Arabic and
// Persian checks by eye, pictured as "<page>_<language>.png" under
// $HALVIX_SHOT_DIR/text_walk/ and read as the walk reads every page.
TEST_P(TextWalkTest, PicturesOfThePagesReadersCheck) {
  const QString language = GetParam();
  if (language != u"de" && language != u"ar" && language != u"fa") GTEST_SKIP() << "pictured in German, Arabic and Persian";
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath(QStringLiteral("text_walk")));
  QDir().mkpath(dir.path());
  setLanguage(language);
  window->setLayoutDirection(language == u"de" ? Qt::LeftToRight : Qt::RightToLeft);
  struct Page {
    const char* name;
    const char* route;
    QVariantMap arguments;
  };
  const Page pages[] = {
      {"products", "/dashboard/products", {}},
      {"reminders", "/dashboard/reminders", {}},
      {"connected_apps", "/dashboard/connected-apps", {}},
      {"sessions", "/dashboard/sessions", {}},
      {"subscription", "/dashboard/subscription", {}},
      {"inbox", "/dashboard/messages", {}},
      {"message_schedules", "/dashboard/messages/schedules", {}},
      {"device_schedule", "/dashboard/device-actions", {}},
      {"group_chat", "/dashboard/messages", {{QStringLiteral("openGroupId"), QStringLiteral("demo-group-1")}}},
      {"ai_usage", nullptr, {}},
  };
  // The walk's names, and the group's messages: the account's name in a
  // mention, a time in a code span.
  const QSet<QString> data{QStringLiteral("Speaker"), QStringLiteral("Garage door"), QStringLiteral("Free"),
                           QStringLiteral("Home"),    QStringLiteral("Starter"),     QStringLiteral("482 913"),
                           QStringLiteral("@Demo User can you book the cabin?"),   QStringLiteral("07:30")};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    if (page.route) {
      app->navigator()->pushNamed(QString::fromLatin1(page.route), page.arguments);
    } else {
      // Opened by its screen, as the AI hub's usage row opens it.
      PageOpener::screen(app->navigator()->currentRoute()->page(), QStringLiteral("AiUsageScreen"),
                         QStringLiteral("/dashboard/ai-usage"));
    }
    (void)driveUntil(clock, [&] { return !app->navigator()->isAnimating() && current() != u"/dashboard"; }, 5000);
    settle(30);
    waitForContent();
    // A picture waits longer than the walk; the group opens a moment after the inbox.
    for (int i = 0; i < (page.arguments.isEmpty() ? 3 : 8); ++i) waitForContent();
    EXPECT_TRUE(window->grab().save(dir.filePath(QStringLiteral("%1_%2.png").arg(QString::fromLatin1(page.name), language))));
    const QStringList found = TextWalk::problems(TextWalk::shownTexts(window.get()), language, data);
    EXPECT_TRUE(found.isEmpty()) << page.name << ":\n" << found.join(u'\n').toStdString();
    app->navigator()->popUntil(Navigator::none());
    settle(10);
  }
  window->setLayoutDirection(Qt::LeftToRight);
}

INSTANTIATE_TEST_SUITE_P(Languages, TextWalkTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<QString>& info) {
                           return QString(info.param).remove(u'-').toStdString();
                         });

// The check itself: what it must find, and what it must let be.
TEST(TextWalk, FindsWhatAReaderShouldNotMeetButNotWordsTheLanguageKeeps) {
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
      {"de", {"Last used 21. Dez."}, 1},               // an English template filled in
      {"de", {"Planen", "Zeitplan", "Test cam (red)"}, 0},  // not the templates "Plan {1}", "{1} plan", "Test {1}"
      {"de", {"Company · Tarif Enterprise"}, 1},       // an English part of a joined line
      {"en", {"Last active 2026-11-22"}, 1},           // machine stamps, in every language
      {"fa", {"camera_ai • ۲۸ ژانویه"}, 1},
      {"de", {"Läuft ab 2027-01-28T01:04:45.141Z"}, 1},
      {"fr", {"devices:read"}, 1},                     // ids
      {"it", {"Build: lib/utils/auth_storage"}, 1},    // a developer's path
      {"de", {"model.gguf", "halvix.com", "https://halvix.com/a_b", "/usr/bin/whisper-cli"}, 0},
      {"de", {"13005 W"}, 1},                          // ten thousand watts and more
      {"de", {"950 W", "1500 W", "13 kW", "1,2 kW", "1.5k"}, 0},
      {"ar", {"1.2k"}, 1},                             // an English short number
      {"ar", {"٨:٠٠ ص", "07:00"}, 1},                  // two digit systems on one screen
      {"ar", {"١٢٥ / ٥٠٠", "1 ساعة و30 دقيقة"}, 1},    // Arabic writes Western digits
      {"ar", {"١٢٥ / 500"}, 1},                        // one digit system in one text
      {"fa", {"۱ ساعت و 30 دقیقه"}, 1},                // Persian writes its own
      {"ar", {"الانتقال إلى normal في 21 يناير"}, 1},  // an id among Arabic words
      {"fa", {"بگویید «turn on the lamp»", "Heater, 21:30 کد yaml"}, 0},  // a quote, a message
      {"en", {"e.g. Home", "i.e. now"}, 0},
      {"fa", {"۱۸:۴۰", "llama3.1", "+441632960001", "v2", "جاهز llama3.1", "SAPI 5 در Windows"}, 0},  // names are data
      {"ar", {"يُسمح بـ [markup]"}, 0},                // a term as the program takes it
      {"fa", {"۱۷ دستگاه", "3"}, 1},
      {"zh", {"Add device"}, 1},
      {"zh", {"Edge AI", "Edge AI（直接）"}, 0},       // a run of a line that mixes scripts
      // English the code writes (two of the client's transport errors), not the catalogue.
      {"de", {"Answer could not be kept"}, 1},
      {"fr", {"No complete answer within 5000 ms"}, 1},
      {"en", {"Answer could not be kept"}, 0},
      {"de", {"Fr.", "Mo.", "Sa.", "So.", "Do.", "Di.", "Mi."}, 1},  // a week in English alphabetical order
      {"de", {"Mo.", "08:00", "Di.", "Mi.", "Do.", "Fr.", "Sa.", "So.", "Mo."}, 0},
      {"de", {"Fr., Mo., Sa."}, 1},
      {"de", {"Mo., Mi., Fr.", "Fr.", "Mo."}, 0},      // a list in order; two days alone say nothing
      {"de", {"Jan. 1"}, 1},                            // German writes the day first
      {"de", {"1. Jan.", "31.12.", "Jan. 2027", "Dezember"}, 0},
      {"en", {"Jan 1"}, 0},
      {"de", {"*Trip plan*"}, 1},                       // markup left as typed
      {"ar", {"||the lake view one||", "`07:30`"}, 2},
      {"de", {"5 * 3 = 15", "a*b", "Preis | Steuer", "07:30"}, 0},
      {"de", {"German"}, 1},                            // a language named in English
      {"de", {"English", "Deutsch"}, 0},
      {"fa", {"+44 20 7946 0100", "۵۲"}, 0},            // a telephone number as dialled
      // A record's id where its name belongs.
      {"en", {"Camera demo-cam-1 went offline"}, 1},
      {"de", {"Geteilt mit demo-user-3"}, 1},
      {"en", {"prod-cameras"}, 1},
      {"fr", {"demo-friend"}, 1},
      {"ar", {"a3f9c2d1…"}, 1},
      {"en", {"3f2b8c1e-0a4d-4f6e-9b7a-1c2d3e4f5a6b"}, 1},
      {"en", {"Enter an email or userId"}, 1},
      {"en", {"Front door", "built-in", "Wi-Fi", "one-time code", "2026", "cafe", "Pixel 7", "llama3.1:8b"}, 0},
      {"ar", {"المعرّف: demo-hub-1", "ID: demo-hub-1"}, 0},  // an id the page names as one
      {"ar", {"demo-hub-1", "المعرّف", ":"}, 0},                 // the same line, a run per script
      // A phone's instructions on a computer, in any language.
      {"en", {"Open Settings → Halvix to update permissions"}, 1},
      {"de", {"Öffne Einstellungen → Halvix, um Berechtigungen zu ändern"}, 1},
      {"en", {"Requires iOS 16+ or Android 9+."}, 1},
      {"fr", {"Carte / Apple Pay / Google Pay"}, 1},
      {"en", {"Answer calls on your Apple Watch"}, 1},
      {"en", {"Settings → AI Provider → Halvix AI", "Halvix", "Open Settings"}, 0},
      {"en", {"SignalR Events"}, 1},                    // the developer's word for the live link
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextWalk::problems(c.shown, c.language).size(), c.problems)
        << c.language << ": " << c.shown.join(" | ").toStdString() << "\n"
        << TextWalk::problems(c.shown, c.language).join(u'\n').toStdString();
  EXPECT_TRUE(TextWalk::problems({"Add device"}, "de", {"Add device"}).isEmpty()) << "an allowed name";
  // A field the screen filled in: its stamps and ids count, its digits are the value's.
  EXPECT_EQ(TextWalk::fieldProblems({"2027-01-03 01:28", "demo-user-3"}, "de").size(), 2);
  EXPECT_TRUE(TextWalk::fieldProblems({"3. Jan. 2027, 01:28", "08:00", "01512 3456789", "Demo User"}, "fa").isEmpty());
}

// What no walked page shows is read in the catalogues: a hint, a state of a
// sheet or a dialog.
TEST(TextWalk, CataloguesHoldNoIdPathOrEnglishWordsInTheOtherLanguages) {
  for (const char* language : {"en", "de", "es", "fr", "it", "fa", "ar", "zh"}) {
    const QStringList found = TextWalk::catalogueProblems(language);
    EXPECT_TRUE(found.isEmpty()) << language << ":\n" << found.join(u'\n').toStdString();
  }
}
