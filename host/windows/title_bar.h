#pragma once

class QWidget;

// Dark title bar when the system's apps use the dark theme. On Linux the
// window manager draws the title bar and follows its own theme.
void applyTitleBarTheme(QWidget* window);
// Attaches to the parent's console, or opens one under a debugger.
void attachHostConsole();
