// The provider health view: nothing before the first answer or while all is
// healthy, its own read every 30 s on the clock and none after it closed,
// only the latest answer applied, the row texts and the relative times.

#include "ai_settings_world.h"

#include "core/shared/widgets/provider_health_view.h"
#include "l10n/keys/settings.h"

#include <QLabel>

namespace {

class ProviderHealthTest : public AiSettingsWorld {
protected:
  // A delay above zero holds the answer back until the test clock has moved that far. Calling this
  // again sets the answer for later reads.
  void health(const QJsonArray& rows, Millis delay = Millis(0)) {
    FakeReply reply = ok(QJsonObject{{"providers", rows}});
    backend.on("GET", "/AiProvider/health", delay.count() ? reply.after(delay) : reply);
  }
  // Times are taken from the test clock, so the remaining time shown does not depend on the real
  // date.
  QString in(int seconds) const { return clock.nowUtc().addSecs(seconds).toString(Qt::ISODateWithMs); }
  // A missing label and an empty one both give an empty string.
  QString textOf(QWidget* view, const char* name) const {
    auto* label = view->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
  }
};

TEST_F(ProviderHealthTest, ReadsOnItsOwnClockAndStopsWhenClosed) {
  health(QJsonArray{QJsonObject{{"provider", "openai"}, {"healthy", false}, {"consecutiveFailures", 3}, {"openUntil", in(90)}},
                    QJsonObject{{"provider", "halvix"}, {"healthy", true}}},
         Millis(500));
  // The view starts its first read on its own, and the 500 ms delay leaves room to look at it
  // before the answer.
  auto view = std::make_unique<ProviderHealthView>();
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/health"));
  EXPECT_TRUE(view->isHidden()) << "nothing before the first answer";
  EXPECT_TRUE(view->rows().isEmpty());
  clock.advance(Millis(500));
  ASSERT_TRUE(settle([&] { return view->isLoaded(); }));
  EXPECT_EQ(count("GET", "/AiProvider/health"), 1);
  // Two providers were sent but only the unhealthy one becomes a row.
  ASSERT_EQ(view->rows().size(), 1);
  EXPECT_FALSE(view->isHidden());
  // The pause was set to 90 s and 500 ms have passed, so 89.5 s remain, which is cut down to one
  // whole minute.
  EXPECT_EQ(textOf(view.get(), "provider-health-text"), "OpenAI · resumes in 1m");
  EXPECT_EQ(textOf(view.get(), "provider-health-fails"), "3 fails");
  EXPECT_EQ(textOf(view.get(), "provider-health-count"), "1 cooling down");

  health(QJsonArray{QJsonObject{{"provider", "openai"}, {"healthy", true}}});
  clock.advance(ProviderHealthView::refreshInterval);
  // The request is counted before its answer is applied, so the wait needs both conditions.
  ASSERT_TRUE(settle([&] { return count("GET", "/AiProvider/health") == 2 && view->rows().isEmpty(); }));
  EXPECT_TRUE(view->isHidden()) << "all healthy takes no space";

  view.reset();
  clock.advance(ProviderHealthView::refreshInterval);
  // A read that must not happen cannot be waited for, so real time is given for a stray one to
  // show up.
  QTest::qWait(100);
  EXPECT_EQ(count("GET", "/AiProvider/health"), 2) << "a closed view reads nothing";
}

TEST_F(ProviderHealthTest, OnlyTheLatestAnswerApplies) {
  // This answer belongs to the first read. The request must have reached the backend before the
  // answer is replaced, or the slow reply would never be used.
  health(QJsonArray{QJsonObject{{"provider", "gemini"}, {"healthy", false}}}, Millis(20000));
  ProviderHealthView view;
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/health"));
  health(QJsonArray{QJsonObject{{"provider", "grok"}, {"healthy", false}}, QJsonObject{{"provider", ""}, {"healthy", false}},
                    QJsonObject{{"provider", "local"}, {"healthy", false}, {"openUntil", "not a time"}}});
  clock.advance(ProviderHealthView::refreshInterval);
  // The first answer has one row and the second three, so the size tells which of them was
  // applied.
  ASSERT_TRUE(settle([&] { return view.rows().size() == 3; }));
  clock.advance(Millis(20000));
  QTest::qWait(100);
  ASSERT_EQ(view.rows().size(), 3) << "the slow earlier read does not overwrite the later one";
  QStringList texts;
  for (QLabel* l : view.findChildren<QLabel*>("provider-health-text")) texts << l->text();
  // An empty provider id falls back to a general name, and the order of the answer is kept.
  EXPECT_EQ(texts, (QStringList{"grok", "Provider", "My computer"})) << "an unreadable time shows none";
  EXPECT_TRUE(view.findChildren<QLabel*>("provider-health-fails").isEmpty()) << "no failures, no count";
}

TEST_F(ProviderHealthTest, LabelsAndRelativeTimes) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // A fixed moment makes the limits between the units exact.
  const QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
  struct Case {
    qint64 ms;
    const char* text;
  };
  // Units are cut down, not rounded: 1999 ms is one whole second and still reads "soon", 90000 ms
  // gives 1m, and 3599000 ms, one second short of an hour, gives 59m. A time already past also
  // reads "soon".
  for (const Case& c : {Case{-5000, "soon"}, Case{1000, "soon"}, Case{1999, "soon"}, Case{2000, "in 2s"},
                        Case{59000, "in 59s"}, Case{60000, "in 1m"}, Case{90000, "in 1m"}, Case{3599000, "in 59m"},
                        Case{3600000, "in 1h"}, Case{7200000, "in 2h"}})
    EXPECT_EQ(ProviderHealthView::relTime(now.addMSecs(c.ms), now, t), c.text) << c.ms;
  EXPECT_EQ(ProviderHealthView::label("anthropic", t), "Claude (Anthropic)");
  // These two are compared with the translation entries, which ties the label to the key rather
  // than to its wording.
  EXPECT_EQ(ProviderHealthView::label("hub", t), t.text(tx::settingsDeviceTypeHub));
  EXPECT_EQ(ProviderHealthView::label("custom", t), t.text(tx::settingsUseAiCustomEndpoint));
}

}  // namespace
