#pragma once

#include "platform/engine_api.h"

#include <QLibrary>
#include <QString>

#include <thread>

// The application library, loaded on a thread of its own from the moment the
// program knows it will start the application: mapping and relocating the
// library and what it links takes about as long as the toolkit's reading of
// the system's fonts, which the first screen needs as well, so the two run
// side by side instead of one after the other.
class EngineLibrary {
public:
  explicit EngineLibrary(const QString& path);
  ~EngineLibrary();
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  void startLoading();
  // Waits for the load; null when the library or its entry point is missing.
  CreateEngineFn createFunction();
  QString errorString() const { return m_library.errorString(); }

private:
  void finishLoading();
  void releaseLoadTimePages();

  QLibrary m_library;
  std::thread m_loader;
  bool m_loaded = false;
};
