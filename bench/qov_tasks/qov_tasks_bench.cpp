// The rule document reader on a 10 MiB text file and a 5 MiB PDF whose
// rules are spread thin, each read as the import reads it, on a worker
// thread (limit 500 ms each: a file picked and its rules shown within a
// moment); and a hundred rules added one call at a time to the loopback
// agent runtime (limit 5,000 ms).

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/qov_agent/domain/rule_document_importer.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "support/fake_agent_runtime.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <zlib.h>

#include <memory>

namespace {

FakeReply tasksBenchOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QByteArray tasksBenchZlib(const QByteArray& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
            static_cast<uLong>(data.size()), 6);
  out.resize(static_cast<qsizetype>(size));
  return out;
}

// Headings, separators and blank lines, with a rule every thousand lines.
QByteArray tasksBenchText(qsizetype size) {
  QByteArray text;
  text.reserve(size + 256);
  int line = 0;
  while (text.size() < size) {
    ++line;
    if (line % 1000 == 0)
      text += "- Rule number " + QByteArray::number(line / 1000) + " for the agent\n";
    else if (line % 3 == 0)
      text += "---\n";
    else if (line % 3 == 1)
      text += "## Section heading " + QByteArray::number(line) + "\n";
    else
      text += "   \n";
  }
  return text;
}

// Compressed page streams of positioning and font operators with a rule
// now and then, and an uncompressed image-like stream between them.
QByteArray tasksBenchPdf(qsizetype size) {
  QByteArray pdf = "%PDF-1.7\n";
  int object = 0;
  int rule = 0;
  while (pdf.size() < size) {
    QByteArray page = "BT /F1 11 Tf ";
    for (int i = 0; i < 4000; ++i) {
      page += "72 " + QByteArray::number(700 - i % 600) + " Td 0 Tw 0 Tc ";
      if (i % 1000 == 999) page += "[(Rule ) -20 (" + QByteArray::number(++rule) + ")] TJ (\\n) Tj ";
    }
    page += "ET";
    const QByteArray packed = tasksBenchZlib(page);
    pdf += QByteArray::number(++object) + " 0 obj\n<< /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream\nendobj\n";
    QByteArray image(64 * 1024, '\0');
    for (qsizetype i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 131 + object) & 0xff);
    pdf += QByteArray::number(++object) + " 0 obj\n<< /Subtype /Image >>\nstream\n" + image + "\nendstream\nendobj\n";
  }
  return pdf + "%%EOF\n";
}

QCoro::Task<> tasksBenchAwait(QCoro::Task<std::optional<QString>> task, std::optional<QString>* out, bool* done,
                              QEventLoop* loop) {
  *out = co_await std::move(task);
  *done = true;
  loop->quit();
}

// Runs one change to its end on an event loop that waits for it, as the
// app's does, rather than polling.
bool tasksBenchChange(QCoro::Task<std::optional<QString>> task, std::optional<QString>& said) {
  QEventLoop loop;
  bool done = false;
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  tasksBenchAwait(std::move(task), &said, &done, &loop);
  if (!done) loop.exec();
  return done;
}

void tasksBenchParse(benchmark::State& state, const QByteArray& bytes, const QString& name) {
  int rules = 0;
  for (auto _ : state) {
    QFuture<qov_agent::ImportedRules> parsing = qov_agent::RuleDocumentImporter::parseInBackground(bytes, name);
    parsing.waitForFinished();
    const qov_agent::ImportedRules result = parsing.result();
    rules = static_cast<int>(result.rules.size());
    benchmark::DoNotOptimize(rules);
  }
  if (rules == 0) state.SkipWithError("no rules read");
  state.counters["rules"] = rules;
  state.counters["MiB"] = static_cast<double>(bytes.size()) / (1024 * 1024);
}

void BM_RuleImportText10MiB(benchmark::State& state) {
  static const QByteArray text = tasksBenchText(10 * 1024 * 1024);
  tasksBenchParse(state, text, QStringLiteral("rules.md"));
}
BENCHMARK(BM_RuleImportText10MiB)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RuleImportPdf5MiB(benchmark::State& state) {
  static const QByteArray pdf = tasksBenchPdf(5 * 1024 * 1024);
  tasksBenchParse(state, pdf, QStringLiteral("rules.pdf"));
}
BENCHMARK(BM_RuleImportPdf5MiB)->Unit(benchmark::kMillisecond)->Iterations(10);

// User "u1" signed in, with the agent runtime on the backend (or, with
// `closed`, the API on a port where nothing listens).
struct TasksBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  FakeAgentRuntime runtime{backend};
  std::unique_ptr<ScopedBackendSettings> settings;
  bool ready = false;

  explicit TasksBenchWorld(bool closed = false) {
    QJsonObject extra;
    if (closed) {
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost);
      extra.insert("apiBaseUrl", QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort()));
    }
    settings = std::make_unique<ScopedBackendSettings>(backend, extra);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    backend.on("GET", "/AiProvider/chain", tasksBenchOk(QJsonObject{{"chain", QJsonArray{QJsonObject{{"provider", "openai"}}}}}));
    backend.on("GET", "/AiProvider/credits", tasksBenchOk(QJsonObject{{"monthlyTotal", 100}, {"totalRemaining", 50}}));
    backend.on("GET", "/Hub/mine", tasksBenchOk(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "hub-1"}}}}}));
    runtime.seedAgent(QStringLiteral("access-1"), QStringLiteral("a1"), QStringLiteral("running"),
                      QJsonObject{{"name", "Qov Agent"},
                                  {"hostPreferences", QJsonArray{QJsonObject{{"kind", "hub"}}, QJsonObject{{"kind", "cloud"}}}}});
    runtime.setHosts(QJsonArray{QJsonObject{{"id", "hub-1"}, {"kind", "hub"}, {"label", "Kitchen hub"}},
                                QJsonObject{{"id", "cloud"}, {"kind", "cloud"}, {"label", "Halvix Cloud"}}});
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    ready = runTask(AuthStorage::save(save), Millis(10000)).value_or(false);
  }
};


// A hundred rules added in turn, each waiting for the runtime's answer.
void BM_ImportAdd100(benchmark::State& state) {
  TasksBenchWorld world;
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  qov_agent::QovAgentController controller;
  if (!runTask(controller.load(), Millis(20000)) || !controller.agent()) {
    state.SkipWithError("the agent did not load");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    world.runtime.setInstructions(QStringLiteral("a1"), {});
    (void)runTask(controller.loadInstructions(), Millis(20000));
    state.ResumeTiming();
    for (int i = 0; i < 100; ++i) {
      std::optional<QString> said;
      if (!tasksBenchChange(controller.addInstruction(QStringLiteral("Rule %1 for the agent").arg(i)), said) || said) {
        state.SkipWithError("a rule was not added");
        return;
      }
    }
  }
  if (controller.instructions().size() < 100) state.SkipWithError("the list is short");
}
BENCHMARK(BM_ImportAdd100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
