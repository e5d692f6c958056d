#include "core/voice_assist/action_texts.h"

#include <QJsonValue>

namespace ActionTexts {

QString settingLabel(const AppLocalizations& t, const QString& key) {
  if (key == u"allowPush") return t.msgSettingLabelNotifications();
  if (key == u"allowChatNotification") return t.msgSettingLabelChatNotifications();
  if (key == u"trackUserLocation") return t.msgSettingLabelLocationTracking();
  if (key == u"showVoiceButton") return t.msgSettingLabelVoiceButton();
  if (key == u"useAiHistory") return t.msgSettingLabelAiHistory();
  if (key == u"saveLog") return t.msgSettingLabelActivityLog();
  if (key == u"allowSearch") return t.msgSettingLabelAiSearch();
  return t.msgSettingLabelGeneric();
}

bool settingValue(const QJsonObject& args) {
  const QJsonValue value = args.value(QStringLiteral("value"));
  return value.isBool() ? value.toBool() : value.toString() == u"true";
}

QString done(const AppLocalizations& t, const VoiceCommand& command) {
  if (command.intent != u"toggle_setting") return t.msgActionDone();
  const QString label = settingLabel(t, command.args.value(QStringLiteral("key")).toString());
  return settingValue(command.args) ? t.msgSettingTurnedOn(label) : t.msgSettingTurnedOff(label);
}

}  // namespace ActionTexts
