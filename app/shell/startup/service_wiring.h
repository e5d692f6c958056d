#pragma once

// Connects services that may not know each other directly (lower layers
// reach upper ones through ports that are filled here, once, at start-up).

struct ApiClientPorts;

void wireServicePorts();
// The REST client's ports as the app fills them.
ApiClientPorts appApiClientPorts();
