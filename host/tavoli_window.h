#pragma once

#include "engine_library.h"
#include "host_window.h"
#include "platform/engine_api.h"

#include <memory>

// The main window: starts the application engine from the library in the
// project's data folder, embeds its view and shows itself after the first frame.
// The library may already be loading; the window waits for it.
class TavoliWindow : public HostWindow {
public:
  TavoliWindow(EngineProject project, EngineLibrary& library);
  ~TavoliWindow() override;

  Engine* engine() const { return m_engine.get(); }

protected:
  bool OnCreate() override;
  void OnDestroy() override { ReleaseView(); }

private:
  void ReleaseView();

  EngineProject m_project;
  EngineLibrary& m_library;
  std::unique_ptr<Engine> m_engine;
};

// Native sides of the plug-in channels this program serves.
void RegisterNativePlugins(Engine* engine);
