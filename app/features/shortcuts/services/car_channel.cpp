/*
 * Answers method calls given by name and a variant map. handle() picks the handler, which awaits
 * the shortcut runner or the store and puts the outcome into a map of plain keys. Registration is
 * separate from this: the handlers hold no state and work without it.
 */
#include "features/shortcuts/services/car_channel.h"

#include "features/shortcuts/services/shortcut_runner.h"
#include "features/shortcuts/services/shortcut_store.h"

#include <QVariantList>

bool registerCarChannel() { return carChannelRegistered(); }

bool carChannelRegistered() { return false; }

namespace CarBridge {

QCoro::Task<QVariantMap> runShortcut(QVariantMap arguments) {
  const QString id = arguments.value(QStringLiteral("id")).toString().trimmed();
  // The id is trimmed first, so one of blanks only counts as missing and the runner is not asked.
  if (id.isEmpty())
    co_return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("spoken"), QStringLiteral("No shortcut was specified.")}};
  ShortcutRunOptions silent;
  silent.announce = false;
  silent.showBanner = false;
  const ShortcutRunResult result = co_await ShortcutRunner::instance().runById(id, silent);
  co_return QVariantMap{{QStringLiteral("ok"), result.ok}, {QStringLiteral("spoken"), result.message}};
}

QCoro::Task<QVariantMap> listShortcuts() {
  const QList<UserShortcut> list = co_await ShortcutStore::instance().load(true);
  QVariantList items;
  for (const UserShortcut& s : list)
    items.append(QVariantMap{{QStringLiteral("id"), s.id}, {QStringLiteral("name"), s.name}});
  co_return QVariantMap{{QStringLiteral("shortcuts"), items}};
}

QCoro::Task<QVariant> handle(QString method, QVariant arguments) {
  if (method == u"runShortcut") {
    const QVariantMap answer = co_await runShortcut(arguments.toMap());
    co_return QVariant(answer);
  }
  if (method == u"listShortcuts") {
    const QVariantMap answer = co_await listShortcuts();
    co_return QVariant(answer);
  }
  // An unknown name gives null, which differs from a failed run: that is a map with "ok" false.
  co_return QVariant();
}

}  // namespace CarBridge
