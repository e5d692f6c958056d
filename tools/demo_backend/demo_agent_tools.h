#pragma once

#include "support/fake_backend.h"

#include <QJsonObject>

// The outside services of the agent's tools, answered by the demo backend:
// the weather and its geocoding for London and Tokyo, a place search with an
// outline for Hyde Park and a postcode lookup for NN2 7LP. Gives the settings
// that point the client at them.
QJsonObject addDemoAgentTools(FakeBackend& backend);
