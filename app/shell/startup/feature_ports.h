#pragma once

// What the layers below hand up through their ports, put together once for
// the program: core's view of the account's calls, the route table's
// answer to which names are routes, the drawer and bar around every page,
// the AI host's id for chat routing, what sign-out wipes of each feature,
// the AI assistant that the calls offer; and the features' modules, with
// their routes. Each app root then makes its ports from these on first use.
// Start-up provides them before the first service is made; a test program
// does the same in its main.

namespace FeaturePorts {
void provide();
}
