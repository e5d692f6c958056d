/*
 * Both calls give the same fixed answer; registering changes no state.
 */
#include "core/local_ai/car_channel.h"

bool registerCarChannel() { return carChannelRegistered(); }

bool carChannelRegistered() { return false; }
