#pragma once

// How a device can be reached right now. Kept free of every other header so
// the design system and the services can both name it.

enum class DeviceReach { cloud, local, offline };
