/*
 * Layers a log of announcements over a base fixture: SetUp installs an announcer that appends to a
 * list the fixture owns, and TearDown removes it before the base goes down. Tests reach shortcuts
 * through the store's singleton, while the entry helpers resolve the cache key and touch the
 * preferences directly, so stored text can be read or planted without the store. The static
 * builders make the shortcuts, actions and device answers that such tests feed in.
 */
#pragma once

// A fresh world for the shortcut tests: a signed-in user, an empty store and
// device list, the real runner, and announcements recorded instead of spoken.

#include "support/test_world.h"

#include "core/local_ai/iot_command_service.h"
#include "core/shared/services/app_data_cache.h"
#include "features/shortcuts/services/shortcut_runner.h"
#include "features/shortcuts/services/shortcut_store.h"
#include "platform/announcer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

class RecordingAnnouncer final : public Announcer {
public:
  struct Said {
    QString text;
    Qt::LayoutDirection direction;
  };
  // The log is borrowed, so the list must outlive the announcer.
  explicit RecordingAnnouncer(QList<Said>* log) : m_log(log) {}
  void announce(const QString& text, Qt::LayoutDirection direction) override { m_log->append({text, direction}); }

private:
  QList<Said>* m_log;
};

template <typename Base>
class ShortcutsWorldOn : public Base {
protected:
  void SetUp() override {
    Base::SetUp();
    Announcer::setInstance(std::make_unique<RecordingAnnouncer>(&announced));
  }
  void TearDown() override {
    // Must happen while the fixture still exists, because the installed announcer writes into its
    // announced member.
    Announcer::setInstance(nullptr);
    Base::TearDown();
  }

  ShortcutStore& store() { return ShortcutStore::instance(); }
  // A task that yields no value reads as an empty list, so the result alone does not tell it from
  // a store without shortcuts.
  QList<UserShortcut> load(bool force = false) { return runTask(store().load(force)).value_or(QList<UserShortcut>{}); }
  QStringList ids() {
    QStringList out;
    for (const UserShortcut& s : store().shortcuts()) out.append(s.id);
    return out;
  }
  // The stored entry as its text.
  QString entryText(const QString& userId = QStringLiteral("u1")) {
    const QString key = runTask(AppDataCache::instance().fullKey(ShortcutStore::cacheKey(userId))).value_or(QString());
    return Preferences::instance().getString(key).value_or(QString());
  }
  void writeEntry(const QString& text, const QString& userId = QStringLiteral("u1")) {
    const QString key = runTask(AppDataCache::instance().fullKey(ShortcutStore::cacheKey(userId))).value_or(QString());
    Preferences::instance().setString(key, text);
  }

  static UserShortcut shortcut(const QString& id, const QString& name, QList<ShortcutAction> actions = {}) {
    UserShortcut s;
    s.id = id;
    s.name = name;
    s.actions = std::move(actions);
    return s;
  }
  static QJsonObject socketJson(const char* id, const char* name) {
    return QJsonObject{{"id", id}, {"name", name}, {"status", false}};
  }
  // The answer of the user's device list.
  static FakeReply devicesReply(const QJsonArray& devices) {
    // The list sits two levels down, under data and then extensions.
    return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", devices}}}});
  }
  static ShortcutAction action(ShortcutActionType type, bool desired = false) {
    ShortcutAction a;
    a.type = type;
    a.desired = desired;
    return a;
  }

  QList<RecordingAnnouncer::Said> announced;
};

using ShortcutsWorld = ShortcutsWorldOn<TestWorld>;
