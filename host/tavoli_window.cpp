#include "tavoli_window.h"

#include "engine_detection_host.h"
#include "host_keepalive.h"

#include "app_links_host.h"
#include "share_host.h"
#include "remote_input/remote_input_injector.h"

#include <cstdio>

TavoliWindow::TavoliWindow(EngineProject project, EngineLibrary& library)
    : m_project(std::move(project)), m_library(library) {}

TavoliWindow::~TavoliWindow() { ReleaseView(); }

bool TavoliWindow::OnCreate() {
  if (!HostWindow::OnCreate()) return false;

  const CreateEngineFn create = m_library.createFunction();
  if (!create) {
    std::fprintf(stderr, "the application library did not load: %s\n", qPrintable(m_library.errorString()));
    return false;
  }

  m_engine.reset(create(&m_project, ClientRect().size()));
  if (!m_engine || !m_engine->view()) return false;

  RegisterNativePlugins(m_engine.get());
  EmbedContent(m_engine->view());
  m_engine->setNextFrameCallback([this] { ShowNormal(); });
  m_engine->view()->update();
  return true;
}

void TavoliWindow::ReleaseView() {
  // Shuts the engine down; the library stays loaded until the process ends.
  if (m_engine) {
    HostAppLinks::instance().detach();
    HostShare::instance().detach();
  }
  m_engine.reset();
}

void RegisterNativePlugins(Engine* engine) {
  // Qt's own modules stand in for the other native plug-in libraries.
  HostAppLinks::instance().attach(engine);
  HostShare::instance().attach(engine);
  remote_input_injector::RegisterRemoteInputInjector(engine);
#ifndef _WIN32
  RegisterHostKeepAlive(engine);
  RegisterEngineDetection(engine);
#endif
}
