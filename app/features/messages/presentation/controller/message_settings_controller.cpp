#include "features/messages/presentation/controller/message_settings_controller.h"

#include <QVariantMap>

MessageSettingsController::MessageSettingsController(std::shared_ptr<MessageSettingsHandoff> handoff, QObject* parent)
    : QObject(parent), m_handoff(handoff ? std::move(handoff) : std::make_shared<MessageSettingsHandoff>()) {}

void MessageSettingsController::searchAll() {
  const auto open = m_handoff->openSearch;
  if (m_ports.closePage) m_ports.closePage();
  if (open) open();
}

void MessageSettingsController::openArchive() {
  const auto open = m_handoff->openArchive;
  if (m_ports.closePage) m_ports.closePage();
  if (open) open();
}

void MessageSettingsController::push(const char* screen, const char* route, QVariant input) {
  if (m_ports.pushPage) m_ports.pushPage(QString::fromLatin1(screen), QString::fromLatin1(route), std::move(input));
}

void MessageSettingsController::openFolders() {
  push(foldersScreen, foldersRoute, QVariantMap{{QStringLiteral("conversations"), m_handoff->conversations}});
}

void MessageSettingsController::openBlocked() { push(blockedScreen, blockedRoute); }

void MessageSettingsController::openDefaultDisappearing() {
  push(disappearingScreen, disappearingRoute,
       QVariantMap{{QStringLiteral("userId"), m_handoff->userId},
                   {QStringLiteral("conversationId"), QString()},
                   {QStringLiteral("displayName"), QString()},
                   {QStringLiteral("defaultMode"), true}});
}

void MessageSettingsController::openAutoDownload() { push(autoDownloadScreen, autoDownloadRoute); }

void MessageSettingsController::openSchedules() { push(schedulesScreen, schedulesRoute); }
