#pragma once

// The member's own view of support access: first the access to the member's
// own account, then every company the member belongs to or is named in,
// which of its consents to support reach the member, what each delegates and
// what stays hidden, and the member's switch to opt out. A pull to refresh
// reads the companies again.

#include "features/support_consent/presentation/controller/member_support_access_controller.h"

#include <QHash>
#include <QWidget>

#include <optional>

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
  // Rebuilds the company cards when the controller's content moved on, or always when `force`.
  void rebuild(bool force = false);
  QWidget* companyRow(const MemberCompanyConsent& row);
  // Company cards are built when they come near the visible part of the
  // page; until then a placeholder of about their height stands in.
  void realizeVisible();
  void realizeSoon();

  MemberSupportAccessController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QScrollArea* m_list = nullptr;
  MySupportAccessSection* m_section = nullptr;
  QWidget* m_companies = nullptr;
  QVBoxLayout* m_column = nullptr;
  std::optional<quint64> m_shownRevision;
  QHash<QWidget*, MemberCompanyConsent> m_placeholders;
  bool m_realizeQueued = false;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
