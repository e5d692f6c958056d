#pragma once

// Menu pages open the pages their rows name and wait for nothing: a screen
// by its name on a plain page route, or a named route of the route table.
// Both go through the navigator that holds `from`; without one nothing opens.

#include <QString>
#include <QVariant>

class QWidget;

namespace PageOpener {
// `input` is what the screen is built with (a tab number, …), if anything.
void screen(QWidget* from, const QString& screen, const QString& routeName, const QVariant& input = QVariant());
void named(QWidget* from, const QString& route, const QVariant& arguments = QVariant());
}  // namespace PageOpener
