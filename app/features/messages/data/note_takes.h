#pragma once

// The private folder that voice and video note takes are recorded into.

#include "core/services/voice/take_folder.h"

TakeFolder noteTakeFolder();
