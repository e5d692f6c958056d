/*
 * Ends a recorder page's route with its take, and deletes the file when no route accepts it.
 */
#include "features/messages/presentation/screens/note_recorder_routes.h"

#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"

#include <QFile>
#include <QVariant>
#include <QWidget>

void closeNoteRecorderRoute(QWidget* page, std::optional<QString> take) {
  Route* route = page ? Route::of(page) : nullptr;
  Navigator* navigator = route ? route->navigator() : nullptr;
  if (!navigator) {
    if (take) QFile::remove(*take);
    return;
  }
  navigator->popUntil([route](const Route& r) { return &r == route; });
  // Another route may still be on top after popUntil, or pop may refuse; either way the take was
  // not delivered.
  if (navigator->currentRoute() != route || !navigator->pop(take ? QVariant(*take) : QVariant())) {
    if (take) QFile::remove(*take);
  }
}
