#pragma once

// The sharing page's state: the user's devices and the devices shared with
// the user, the people the user shares with and what each may use, the
// connections, the plan's share figures, the invite-by-code selection and
// the AI share selection.
//
// A load shows the "sharing:<user id>" cache first, then asks the sixteen
// device and sharing sources at once (each may fail on its own), fills in
// the sockets of strips that came without them, reads the connections and
// rewrites the cache. Only the newest load applies its results. The backend
// decides every share, level, window, grant, transfer and invitation; the
// page only shows what it owns and asks.

#include "core/services/connections/connections_api.h"
#include "features/sharing/data/sharing_devices.h"
#include "features/sharing/presentation/sheets/sharing_sheets.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// What the code request answered: the dialog's inputs.
struct ShareCodeRequest {
  QString confirmationId;
  int deviceCount = 0;
  QString email;
  QString channel;
  QString summary;
};

// The sheets and pickers the page opens. They default to the real sheets;
// tests put their own in to see what the page hands over.
struct SharingSheetLaunchers {
  std::function<QCoro::Task<void>(QWidget*, QList<AccessDeviceRef>, QString, QString)> accessControls =
      showAccessControlsSheet;
  std::function<QCoro::Task<bool>(QWidget*, QString, QString, QString, QString)> emergency = showEmergencyAccessSheet;
  std::function<QCoro::Task<bool>(QWidget*, QString, QString, QString, QString)> transfer = showTransferOwnershipSheet;
  std::function<QCoro::Task<void>(QWidget*, QList<AccessDeviceRef>)> createInvite = showCreateInviteSheet;
  // A choice among several owned devices; none when dismissed.
  std::function<QCoro::Task<std::optional<AccessDeviceRef>>(QWidget*, QString, QList<AccessDeviceRef>)> pickDevice;
  // The confirmation-code dialog; true once the share was confirmed.
  std::function<QCoro::Task<bool>(QWidget*, ShareCodeRequest)> confirmCode;
};

class SharingController : public QObject {
  Q_OBJECT
public:
  explicit SharingController(QObject* parent = nullptr);

  // Starts the data load and the usage load side by side.
  void start();
  QCoro::Task<> loadData();
  QCoro::Task<> loadUsage();

  bool loading() const { return m_loading; }
  bool busy() const { return m_busy; }
  const std::optional<QString>& error() const { return m_error; }
  const std::optional<QString>& info() const { return m_info; }
  const QString& myUserId() const { return m_myUserId; }
  int usedShares() const { return m_usedShares; }
  int shareLimit() const { return m_shareLimit; }
  const QString& planKey() const { return m_planKey; }
  const QList<DeviceItem>& devices() const { return m_devices; }
  const QList<SharedPerson>& people() const { return m_people; }
  const QList<ConnectionListItem>& connections() const { return m_connections; }
  const QMap<QString, QString>& ownerNames() const { return m_ownerNames; }
  const QSet<QString>& accessibleIds() const { return m_accessibleIds; }
  const QMap<QString, QStringList>& savedDeviceIds() const { return m_savedDeviceIds; }
  bool hasCachedData() const { return !m_devices.isEmpty() || !m_people.isEmpty(); }

  QList<DeviceItem> ownedDevices() const;
  QList<DeviceItem> sharedWithMe() const;
  QList<AccessDeviceRef> ownedAccessDeviceRefs() const;

  // Usage banner: shown when a limit is known.
  bool usageAtCap() const { return m_usedShares >= m_shareLimit; }
  bool usageNearCap() const { return !usageAtCap() && m_usedShares >= m_shareLimit - 1; }
  QString planName() const;

  // Invite by code.
  bool inviteOpen() const { return m_inviteOpen; }
  void setInviteOpen(bool open);
  const QString& inviteEmail() const { return m_inviteEmail; }
  void setInviteEmail(const QString& email);
  const QString& groupName() const { return m_groupName; }
  void setGroupName(const QString& name) { m_groupName = name; }
  bool inviteChecked(const QString& id) const { return m_inviteSelection.value(id, false); }
  void setInviteChecked(const QString& id, bool value);
  Qt::CheckState inviteExtensionValue(const DeviceItem& strip) const;
  void toggleInviteSocket(const DeviceItem& strip, const DeviceSocket& socket, bool value);
  void setInviteExtensionSelection(const DeviceItem& strip, bool value);
  QStringList selectedInviteDeviceIds() const;
  bool canInvite() const { return !m_busy && !selectedInviteDeviceIds().isEmpty() && !m_inviteEmail.trimmed().isEmpty(); }
  QString inviteSummary(const QStringList& ids) const;
  QCoro::Task<> invite(QWidget* context);
  // The dialog's confirmation; the failure's text when the code was refused.
  QCoro::Task<std::optional<QString>> confirmCode(QString confirmationId, QString code);
  // Chip tap: fills the invite address and opens the section.
  void pickConnection(const ConnectionUser& user);

  // People.
  bool personOpen(const QString& id) const { return m_openPeople.value(id, false); }
  void toggleUserOpen(const QString& id);
  void togglePersonDevice(const QString& id, const QString& personId, bool on);
  void togglePersonSocket(const QString& personId, const DeviceItem& strip, const DeviceSocket& socket, bool on);
  void setPersonExtensionSelection(const QString& personId, const DeviceItem& strip, bool on);
  Qt::CheckState personExtensionValue(const SharedPerson& person, const DeviceItem& strip) const;
  bool personChanged(const SharedPerson& person) const;
  QCoro::Task<> savePerson(QString personId);
  QCoro::Task<> revokeAll(QString personId);
  QList<AccessDeviceRef> sharedDeviceRefsFor(const SharedPerson& person) const;
  QCoro::Task<> openAccessControls(QWidget* context, QString personId);
  QCoro::Task<> startEmergencyForPerson(QWidget* context, QString personId);
  QCoro::Task<> startTransferForPerson(QWidget* context, QString personId);
  QCoro::Task<> openCreateInvite(QWidget* context);

  // AI sharing.
  bool aiShareOpen() const { return m_aiShareOpen; }
  void setAiShareOpen(bool open);
  bool aiSharing() const { return m_aiSharing; }
  const QStringList& aiShareSelection() const { return m_aiShareSelection; }
  QList<ConnectionListItem> aiEligibleConnections() const;
  void setAiShareSelected(const QString& email, bool on);
  QCoro::Task<> shareAiWithSelected();

  SharingSheetLaunchers& launchers() { return m_launchers; }

  static QString cacheKey(const QString& userId) { return QStringLiteral("sharing:") + userId; }
  // Lists as the sources send them: bare, or under one of the wrapper keys.
  static QJsonArray payloadToList(const QJsonValue& value);
  static QJsonArray cameraPayloadToList(const QJsonValue& value);

Q_SIGNALS:
  void changed();

private:
  struct Picture;
  QCoro::Task<> restoreFromCache(QString userId, quint64 generation);
  void persistCache() const;
  std::optional<int> personIndex(const QString& id) const;
  void replacePersonIds(const QString& personId, const std::function<void(QStringList&)>& edit);
  QCoro::Task<std::optional<AccessDeviceRef>> pickOwnedDevice(QWidget* context, QString title);
  void setStatus(std::optional<QString> error, std::optional<QString> info);
  void applyPicture(const Picture& picture);

  bool m_loading = true;
  bool m_busy = false;
  bool m_inviteOpen = false;
  bool m_aiShareOpen = false;
  bool m_aiSharing = false;
  std::optional<QString> m_error;
  std::optional<QString> m_info;
  QString m_myUserId;
  int m_usedShares = 0;
  int m_shareLimit = -1;
  QString m_planKey = QStringLiteral("free");
  QList<DeviceItem> m_devices;
  QList<SharedPerson> m_people;
  QList<ConnectionListItem> m_connections;
  QMap<QString, bool> m_inviteSelection;
  QStringList m_inviteOrder;  // the selection's keys in insertion order
  QMap<QString, bool> m_openPeople;
  QMap<QString, QStringList> m_savedDeviceIds;
  QMap<QString, QString> m_ownerNames;
  QSet<QString> m_accessibleIds;
  QStringList m_aiShareSelection;  // in the order picked
  QString m_inviteEmail;
  QString m_groupName;
  quint64 m_generation = 0;
  SharingSheetLaunchers m_launchers;
};
