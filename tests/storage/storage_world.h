#pragma once

// A signed-in user "u1" on a private app folder, with the local message
// database of that folder; helpers to lay out files and links.

#include "chat_db/chat_db_fixture.h"

#include "features/settings/data/cache_maintenance_service.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

class StorageWorld : public ChatDbTest {
protected:
  void SetUp() override {
    ChatDbTest::SetUp();
    signIn(QStringLiteral("u1"));
  }

  // A file of `bytes` bytes at `path`, its folders made.
  static void writeFile(const QString& path, qint64 bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
  }
};
