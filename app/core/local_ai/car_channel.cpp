#include "core/local_ai/car_channel.h"

namespace {
bool g_carChannelRegistered = false;
}

void registerCarChannel() { g_carChannelRegistered = true; }

bool carChannelRegistered() { return g_carChannelRegistered; }
