#pragma once

// The process's one GStreamer initialisation, on first use; false when
// GStreamer cannot start (or the build has none).

namespace GstreamerInit {
bool ready();
}  // namespace GstreamerInit
