#pragma once

// What the AI host needs of this computer, each behind a small interface so
// tests and the demo swap it: the local engines' loopback addresses, the
// host's name and window, the two desktop dialogs, and finding and running
// programs.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// One local HTTP engine on the loopback address. An empty path means the
// engine cannot do that through the host.
struct LocalEngine {
  QString id;
  int port = 0;
  QString tagsPath;
  QString chatPath;
  QString pullPath;
  QString deletePath;
  QString embedPath;

  QUrl url(const QString& path) const;
};

class EngineEndpoints {
public:
  virtual ~EngineEndpoints() = default;
  // "ollama" then "lmstudio".
  virtual QList<LocalEngine> engines() const = 0;
  std::optional<LocalEngine> engine(const QString& id) const;
};

// Ollama on 11434 and LM Studio on 1234; the settings "aiHostOllamaPort" and
// "aiHostLmStudioPort" may name other loopback ports. The host is always
// 127.0.0.1.
class SettingsEngineEndpoints final : public EngineEndpoints {
public:
  QList<LocalEngine> engines() const override;
  // The loopback port the setting `key` names, else `fallback`.
  static int portSetting(const char* key, int fallback);
};

class HostPlatform {
public:
  virtual ~HostPlatform() = default;
  // The computer's name; the platform word when it cannot be read.
  virtual QString hostName() const = 0;
  // Brings the main window to the front; nothing when there is none.
  virtual void raiseMainWindow() = 0;
  // The window that dialogs go on; null when none is shown.
  virtual QWidget* dialogContext() const = 0;
};

class SystemHostPlatform final : public HostPlatform {
public:
  QString hostName() const override;
  void raiseMainWindow() override;
  QWidget* dialogContext() const override;
};

// The two dialogs through which a remote request informs or asks the person
// at this computer.
class DesktopPrompt {
public:
  virtual ~DesktopPrompt() = default;
  // One "Got it" button; completes when closed.
  virtual QCoro::Task<> notify(QString title, QString body) = 0;
  // "Deny" and "Allow"; true only for Allow. Escape is Deny, an outside
  // click does nothing.
  virtual QCoro::Task<bool> confirm(QString title, QString body) = 0;
};

// Finds programs: the PATH, then a few fixed folders; only absolute paths
// of existing files. Answers are kept for the owner's life; `forget` drops
// one so that the next lookup looks again.
class ProgramLocator {
public:
  virtual ~ProgramLocator() = default;
  virtual QCoro::Task<std::optional<QString>> find(QString name) = 0;
  virtual void forget(const QString& name) = 0;
};

class SystemProgramLocator final : public ProgramLocator {
public:
  explicit SystemProgramLocator(QStringList fallbackFolders = defaultFallbackFolders());
  QCoro::Task<std::optional<QString>> find(QString name) override;
  void forget(const QString& name) override { m_cache.remove(name); }
  static QStringList defaultFallbackFolders();

private:
  QStringList m_folders;
  QHash<QString, std::optional<QString>> m_cache;
};

struct ProgramRun {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;
  QStringList outputLines;
  QString error;
  bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs a program from its absolute path with an argument list and the
// app's environment, in a private working folder. Text that comes from a
// user goes last, behind "--". A program still running at the time-out is
// asked to end, then killed.
class ProcessRunner {
public:
  virtual ~ProcessRunner() = default;
  virtual QCoro::Task<ProgramRun> run(QString program, QStringList arguments, Millis timeout,
                                      QStringList trailingUserText) = 0;
};

class SystemProcessRunner final : public ProcessRunner {
public:
  QCoro::Task<ProgramRun> run(QString program, QStringList arguments, Millis timeout,
                              QStringList trailingUserText) override;
};
