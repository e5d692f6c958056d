#pragma once

// A memory source that answers what the test scripts, one reading per call
// (the last one repeats).

#include "features/local_ai/services/memory_source.h"

#include <QList>

#include <memory>

class ScriptedMemorySource final : public localai::MemorySource {
public:
  struct Script {
    QList<localai::DeviceRamBytes> readings;
    int calls = 0;
  };
  explicit ScriptedMemorySource(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
  QCoro::Task<localai::DeviceRamBytes> read() override {
    const int at = std::min<int>(m_script->calls++, static_cast<int>(m_script->readings.size()) - 1);
    co_return at < 0 ? localai::DeviceRamBytes{} : m_script->readings.at(at);
  }

  // Installs a source answering `readings` and gives its script.
  static std::shared_ptr<Script> install(QList<localai::DeviceRamBytes> readings) {
    auto script = std::make_shared<Script>();
    script->readings = std::move(readings);
    localai::installMemorySource(std::make_unique<ScriptedMemorySource>(script));
    return script;
  }

private:
  std::shared_ptr<Script> m_script;
};

inline constexpr qint64 kMiB = 1048576;
