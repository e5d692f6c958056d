#pragma once

// What the application's picture cache holds now, in MiB, rounded up.
int pixmapCacheMiB();
