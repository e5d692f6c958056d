#pragma once

// What the calls hand the layers below them, over the account's call
// manager: core's view of the account's calls (for the lock, the sign-in and
// account changes) and the calls that voice actions place, answer and end.
// The shell provides them for the program.

namespace CallPorts {
void provide();
}
