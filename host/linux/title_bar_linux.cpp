#include "windows/title_bar.h"

void applyTitleBarTheme(QWidget*) {}

// Output already goes to the terminal that started the program, if any.
void attachHostConsole() {}
