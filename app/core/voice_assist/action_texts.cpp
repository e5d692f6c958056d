#include "l10n/keys/msg.h"

#include "core/voice_assist/action_texts.h"

#include <QJsonValue>

namespace ActionTexts {

QString settingLabel(const AppLocalizations& t, const QString& key) {
  if (key == u"allowPush") return t.text(tx::msgSettingLabelNotifications);
  if (key == u"allowChatNotification") return t.text(tx::msgSettingLabelChatNotifications);
  if (key == u"trackUserLocation") return t.text(tx::msgSettingLabelLocationTracking);
  if (key == u"showVoiceButton") return t.text(tx::msgSettingLabelVoiceButton);
  if (key == u"useAiHistory") return t.text(tx::msgSettingLabelAiHistory);
  if (key == u"saveLog") return t.text(tx::msgSettingLabelActivityLog);
  if (key == u"allowSearch") return t.text(tx::msgSettingLabelAiSearch);
  return t.text(tx::msgSettingLabelGeneric);
}

bool settingValue(const QJsonObject& args) {
  const QJsonValue value = args.value(QStringLiteral("value"));
  return value.isBool() ? value.toBool() : value.toString() == u"true";
}

QString done(const AppLocalizations& t, const VoiceCommand& command) {
  if (command.intent != u"toggle_setting") return t.text(tx::msgActionDone);
  const QString label = settingLabel(t, command.args.value(QStringLiteral("key")).toString());
  return settingValue(command.args) ? t.text(tx::msgSettingTurnedOn, label) : t.text(tx::msgSettingTurnedOff, label);
}

}  // namespace ActionTexts
