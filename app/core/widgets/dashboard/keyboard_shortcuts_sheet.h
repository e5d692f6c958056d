#pragma once

// The list of the keys that work across the app, as a sheet: Ctrl+/ opens it
// from any signed-in page, and so does its row on the settings page. Each
// line is the keys, as the platform writes them, and what they do.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class QWidget;

class KeyboardShortcutsSheet {
public:
  struct Line {
    QString keys;
    QString action;
  };
  // The lines in the order the sheet shows them; `places` is how many places
  // the bottom bar shows (Ctrl+1 up to Ctrl+places).
  static QList<Line> lines(const AppLocalizations& texts, int places);
  static QCoro::Task<> open(QWidget* context);
};
