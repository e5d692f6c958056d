#pragma once

// What a conversation's page needs to show a running call in its own place,
// so that the conversation is still there when the call ends: `changed`
// tells the page to look again, `holdsThread` whether a call holds it now,
// `makePage` builds the call's page and `minimize` is Back on it.

#include "core/runtime/value_notifier.h"

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

struct ThreadCallHost {
  QPointer<ChangeNotifier> changed;
  std::function<bool()> holdsThread;
  std::function<QWidget*()> makePage;
  std::function<void()> minimize;
};

Q_DECLARE_METATYPE(std::shared_ptr<ThreadCallHost>)
