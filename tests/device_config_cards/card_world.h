#pragma once

// A signed-in world with a LAN key for the device page's setting cards, and
// a card context whose page callbacks record what the cards asked of them.

#include "lan/lan_world.h"

#include "features/devices/presentation/controller/device_config_card_context.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CardWorld : public LanWorld {
protected:
  struct PageLog {
    QStringList messages;
    QList<bool> busy;
    QStringList confirmations;  // "title | body"
    bool confirmAnswer = true;
    int reloads = 0;
  };

  void SetUp() override {
    LanWorld::SetUp();
    storeCredential("u1", lanTestKeyId, lanTestKey);
  }

  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }

  // A context for `kindWord` on a record; the callbacks write into `page`.
  DeviceConfigCardContext context(const QString& kindWord, QJsonObject record, const QString& routeType = {}) {
    DeviceConfigCardContext ctx;
    ctx.deviceId = record.value("deviceId").toString();
    ctx.kindWord = kindWord;
    ctx.routeDeviceType = routeType;
    ctx.record = std::move(record);
    ctx.deviceTitle = QStringLiteral("Desk strip");
    std::shared_ptr<PageLog> log = page;
    ctx.showMessage = [log](const QString& text) { log->messages << text; };
    ctx.setBusy = [log](bool busy) { log->busy << busy; };
    ctx.confirm = [log](QString title, QString body) -> QCoro::Task<bool> {
      log->confirmations << title + QStringLiteral(" | ") + body;
      co_return log->confirmAnswer;
    };
    ctx.reload = [log]() -> QCoro::Task<> {
      ++log->reloads;
      co_return;
    };
    return ctx;
  }

  std::shared_ptr<PageLog> page = std::make_shared<PageLog>();
};
