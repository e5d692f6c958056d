// Job records: how a relayed step is read (plain text, step objects, Ollama
// pull lines, broken JSON), how pull lines and their statuses read, and what
// the record's getters say at every stage.

#include "core/i18n/app_locale.h"
#include "features/ai_host/domain/host_job_progress.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/ai.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// One relayed step and the record expected from it. An empty optional means no figure was given,
// which differs from zero: a total of zero is kept as 0 but yields no percentage.
struct RelayCase {
  const char* name;
  QString stage;
  QString detail;
  QString wantStage;
  QString wantDetail;
  std::optional<int> percent;
  std::optional<qint64> done;
  std::optional<qint64> total;
};

}  // namespace

TEST(HostJobProgressTest, FromRelayReadsEveryDetailForm) {
  // Under pulling or an empty stage, a success line moves the stage to done and an error line
  // under pulling moves it to error; under installing both change just the text. For figures, 50
  // of 200 gives 25 percent, a pct of 37.6 rounds to 38, and byte counts drop their fraction, so
  // 10.9 becomes 10. Detail that can't be read as a step, such as a text value for completed, is
  // shown unchanged, spaces included.
  const RelayCase cases[] = {
      {"empty step object", "installing", "{}", "installing", "", {}, {}, {}},
      {"success under pulling", "pulling", R"({"status":"success"})", "done", "Done", {}, {}, {}},
      {"success under installing", "installing", R"({"status":"success"})", "installing", "Done", {}, {}, {}},
      {"success with no stage", "", R"({"status":"SUCCESS"})", "done", "Done", {}, {}, {}},
      {"50 of 200", "pulling", R"({"status":"downloading","completed":50,"total":200})", "pulling", "Downloading…", 25, 50, 200},
      {"error line under pulling", "pulling", R"({"error":"disk full"})", "error", "disk full", {}, {}, {}},
      {"error line under installing", "installing", R"({"error":""})", "installing", "Download failed", {}, {}, {}},
      {"step object", "installing", R"({"label":"Fetching","pct":37.6,"done":10.9,"total":99.2})", "installing", "Fetching", 38, 10, 99},
      {"status with a label is a step", "login", R"({"status":"x","label":"Open the browser"})", "login", "Open the browser", {}, {}, {}},
      {"pct and text completed", "pulling", R"({"completed":"half","total":10})", "pulling", R"({"completed":"half","total":10})", {}, {}, {}},
      {"total of zero", "pulling", R"({"status":"pulling abc","completed":0,"total":0})", "pulling", "Downloading…", {}, 0, 0},
      {"broken JSON", "installing", R"( {"label": "half )", "installing", R"( {"label": "half )", {}, {}, {}},
      {"JSON that is no object", "installing", "[1,2]", "installing", "[1,2]", {}, {}, {}},
      {"braces but no JSON", "installing", "{not json}", "installing", "{not json}", {}, {}, {}},
      {"plain text", "manual", "Open Ollama once.", "manual", "Open Ollama once.", {}, {}, {}},
  };
  for (const RelayCase& c : cases) {
    const HostJobProgress job = HostJobProgress::fromRelay("ollama", c.stage, c.detail);
    EXPECT_EQ(job.backend, "ollama") << c.name;
    EXPECT_EQ(job.stage, c.wantStage) << c.name;
    EXPECT_EQ(job.detail, c.wantDetail) << c.name;
    EXPECT_EQ(job.percent, c.percent) << c.name;
    EXPECT_EQ(job.doneBytes, c.done) << c.name;
    EXPECT_EQ(job.totalBytes, c.total) << c.name;
    // The time is taken when the record is made, so the test checks that there is one and doesn't
    // compare its value.
    EXPECT_TRUE(job.at.isValid()) << c.name;
  }
}

TEST(HostJobProgressTest, RelayedEventsInEitherCaseAndAsText) {
  // The detail is JSON inside a string inside the event, so it is decoded in a second pass, which
  // yields the label and the percentage.
  const std::optional<HostJobProgress> camel =
      HostJobProgress::fromRelayEvent(QJsonObject{{"backend", "ollama"}, {"stage", "pulling"}, {"detail", R"({"label":"x","pct":10})"}});
  ASSERT_TRUE(camel);
  EXPECT_EQ(camel->percent, 10);
  EXPECT_EQ(camel->detail, "x");
  // This event arrives as text, not as an object, and with capitalised keys. Both have to be read
  // like the first form.
  const std::optional<HostJobProgress> pascal = HostJobProgress::fromRelayEvent(
      QJsonValue(QStringLiteral(R"({"Backend":"vllm","Stage":"cancelled","Detail":"Install cancelled and rolled back."})")));
  ASSERT_TRUE(pascal);
  EXPECT_EQ(pascal->backend, "vllm");
  EXPECT_TRUE(pascal->isCancelled());
  EXPECT_EQ(pascal->detail, "Install cancelled and rolled back.");
  // An event needs a backend that isn't empty. Without one, or when the value is broken text, a
  // number or an array, the result is empty and no half-filled record comes out.
  for (const QJsonValue& none : {QJsonValue(QJsonObject{{"stage", "done"}}), QJsonValue(QJsonObject{{"backend", ""}}),
                                 QJsonValue("{broken"), QJsonValue(3), QJsonValue(QJsonArray{})})
    EXPECT_FALSE(HostJobProgress::fromRelayEvent(none)) << QJsonDocument::fromVariant(none.toVariant()).toJson().toStdString();
}

TEST(HostJobProgressTest, PullLinesAndTheirPercentages) {
  struct LineCase {
    const char* name;
    QByteArray line;
    bool parsed;
    std::optional<int> percent;
    bool success;
    bool error;
  };
  // Percentages are whole and capped: 1 of 3 gives 33, and 30 of 3 gives 100. A total that is zero
  // or absent gives none. A text value for completed rejects the entire line instead of being
  // converted, while an error of null counts as no error.
  const LineCase cases[] = {
      {"empty", "   ", false, {}, false, false},
      {"not JSON", "pulling", false, {}, false, false},
      {"array", "[]", false, {}, false, false},
      {"text completed", R"({"status":"pulling","completed":"5","total":10})", false, {}, false, false},
      {"progress", R"( {"status":"pulling x","completed":1,"total":3} )", true, 33, false, false},
      {"over the total", R"({"status":"pulling x","completed":30,"total":3})", true, 100, false, false},
      {"total zero", R"({"status":"pulling x","completed":0,"total":0})", true, {}, false, false},
      {"no total", R"({"status":"pulling x","completed":7})", true, {}, false, false},
      {"success", R"({"status":"Success"})", true, {}, true, false},
      {"null error is no error", R"({"status":"verifying","error":null})", true, {}, false, false},
      {"error", R"({"error":"pull model manifest: file does not exist"})", true, {}, false, true},
  };
  for (const LineCase& c : cases) {
    const std::optional<OllamaPullProgress> p = OllamaPullProgress::parseLine(c.line);
    // A wrong result ends the test here, because the checks below read through the optional. Lines
    // that were rightly refused have nothing more to check.
    ASSERT_EQ(p.has_value(), c.parsed) << c.name;
    if (!p) continue;
    EXPECT_EQ(p->percent, c.percent) << c.name;
    EXPECT_EQ(p->isSuccess, c.success) << c.name;
    EXPECT_EQ(p->isError, c.error) << c.name;
    if (c.error) {
      // The error text must not slip into the status, which stays empty when the line has none.
      EXPECT_TRUE(p->status.isEmpty()) << c.name;
    }
  }
}

TEST(HostJobProgressTest, StatusesReadAsSteps) {
  // Case and outer spaces don't matter for known statuses. The manifest line has to be told apart
  // before the general pulling rule, or it would read as a download. An empty status counts as
  // downloading, and an unknown one is passed on trimmed but otherwise unchanged.
  const std::pair<QString, QString> withModel[] = {
      {"", "Downloading llama3.2…"},
      {"  SUCCESS ", "Done"},
      {"pulling manifest", "Preparing…"},
      {"verifying sha256 digest", "Verifying…"},
      {"writing manifest", "Finishing up…"},
      {"removing any unused layers", "Cleaning up…"},
      {"pulling 6a0746a1ec1a", "Downloading llama3.2…"},
      {"Downloading", "Downloading llama3.2…"},
      {"  Something New  ", "Something New"},
  };
  for (const auto& [status, want] : withModel) EXPECT_EQ(OllamaPullProgress::humanizeStatus(status, "llama3.2"), want) << status.toStdString();
  // With an empty model name the step leaves the name out, so no stray gap stands before the
  // ellipsis.
  EXPECT_EQ(OllamaPullProgress::humanizeStatus("pulling x", ""), "Downloading…");

  OllamaPullProgress line;
  line.status = "pulling x";
  EXPECT_EQ(line.stepLabel(), "Downloading…");
  EXPECT_EQ(line.stepLabel("m"), "Downloading m…");
  // The error flag outranks the status, which still says pulling here. Without an error text a
  // general failure message is used; once there is one, that text is shown instead.
  line.isError = true;
  EXPECT_EQ(line.stepLabel("m"), "Download failed");
  line.error = "no space left";
  EXPECT_EQ(line.stepLabel("m"), "no space left");
}

TEST(HostJobProgressTest, StepsReadInTheReadersLanguage) {
  const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(AppLocale("de"));
  // The English step text itself is the lookup key. For the form with a model, the name has to be
  // cut out of the sentence and put into the translated one.
  const struct {
    const char* step;
    QString shown;
  } steps[] = {
      {"Downloading…", german->text(tx::aiHostPullDownloading)},
      {"Downloading llama3.2…", german->text(tx::aiHostPullDownloadingModel, QStringLiteral("llama3.2"))},
      {"Done", german->text(tx::aiHostRemoteStageDone)},
      {"Preparing…", german->text(tx::aiHostPullPreparing)},
      {"Verifying…", german->text(tx::aiHostPullVerifying)},
      {"Finishing up…", german->text(tx::aiHostPullFinishing)},
      {"Cleaning up…", german->text(tx::aiHostPullCleaning)},
      {"Download failed", german->text(tx::aiHostPullFailed)},
  };
  for (const auto& [step, shown] : steps) {
    // Guards the next check: if the translation fell back to English, both sides would be equal
    // and the comparison would prove nothing.
    EXPECT_NE(shown, QString::fromUtf8(step)) << step;
    EXPECT_EQ(OllamaPullProgress::stepLabelL10n(QString::fromUtf8(step), *german), shown) << step;
  }
  // An engine's own words stay as they came.
  EXPECT_EQ(OllamaPullProgress::stepLabelL10n(QStringLiteral("no space left"), *german), QStringLiteral("no space left"));
}

TEST(HostJobProgressTest, GettersAtEveryStage) {
  struct StageCase {
    const char* stage;
    bool running;
    bool terminal;
  };
  // Running and terminal are not opposites. The last two stages, needs_install and fallback, are
  // neither, so code that waits for an end can't simply test for not running.
  const StageCase stages[] = {
      {"installing", true, false}, {"pulling", true, false},   {"login", true, false},  {"ready", false, true},
      {"done", false, true},       {"error", false, true},     {"declined", false, true}, {"manual", false, true},
      {"cancelled", false, true},  {"needs_install", false, false}, {"fallback", false, false},
  };
  for (const StageCase& s : stages) {
    const HostJobProgress job = HostJobProgress::fromRelay("vllm", s.stage, "");
    EXPECT_EQ(job.isRunning(), s.running) << s.stage;
    EXPECT_EQ(job.isTerminal(), s.terminal) << s.stage;
    EXPECT_EQ(job.isError(), QString(s.stage) == "error") << s.stage;
    EXPECT_EQ(job.isCancelled(), QString(s.stage) == "cancelled") << s.stage;
  }

  // An empty detail leaves the percentage unset, so the fraction is empty and not 0.0. A progress
  // bar can thus tell unknown from not started.
  HostJobProgress job = HostJobProgress::fromRelay("ollama", "pulling", "");
  EXPECT_EQ(job.fraction(), std::nullopt);
  EXPECT_EQ(job.bytesLabel(), "");
  // The percentage is set directly, past any parsing, so the fraction has to clamp by itself: 140
  // gives 1.0 and -3 gives 0.0.
  job.percent = 140;
  EXPECT_EQ(job.fraction(), 1.0);
  job.percent = -3;
  EXPECT_EQ(job.fraction(), 0.0);
  job.percent = 25;
  EXPECT_EQ(job.fraction(), 0.25);

  const AppLocalizationsEn en;
  // This is 1572864 bytes, or 1.5 MB at 1048576 bytes each. Done bytes alone give no label; a
  // total above zero is needed too.
  job.doneBytes = 1048576 * 3 / 2;
  EXPECT_EQ(job.bytesLabel(), "") << "no total";
  job.totalBytes = 0;
  EXPECT_EQ(job.bytesLabelL10n(en), "") << "a total of zero";
  // The product is 2^31, one more than a 32-bit int can hold, so the LL suffix is needed. The
  // label stays in MB at this size and doesn't change to a larger unit.
  job.totalBytes = 1048576LL * 2048;
  EXPECT_EQ(job.bytesLabel(), "1.5 MB of 2048.0 MB");
  EXPECT_EQ(job.bytesLabelL10n(en), en.text(tx::aiHostBytesProgress, 1.5, 2048.0));
  EXPECT_FALSE(job.bytesLabelL10n(en).isEmpty());
}
