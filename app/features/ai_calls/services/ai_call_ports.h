#pragma once

// The AI assistant that the calls offer: seats on a console's call, the
// sheet that brings the assistant in, and the answer for the user on a call
// they have just accepted. The shell provides it for the program.

namespace AiCallPorts {
void provide();
}
