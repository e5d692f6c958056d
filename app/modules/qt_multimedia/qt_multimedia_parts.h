#pragma once

// The parts of the Qt Multimedia module, which qt_multimedia_module.cpp
// puts behind its entry.

#include "platform/qt_multimedia_module.h"

namespace QtMultimediaModule {

std::unique_ptr<Player> makeQtPlayer(PlayerEvents& events);
QCoro::Task<std::optional<QString>> captureCameraStill(QString folder);

}  // namespace QtMultimediaModule
