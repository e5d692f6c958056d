#pragma once

// Fake programs for the AI host: shell scripts at absolute paths in a
// private folder that is the whole search path. Each records, under its
// name in the record folder, its arguments (NUL-separated), its working
// folder with what it held at start, and its standard input; then it does
// what its body says. HOME is a private folder too, so that nothing of the
// real account is found or read.

#include "ai_host_world.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <ostream>
#include <string>

// Every step one job of the host went through, in order, as stored here.
struct JobStep {
  QString stage;
  QString text;  // the step's label or plain detail
  std::optional<int> pct;
  bool operator==(const JobStep&) const = default;
  friend void PrintTo(const JobStep& s, std::ostream* os) {
    *os << "{" << s.stage.toStdString() << ", " << s.text.toStdString() << ", "
        << (s.pct ? std::to_string(*s.pct) : std::string("-")) << "}";
  }
};

class JobSteps {
public:
  JobSteps(AiHostService& host, QString job) {
    QObject::connect(&host.jobs(), &ChangeNotifier::changed, &m_context, [this, &host, job] {
      const AiHostService::JobMap& jobs = host.jobs().value();
      if (!jobs.contains(job)) return;
      const HostJobProgress& j = jobs.value(job);
      const JobStep step{j.stage, j.detail, j.percent};
      if (steps.isEmpty() || steps.last() != step) steps << step;
    });
  }
  QStringList texts() const {
    QStringList out;
    for (const JobStep& s : steps) out << s.text;
    return out;
  }
  QList<JobStep> steps;

private:
  QObject m_context;
};

class AiHostProgramsWorld : public AiHostWorld {
protected:
  void SetUp() override {
    m_savedPath = qgetenv("PATH");
    m_savedHome = qgetenv("HOME");
    for (const char* v : {"CLAUDE_CODE_OAUTH_TOKEN", "CLAUDE_CONFIG_DIR", "OPENAI_API_KEY", "CODEX_HOME"}) {
      m_saved.insert(v, qgetenv(v));
      qunsetenv(v);
    }
    QDir().mkpath(bin());
    QDir().mkpath(records());
    QDir().mkpath(home());
    qputenv("PATH", bin().toUtf8());
    qputenv("HOME", home().toUtf8());
    AiHostWorld::SetUp();
    host().setProgramLocator(std::make_unique<SystemProgramLocator>(QStringList{}));
  }
  void TearDown() override {
    AiHostWorld::TearDown();
    qputenv("PATH", m_savedPath);
    qputenv("HOME", m_savedHome);
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
      if (it.value().isNull()) qunsetenv(it.key().constData()); else qputenv(it.key().constData(), it.value());
  }

  QString bin() const { return m_programs.filePath("bin"); }
  QString records() const { return m_programs.filePath("records"); }
  QString home() const { return m_programs.filePath("home"); }

  // A script named `name` in the search path that records its call, then runs `body`.
  QString addProgram(const QString& name, const QString& body, const QString& folder = {}) {
    const QString dir = folder.isEmpty() ? bin() : folder;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    const QString rec = QDir(records()).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QStringLiteral("#!/bin/sh\nPATH=/usr/bin:/bin\nR='%1'\nmkdir -p \"$R\"\n"
                           "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$R/args\"\n"
                           "pwd > \"$R/cwd\"; ls -A > \"$R/held\"; stat -c %a . > \"$R/mode\"\n"
                           "cat > \"$R/stdin\"\necho $$ > \"$R/pid\"\n%2\n")
                .arg(rec, body)
                .toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    host().forgetProgram(name);
    return path;
  }
  // Puts a real program of this computer in the search path.
  bool linkReal(const QString& name) {
    const QString real = QStandardPaths::findExecutable(name, {"/usr/bin", "/usr/local/bin", "/bin"});
    if (real.isEmpty()) return false;
    QFile::link(real, QDir(bin()).filePath(name));
    host().forgetProgram(name);
    return true;
  }
  QString record(const QString& name, const QString& what) const {
    QFile f(QDir(records()).filePath(name + "/" + what));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QStringList arguments(const QString& name) const {
    QStringList out = record(name, "args").split(QChar(0));
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
  }
  bool wasRun(const QString& name) const { return QFile::exists(QDir(records()).filePath(name + "/args")); }
  void clearRecords() {
    QDir(records()).removeRecursively();
    QDir().mkpath(records());
  }
  static bool processGone(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0; }

  QTemporaryDir m_programs;
  QByteArray m_savedPath, m_savedHome;
  QHash<QByteArray, QByteArray> m_saved;
};
