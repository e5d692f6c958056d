/*
 * Declares a page widget that keeps one AccountController next to pointers to the widgets it
 * shows. Those pointers start out null, and a tab's fields come into being later than the page
 * itself, so code that updates the page has to allow for fields that are not there yet. Most
 * widget types are only forward-declared, which keeps their headers out of whatever includes this
 * one.
 */
#pragma once

// The signed-in user's own account page ("/dashboard/account"): a header
// with the picture, name and handle, and the Profile, Password and
// Security & AI tabs. The fields are built once (a tab when first opened)
// and kept, so typing is never interrupted; state changes update them in
// place.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "core/design_system/widgets/halvix_phone_field.h"

#include <optional>

class AccountController;
class QEvent;
class DashboardScaffold;
class HalvixAvatar;
class HalvixButton;
class HalvixSegmented;
class HalvixSpinner;
class HalvixTextField;
class QLabel;
class QStackedWidget;
struct AccountPorts;

class AccountScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/account";
  explicit AccountScreen(QWidget* parent = nullptr);
  // AccountPorts is passed by value but only forward-declared here, so a caller of this
  // constructor must include its full definition.
  AccountScreen(AccountPorts ports, QWidget* parent);
  ~AccountScreen() override;
  static void registerRoute();

  AccountController* controller() const { return m_controller; }
  void selectTab(int index);
  int selectedTab() const { return m_tab; }

protected:
  bool event(QEvent* event) override;

private:
  void ensureBuilt();
  void build();
  void buildTab(int index);
  QWidget* buildHeader(QWidget* parent);
  QWidget* buildProfileTab(QWidget* parent);
  QWidget* buildPasswordTab();
  QWidget* buildSecurityTab();
  void showState();
  void fillForm();
  void openPictureOptions();
  void viewPicture();
  void loadPicture();

  AccountController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  int m_tab = 0;
  HalvixSegmented* m_tabs = nullptr;
  QStackedWidget* m_pages = nullptr;
  // Header.
  HalvixAvatar* m_avatar = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_subline = nullptr;
  QWidget* m_pictureButton = nullptr;
  HalvixSpinner* m_pictureSpinner = nullptr;
  QString m_shownPicture;
  QImage m_pictureImage;
  // Being optional, this can tell "no initials recorded yet" apart from initials that are an empty
  // string.
  std::optional<QString> m_avatarInitials;
  // Profile.
  QStackedWidget* m_profileStates = nullptr;
  HalvixTextField* m_first = nullptr;
  HalvixTextField* m_last = nullptr;
  HalvixTextField* m_handle = nullptr;
  QLabel* m_handleMark = nullptr;
  HalvixSpinner* m_handleSpinner = nullptr;
  QLabel* m_handleMessage = nullptr;
  HalvixButton* m_saveHandle = nullptr;
  // Held by value, not by pointer, so its type must be complete here; that is why the phone
  // field's header is included and not just forward-declared.
  HalvixTextValue m_phoneValue;
  HalvixPhoneField* m_phone = nullptr;
  QWidget* m_phoneRow = nullptr;
  QLabel* m_phoneIcon = nullptr;
  QLabel* m_phoneState = nullptr;
  HalvixButton* m_verify = nullptr;
  HalvixButton* m_saveProfile = nullptr;
  // Password.
  QStackedWidget* m_passwordStates = nullptr;
  HalvixTextField* m_current = nullptr;
  HalvixTextField* m_new = nullptr;
  HalvixTextField* m_confirm = nullptr;
  HalvixButton* m_changePassword = nullptr;
  QLabel* m_setPasswordPrompt = nullptr;
  HalvixButton* m_setPassword = nullptr;
  bool m_filling = false;
  bool m_built = false;
};
