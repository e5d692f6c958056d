#pragma once

// What the shell hands the design system: the shown catalogue and locale,
// dialogs and sheets as routes of the caller's navigator, and the app bar's
// way back. Installed once by the application's root (and by tests that want
// the app's behaviour).

namespace ShellDesignPorts {
void install();
}
