#pragma once

// The parts of the camera media module, which camera_media_module.cpp puts
// behind its entry.

#include "platform/media/network_video_source.h"

#include <QList>
#include <QSslCertificate>

namespace CameraMedia {

// The GTlsDatabase (a GTlsDatabase*, owned by the module) of the system's
// roots and `extra`; null when it cannot be made. One per distinct set of
// extra certificates, kept for the life of the process. Called on the
// thread that opens the streams.
void* streamTlsDatabase(const QList<QSslCertificate>& extra);

std::unique_ptr<NetworkVideoSource::Source> openNetworkStream(const NetworkVideoSource::Options& options,
                                                               NetworkVideoSource::Events& events, QString* error);

}  // namespace CameraMedia
