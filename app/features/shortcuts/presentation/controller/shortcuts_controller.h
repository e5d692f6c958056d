#pragma once

// The state of the shortcuts page: loading until the first forced read, then
// the store's published list; runs, reorders and deletes through the store
// and the runner.

#include "features/shortcuts/models/user_shortcut.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class ShortcutsController : public QObject {
  Q_OBJECT
public:
  explicit ShortcutsController(QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  const QList<UserShortcut>& shortcuts() const;

  // The forced read; a failure leaves the page loading.
  QCoro::Task<> load();
  // The runner shows its own outcome.
  QCoro::Task<> run(UserShortcut shortcut);
  // The row at `from` ends at `to` (its index after the move); stored
  // without waiting.
  void move(int from, int to);
  QCoro::Task<> remove(QString id);

Q_SIGNALS:
  void changed();

private:
  bool m_loading = true;
};
