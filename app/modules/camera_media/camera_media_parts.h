#pragma once

// The parts of the camera media module, which camera_media_module.cpp puts
// behind its entry.

#include "platform/media/network_video_source.h"

#include <QList>
#include <QSslCertificate>

namespace CameraMedia {

// The GTlsDatabase (a GTlsDatabase*, a reference the caller owns and gives
// back with g_object_unref) of the system's roots and `extra`; null when it
// cannot be made. Streams of one set of extra certificates share one while
// any of them holds it: read, the roots take several megabytes, given back
// once the last stream goes. Called on the thread that opens the streams.
void* streamTlsDatabase(const QList<QSslCertificate>& extra);

std::unique_ptr<NetworkVideoSource::Source> openNetworkStream(const NetworkVideoSource::Options& options,
                                                               NetworkVideoSource::Events& events, QString* error);

}  // namespace CameraMedia
