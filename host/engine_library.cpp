#include "engine_library.h"

#include "core/runtime/load_time_pages.h"

EngineLibrary::EngineLibrary(const QString& path) : m_library(path) {}

EngineLibrary::~EngineLibrary() { finishLoading(); }

void EngineLibrary::startLoading() {
  if (m_loader.joinable() || m_loaded) return;
  m_loader = std::thread([this] {
    m_loaded = m_library.load();
    if (m_loaded) releaseLoadTimePages();
  });
}

void EngineLibrary::finishLoading() {
  if (m_loader.joinable()) m_loader.join();
}

CreateEngineFn EngineLibrary::createFunction() {
  finishLoading();
  if (!m_loaded) {
    m_loaded = m_library.load();
    if (m_loaded) releaseLoadTimePages();
  }
  if (!m_loaded) return nullptr;
  return reinterpret_cast<CreateEngineFn>(m_library.resolve(kCreateEngineSymbol));
}

void EngineLibrary::releaseLoadTimePages() {
  // The library is relocated once load() returns: its relocation table is
  // not read again.
  if (QFunctionPointer entry = m_library.resolve(kCreateEngineSymbol))
    (void)LoadTimePages::releaseRelocationTable(reinterpret_cast<const void*>(entry));
}
