#include "platform/gstreamer_init.h"

#ifdef HALVIX_HAVE_GSTREAMER
#include <gst/gst.h>
#endif

namespace GstreamerInit {

bool ready() {
#ifdef HALVIX_HAVE_GSTREAMER
  static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
  return ready;
#else
  return false;
#endif
}

}  // namespace GstreamerInit
