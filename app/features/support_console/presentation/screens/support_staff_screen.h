#pragma once

// The console's staff tab: the support team's headline counters, search
// and filters over the roster, and on each member the staff member may
// change: suspend or restore, end every session, put on or take off call.
// It needs no customer grant.

#include <QPointer>
#include <QWidget>

class HalvixPageState;
class HalvixSearchField;
class QScrollArea;
class QVBoxLayout;
class SupportConsoleGateway;
class SupportStaffController;
class SupportStaffMember;
class SupportStaffRosterView;

class SupportStaffScreen : public QWidget {
  Q_OBJECT
public:
  explicit SupportStaffScreen(QWidget* parent = nullptr);
  // For tests and the bench: another gateway than the app's.
  SupportStaffScreen(const SupportConsoleGateway& gateway, QWidget* parent);

  SupportStaffController* controller() const { return m_controller; }
  SupportStaffRosterView* roster() const { return m_roster; }
  QScrollArea* scroller() const { return m_scroller; }
  // "loading", "empty", "unread" or "roster".
  QString shownState() const;

private:
  // Texts made once, again in the language now chosen.
  void retranslate();
  void build();
  // The pieces made once, in the language now in effect.
  void makeStates();
  void showNoMembers(bool read);
  void scheduleRebuild();
  void rebuild();
  QWidget* buildStats();
  QWidget* buildFilters();
  void act(const SupportStaffMember& member, int action);

  SupportStaffController* m_controller = nullptr;
  QVBoxLayout* m_header = nullptr;
  HalvixSearchField* m_search = nullptr;
  QPointer<QWidget> m_stats;
  QPointer<QWidget> m_filters;
  QPointer<QWidget> m_failure;
  QScrollArea* m_scroller = nullptr;
  HalvixPageState* m_body = nullptr;
  QPointer<QWidget> m_tier;
  // Which view of no members shows: none were found, or none could be read.
  bool m_noneRead = true;
  bool m_noneMade = false;
  SupportStaffRosterView* m_roster = nullptr;
  bool m_rebuildPending = false;
};
