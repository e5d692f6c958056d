#pragma once

#include "support/fake_backend.h"

#include <QJsonObject>

// Map tiles made by the demo backend itself: a grid with each tile's zoom,
// column and row and the coordinates of its corner, in a light and a dark
// style. Returns the settings that name them.
QJsonObject addDemoMapTiles(FakeBackend& backend);
