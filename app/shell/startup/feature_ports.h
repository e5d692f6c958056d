#pragma once

// What the layers below hand up through their ports, put together once for
// the program: the features' modules (each with its routes, its sign-out
// step and the ports its feature fills), and the shell's own: the route
// table's answer to which names are routes, the drawer and bar around every
// page, what every sign-in rechecks. Each app root then makes its ports from
// these on first use. Start-up provides them before the first service is
// made; a test program does the same in its main.

namespace FeaturePorts {
void provide();
}
