#pragma once

// Stand-ins for what the AI host asks of this computer: a fixed host name,
// a scripted desktop prompt that records what it was shown, programs found
// from a table, a runner that answers from a table, and a memory size.

#include "features/ai_host/services/ai_host_ports.h"
#include "features/local_ai/services/memory_source.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class FixedHostPlatform final : public HostPlatform {
public:
  explicit FixedHostPlatform(QString name = QStringLiteral("desk-test")) : m_name(std::move(name)) {}
  QString hostName() const override { return m_name; }
  void raiseMainWindow() override { ++raised; }
  QWidget* dialogContext() const override { return context; }
  int raised = 0;
  QWidget* context = nullptr;

private:
  QString m_name;
};

struct PromptShown {
  QString kind;  // "notify" or "confirm"
  QString title;
  QString body;
};

class ScriptedDesktopPrompt final : public DesktopPrompt {
public:
  explicit ScriptedDesktopPrompt(std::shared_ptr<QList<PromptShown>> log, std::function<bool()> answer = [] { return false; })
      : m_log(std::move(log)), m_answer(std::move(answer)) {}
  QCoro::Task<> notify(QString title, QString body) override {
    m_log->append({QStringLiteral("notify"), title, body});
    co_return;
  }
  QCoro::Task<bool> confirm(QString title, QString body) override {
    m_log->append({QStringLiteral("confirm"), title, body});
    co_return m_answer();
  }

private:
  std::shared_ptr<QList<PromptShown>> m_log;
  std::function<bool()> m_answer;
};

class TableProgramLocator final : public ProgramLocator {
public:
  explicit TableProgramLocator(std::shared_ptr<QHash<QString, QString>> table) : m_table(std::move(table)) {}
  QCoro::Task<std::optional<QString>> find(QString name) override {
    ++lookups;
    if (m_cache.contains(name)) co_return std::optional<QString>(m_cache.value(name));
    std::optional<QString> found;
    if (m_table->contains(name)) found = m_table->value(name);
    m_cache.insert(name, found);
    co_return found;
  }
  void forget(const QString& name) override { m_cache.remove(name); }
  int lookups = 0;

private:
  std::shared_ptr<QHash<QString, QString>> m_table;
  QHash<QString, std::optional<QString>> m_cache;
};

// A memory of `totalMb` MB, half of it free; none: memory that cannot be read.
class FixedMemorySource final : public localai::MemorySource {
public:
  explicit FixedMemorySource(std::optional<qint64> totalMb) : m_totalMb(totalMb) {}
  QCoro::Task<localai::DeviceRamBytes> read() override {
    if (!m_totalMb) co_return localai::DeviceRamBytes{};
    const qint64 total = *m_totalMb * 1048576;
    co_return localai::DeviceRamBytes{total, total / 2};
  }

private:
  std::optional<qint64> m_totalMb;
};
