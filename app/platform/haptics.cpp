/*
 * Gives out the current AppRoot's Haptics, a SilentHaptics that ignores every cue unless
 * setInstance has put another there.
 */
#include "platform/haptics.h"

#include "core/runtime/service_owner.h"

namespace {

class SilentHaptics final : public Haptics {
public:
  void play(HapticCue) override {}
};

}  // namespace

Haptics& Haptics::instance() { return AppRoot::current().port<Haptics, SilentHaptics>(); }

void Haptics::setInstance(std::unique_ptr<Haptics> haptics) { AppRoot::current().setPort(std::move(haptics)); }
