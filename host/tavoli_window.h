#pragma once

#include "host_window.h"
#include "platform/engine_api.h"

#include <QLibrary>

#include <memory>

// The main window: starts the application engine from the library in the
// project's data folder, embeds its view and shows itself after the first frame.
class TavoliWindow : public HostWindow {
public:
  explicit TavoliWindow(EngineProject project);
  ~TavoliWindow() override;

  Engine* engine() const { return m_engine.get(); }

protected:
  bool OnCreate() override;
  void OnDestroy() override { ReleaseView(); }

private:
  void ReleaseView();

  EngineProject m_project;
  QLibrary m_library;
  std::unique_ptr<Engine> m_engine;
};

// Native sides of the plug-in channels this program serves.
void RegisterNativePlugins(Engine* engine);
