#pragma once

// The voice settings pages by their screen names, for the menus that push
// them as plain pages.

namespace voice_settings_routes {
void registerScreens();
}
