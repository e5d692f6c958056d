#pragma once

// What the note recorder pages do when they close as routes: the route ends
// with the path of the take, or with nothing.

#include <QString>

#include <optional>

class QWidget;

// Pops `page`'s route (and whatever lies above it) with the take. A take
// that no route is left to take is deleted.
void closeNoteRecorderRoute(QWidget* page, std::optional<QString> take);
