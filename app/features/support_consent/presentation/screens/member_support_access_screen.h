#pragma once

// The member's own view of support access: first the access to the member's
// own account, then every company the member belongs to or is named in,
// which of its consents to support reach the member, what each delegates and
// what stays hidden, and the member's switch to opt out. A pull to refresh
// reads the companies again.

#include "features/support_consent/presentation/controller/member_support_access_controller.h"

#include <QWidget>

class DashboardScaffold;
class MySupportAccessSection;
class QScrollArea;
class QVBoxLayout;

class MemberSupportAccessScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* screenName = "MemberSupportAccessScreen";
  static void registerRoute();

  explicit MemberSupportAccessScreen(MemberSupportAccessController* controller = nullptr, QWidget* parent = nullptr);
  ~MemberSupportAccessScreen() override;

  MemberSupportAccessController* controller() const { return m_controller; }
  MySupportAccessSection* section() const { return m_section; }
  DashboardScaffold* scaffold() const { return m_scaffold; }

private:
  void rebuild();
  QWidget* companyRow(const MemberCompanyConsent& row);

  MemberSupportAccessController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QScrollArea* m_list = nullptr;
  MySupportAccessSection* m_section = nullptr;
  QWidget* m_companies = nullptr;
  QVBoxLayout* m_column = nullptr;
};
