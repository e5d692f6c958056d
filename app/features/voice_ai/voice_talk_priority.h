#pragma once

// Who answers first when the user talks to the assistant, in the user's
// stored order. The voice chat reads it; the voice settings edit it.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class VoiceTalkProvider { managed, computer, hub, onDevice };

QString voiceTalkProviderName(VoiceTalkProvider provider);
std::optional<VoiceTalkProvider> voiceTalkProviderFromName(const QString& name);

class VoiceTalkPriority {
public:
  static constexpr const char* preference = "voice_talk_priority_order_v1";

  static QList<VoiceTalkProvider> defaultOrder();
  // The stored order, repeats and unknown names dropped, every missing
  // provider after it in the default order.
  static QCoro::Task<QList<VoiceTalkProvider>> order();
  static QCoro::Task<bool> setOrder(QList<VoiceTalkProvider> order);
  static bool onDeviceFirst(const QList<VoiceTalkProvider>& order);
};
