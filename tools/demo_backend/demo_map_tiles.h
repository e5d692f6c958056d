#pragma once

#include "support/fake_backend.h"

#include <QJsonObject>

// Map tiles made by the demo backend itself, in a light and a dark style: a
// made-up land with seas, lakes, parks, main roads and (close up) streets,
// the same wherever it is drawn from, so tiles meet at their edges and a
// zoom shows the same places. Returns the settings that name them.
QJsonObject addDemoMapTiles(FakeBackend& backend);
