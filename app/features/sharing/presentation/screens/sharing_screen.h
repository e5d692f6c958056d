#pragma once

// "/dashboard/sharing": what the user shares and what is shared with them.
// In order: the share figures, the status lines, the invite by e-mail and
// confirmation code, the invite by link, the connections, sharing the AI,
// the people with access and the devices shared with the user.

#include "features/sharing/presentation/controller/sharing_controller.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QScrollArea;
class HalvixButton;
class HalvixTextField;

class SharingScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  // `loadNow` false leaves the loads to the caller (tests and benches).
  explicit SharingScreen(bool loadNow = true, QWidget* parent = nullptr);
  SharingController* controller() const { return m_controller; }
  void render();

  // The code dialog's panel; `close` ends it with true once confirmed.
  static QWidget* codeDialogPanel(SharingController* controller, const ShareCodeRequest& request,
                                  const std::function<void(bool)>& close);
  static QCoro::Task<bool> showShareConfirmDialog(QWidget* context, SharingController* controller,
                                                  ShareCodeRequest request);
  static QCoro::Task<std::optional<AccessDeviceRef>> pickDevice(QWidget* context, QString title,
                                                                QList<AccessDeviceRef> devices);

private:
  QWidget* content();
  QWidget* usageBanner();
  QWidget* inviteSection(const DeviceGroupings& groupings);
  QWidget* inviteDeviceBox(const QList<DeviceItem>& devices, const QString& title);
  QWidget* inviteHubRow(const HubGroup& group);
  QWidget* inviteByLinkSection();
  QWidget* receivedInvitationSection();
  // Opens the invitation page for the link or code typed in; a text without
  // a usable token is refused here and never sent.
  void openReceivedInvitation();
  QWidget* connectionsSection();
  QWidget* shareAiSection();
  QWidget* peopleSection(const DeviceGroupings& groupings);
  QWidget* personCard(const SharedPerson& person, const DeviceGroupings& groupings);
  QWidget* personDeviceRow(const SharedPerson& person, const DeviceItem& device, int indent = 0);
  QWidget* sharedWithMeSection();
  QString cameraTypeLabel(const std::optional<QString>& type) const;
  void refreshInviteControls();

  SharingController* m_controller = nullptr;
  QScrollArea* m_scroll = nullptr;
  QPointer<QWidget> m_spinnerPage;
  HalvixButton* m_shareButton = nullptr;
  QList<QPair<QWidget*, QString>> m_chips;  // chip and its e-mail
  QString m_receivedInvitation;             // what was typed or pasted, kept across renders
  bool m_receivedInvitationRefused = false;
  HalvixTextField* m_receivedInvitationField = nullptr;
};
