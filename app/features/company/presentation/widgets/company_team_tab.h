#pragma once

// The company page's team tab: the members with their status and role; an
// owner or admin invites people, changes roles and removes members, everyone
// else reads the list. Cards are built when they come into sight and kept
// by user id; a change of the controller's lists replaces only the cards
// whose member changed, so a large team opens at once and one role change
// shows in the next frame.

#include "features/company/domain/company_models.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppLocalizations;
class CompanyController;
class HalvixButton;
class HalvixDropdown;
class HalvixTextField;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class CompanyTeamTab : public QWidget {
  Q_OBJECT
public:
  explicit CompanyTeamTab(CompanyController* controller, QWidget* parent = nullptr);

  // Makes this the company page's team tab.
  static void registerTab();

  // The avatar's letters for a user id or e-mail address ("ops_team" gives
  // "OT", "" gives "?").
  static QString initials(const QString& userId);
  static QString roleLabel(CompanyRole role, const AppLocalizations& t);
  static QString roleBlurb(CompanyRole role, const AppLocalizations& t);
  // The roles `me` may hand out: its own top role and those below it. The
  // backend refuses the others whatever is offered here.
  static QList<CompanyRole> grantableRoles(const std::optional<CompanyMe>& me);

  bool canManage() const;
  CompanyRole inviteRole() const { return m_inviteRole; }

private:
  struct Card {
    QWidget* widget = nullptr;  // null until the row first comes into sight
    Member member;
    bool editable = false;
    int top = 0;
    // An editable card's role box, its roles, and the role it shows (what a
    // choice is measured against): a role change moves the box alone.
    HalvixDropdown* roleBox = nullptr;
    QList<CompanyRole> boxRoles;
    std::shared_ptr<CompanyRole> shownRole;
  };

  void apply();
  // Rows placed one under the other, 10 points apart; the cards in sight
  // (and a screen above and below) built and shown.
  void placeRows();
  void showRowsInSight();
  int rowHeight(qsizetype row);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void rebuildHead();
  QWidget* buildInviteCard();
  void buildMemberCard(Card& card);
  void setInviteRole(CompanyRole role);
  QCoro::Task<> add();
  QCoro::Task<> changeRole(QString userId, CompanyRole role);
  QCoro::Task<> remove(QString userId);

  QPointer<CompanyController> m_controller;
  QScrollArea* m_scroll;
  QVBoxLayout* m_column;
  QWidget* m_head = nullptr;  // the invitation card or the read-only note
  QLabel* m_count = nullptr;
  QWidget* m_empty = nullptr;
  QWidget* m_cardsHolder = nullptr;
  QList<Card> m_shown;
  // Card heights by kind (read only, editable) at `m_heightsWidth`.
  int m_heights[2] = {0, 0};
  int m_heightsWidth = -1;
  std::optional<bool> m_headManages;
  QList<CompanyRole> m_offered;

  // The invitation's own state.
  HalvixTextField* m_inviteInput = nullptr;
  HalvixDropdown* m_inviteRoleBox = nullptr;
  QLabel* m_inviteBlurb = nullptr;
  HalvixButton* m_inviteAdd = nullptr;
  QString m_inviteText;
  CompanyRole m_inviteRole = CompanyRole::operator_;
  bool m_busy = false;
};
