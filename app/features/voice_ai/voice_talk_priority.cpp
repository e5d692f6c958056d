/*
 * Keeps the order in which voice talk providers are tried as a list of names in the preferences,
 * and repairs that list whenever it is read.
 */
#include "features/voice_ai/voice_talk_priority.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/storage/preferences.h"

#include <QStringList>

#include <exception>

QString voiceTalkProviderName(VoiceTalkProvider provider) {
  switch (provider) {
    case VoiceTalkProvider::managed: return QStringLiteral("managed");
    case VoiceTalkProvider::computer: return QStringLiteral("computer");
    case VoiceTalkProvider::hub: return QStringLiteral("hub");
    case VoiceTalkProvider::onDevice: return QStringLiteral("onDevice");
  }
  return {};
}

// Matches exact names against defaultOrder, so a provider missing from that list could not be read
// back.
std::optional<VoiceTalkProvider> voiceTalkProviderFromName(const QString& name) {
  for (VoiceTalkProvider p : VoiceTalkPriority::defaultOrder())
    if (voiceTalkProviderName(p) == name) return p;
  return std::nullopt;
}

QList<VoiceTalkProvider> VoiceTalkPriority::defaultOrder() {
  return {VoiceTalkProvider::managed, VoiceTalkProvider::computer, VoiceTalkProvider::hub, VoiceTalkProvider::onDevice};
}

// Gives each default provider exactly once. A stored "hub", "hub", "xyz" becomes hub, managed,
// computer, onDevice: the repeat and the unknown name are dropped, then the missing ones follow in
// default order.
QCoro::Task<QList<VoiceTalkProvider>> VoiceTalkPriority::order() {
  try {
    const QStringList stored = Preferences::instance().getStringList(QString::fromLatin1(preference)).value_or(QStringList());
    if (stored.isEmpty()) co_return defaultOrder();
    QList<VoiceTalkProvider> out;
    for (const QString& name : stored) {
      const auto provider = voiceTalkProviderFromName(name);
      if (provider && !out.contains(*provider)) out << *provider;
    }
    for (VoiceTalkProvider p : defaultOrder())
      if (!out.contains(p)) out << p;
    co_return out;
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_talk_priority.order"));
  }
  co_return defaultOrder();
}

// Stores the list as given, since gaps and repeats are dealt with on reading. An empty list
// therefore reads back as the default order. An exception is reported and gives false.
QCoro::Task<bool> VoiceTalkPriority::setOrder(QList<VoiceTalkProvider> order) {
  try {
    QStringList names;
    for (VoiceTalkProvider p : order) names << voiceTalkProviderName(p);
    co_return Preferences::instance().setStringList(QString::fromLatin1(preference), names);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_talk_priority.set_order"));
  }
  co_return false;
}

// The emptiness test must come first, as front() needs an element.
bool VoiceTalkPriority::onDeviceFirst(const QList<VoiceTalkProvider>& order) {
  return !order.isEmpty() && order.front() == VoiceTalkProvider::onDevice;
}
