/*
 * Shows the members as cards that are built only when they come near the visible part of the list.
 * A change in the controller runs through apply(), which matches the new members against the
 * existing card records by user id, then placeRows(), which gives each row its position, then
 * showRowsInSight(), which builds, places and hides widgets. Scrolling and resizing enter that
 * chain at its later steps. Inviting, changing a role and removing are coroutines on the
 * controller that return a sentence on failure, and the list itself follows only through the
 * controller's change signal.
 */
#include "features/company/presentation/widgets/company_team_tab.h"

#include "features/company/presentation/controller/company_controller.h"
#include "features/company/presentation/screens/company_screen.h"
#include "features/company/presentation/widgets/company_tone_pill.h"
#include "features/company/presentation/widgets/company_text.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/common.h"
#include "l10n/keys/company.h"
#include "l10n/keys/ext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The user id on one line, cut with an ellipsis.
class TeamElidedLabel : public QLabel {
public:
  TeamElidedLabel(QString text, const QColor& color) : m_full(std::move(text)) {
    // User ids are shown as typed; QLabel would otherwise try to render markup found in them.
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPointSizeF(13);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setToolTip(m_full);
    setMinimumWidth(20);
    // The text's own width is ignored, so a long id is cut instead of widening the card.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(m_full);
  }
  QString fullText() const { return m_full; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // A name written left to right stands by the avatar on a right-to-left
    // card too (a label aligns by its own text's direction otherwise).
    const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // AlignAbsolute stops Qt from mirroring the side a second time on a right-to-left card.
    setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
    // Always cut from the full id, so that a wider card shows more of it again.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
  }

private:
  QString m_full;
};

// The first character of `text` as a whole (a surrogate pair stays together).
QString teamFirstCharacter(const QString& text) {
  if (text.isEmpty()) return QString();
  // A character outside the basic plane takes two QChars; cutting after the first would leave half
  // a character.
  const int length = (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) ? 2 : 1;
  return text.left(length).toUpper();
}

// The order, highest role first, is relied on elsewhere: grantableRoles() keeps it, and the invite
// card takes the last offered role as the lowest.
QList<CompanyRole> teamAllRoles() {
  return {CompanyRole::owner, CompanyRole::admin, CompanyRole::operator_, CompanyRole::viewer};
}

}  // namespace

// The content, the count and the cards' holder are made once and stay; later changes replace only
// the head, the cards and the empty note. apply() comes last because it uses all of them.
CompanyTeamTab::CompanyTeamTab(CompanyController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("company-team"));
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("company-team-list"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scroll);

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(0, 0, 0, 16);
  m_column->setSpacing(0);
  const HalvixColors c = hv(this);
  m_count = companyText(QString(), c.textMuted, 10, true);
  m_count->setObjectName(QStringLiteral("company-members-count"));
  m_column->addWidget(m_count);
  m_column->addSpacing(8);
  m_cardsHolder = new QWidget;
  m_cardsHolder->setObjectName(QStringLiteral("company-members"));
  // The holder has no layout. Cards are placed by geometry and placeRows() sets the height, so the
  // column must not stretch it.
  m_cardsHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A new width for the holder reaches the cards only through this filter, as no layout passes it
  // on.
  m_cardsHolder->installEventFilter(this);
  m_column->addWidget(m_cardsHolder);
  m_column->addStretch(1);
  m_scroll->setWidget(content);
  m_scroll->viewport()->installEventFilter(this);
  // Scrolling is what brings further cards into being.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showRowsInSight(); });

  if (controller) connect(controller, &ChangeNotifier::changed, this, [this] { apply(); });
  apply();
}

void CompanyTeamTab::registerTab() {
  CompanyTabs::setBuilder(CompanyTab::team,
                          [](CompanyController* controller) -> QWidget* { return new CompanyTeamTab(controller); });
}

// Takes the part before the "@", splits it at dots, underscores, hyphens and spaces, and joins the
// first characters of the first two pieces: "first.last@host" gives "FL" and "ops" gives "O". If
// only separators are left, the id's own first character is used, so "..." gives "."; an empty id
// gives "?".
QString CompanyTeamTab::initials(const QString& userId) {
  QString rest = userId;
  const qsizetype at = userId.indexOf(QLatin1Char('@'));
  // An "@" in first place leaves nothing before it, so the whole id is used then.
  if (at > 0) rest = userId.left(at);
  // Static, so the pattern is compiled once and not for each card.
  static const QRegularExpression separators(QStringLiteral("[._\\-\\s]+"));
  const QStringList pieces = rest.split(separators, Qt::SkipEmptyParts);
  if (!pieces.isEmpty()) {
    QString out;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, pieces.size()); ++i) out += teamFirstCharacter(pieces.at(i));
    return out;
  }
  return userId.isEmpty() ? QStringLiteral("?") : teamFirstCharacter(userId);
}

// A value outside the enum is shown as viewer, the lowest role, so the label doesn't promise more
// than that.
QString CompanyTeamTab::roleLabel(CompanyRole role, const AppLocalizations& t) {
  switch (role) {
    case CompanyRole::owner: return t.text(tx::companyRoleOwner);
    case CompanyRole::admin: return t.text(tx::companyRoleAdmin);
    case CompanyRole::operator_: return t.text(tx::companyRoleOperator);
    case CompanyRole::viewer: return t.text(tx::companyRoleViewer);
  }
  return t.text(tx::companyRoleViewer);
}

QString CompanyTeamTab::roleBlurb(CompanyRole role, const AppLocalizations& t) {
  switch (role) {
    case CompanyRole::owner: return t.text(tx::companyRoleOwnerBlurb);
    case CompanyRole::admin: return t.text(tx::companyRoleAdminBlurb);
    case CompanyRole::operator_: return t.text(tx::companyRoleOperatorBlurb);
    case CompanyRole::viewer: return t.text(tx::companyRoleViewerBlurb);
  }
  return t.text(tx::companyRoleViewerBlurb);
}

// A larger number means a lower role, so everything from the actor's top role downward is kept: an
// admin gets admin, operator and viewer, but not owner. Without a known user the list is empty.
QList<CompanyRole> CompanyTeamTab::grantableRoles(const std::optional<CompanyMe>& me) {
  if (!me) return {};
  const CompanyRole top = me->myTopRole();
  QList<CompanyRole> out;
  // Roles are listed from the highest down.
  for (CompanyRole role : teamAllRoles())
    if (int(role) >= int(top)) out.append(role);
  return out;
}

// Decides between the invite card and the read-only note, and whether member cards get a role box
// and a remove button. False while me() is empty.
bool CompanyTeamTab::canManage() const {
  return m_controller && m_controller->me() && m_controller->me()->canManageMembers();
}

// Changes only the blurb and rebuilds nothing, so the drop-down that is calling stays alive. The
// blurb is null while the read-only note is shown.
void CompanyTeamTab::setInviteRole(CompanyRole role) {
  m_inviteRole = role;
  if (m_inviteBlurb) m_inviteBlurb->setText(roleBlurb(role, AppLocalizations::of(this)));
}

// Can be called again at any time, because the typed text, the chosen role and the busy flag live
// in the tab and not in the card. A role no longer offered falls back to operator if that is
// offered, else to the last of the list; with viewer alone offered, that is viewer.
QWidget* CompanyTeamTab::buildInviteCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(companyText(t.text(tx::extCompanyInviteTeammate), c.text, 15, true));

  HalvixTextField::Options options;
  options.label = t.text(tx::extCompanyEmailOrId);
  options.hint = t.text(tx::extCompanyEmailHint);
  options.prefixIcon = QIcon(HalvixGlyphs::pixmap(HalvixGlyph::list, 18, c.textMuted, devicePixelRatioF()));
  options.autocorrect = false;
  options.enableSuggestions = false;
  options.keyboardType = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
  m_inviteInput = new HalvixTextField(options);
  m_inviteInput->setObjectName(QStringLiteral("company-invite-input"));
  // Puts back what was typed before a rebuild. The change callback is attached after this and then
  // keeps m_inviteText up to date.
  m_inviteInput->setText(m_inviteText);
  m_inviteInput->setOnChanged([this](const QString& text) { m_inviteText = text; });
  column->addWidget(m_inviteInput);

  // An actor may hand out its own role and those below it only.
  if (!m_offered.contains(m_inviteRole) && !m_offered.isEmpty())
    m_inviteRole = m_offered.contains(CompanyRole::operator_) ? CompanyRole::operator_ : m_offered.last();
  QStringList items;
  for (CompanyRole role : m_offered) items.append(roleLabel(role, t));
  // The box's indexes refer to the list it was built with, so the callback keeps its own copy;
  // m_offered may have changed by the time of a choice.
  const QList<CompanyRole> offered = m_offered;
  // With no role offered indexOf gives -1, and the box then starts with nothing chosen.
  const qsizetype chosen = m_offered.indexOf(m_inviteRole);
  m_inviteRoleBox = new HalvixDropdown(
      items, chosen >= 0 ? std::optional<int>(int(chosen)) : std::nullopt,
      [this, offered](int index) {
        // An index outside the list falls to the lowest role, so a stray value can't grant more.
        setInviteRole(index >= 0 && index < offered.size() ? offered.at(index) : CompanyRole::viewer);
      },
      t.text(tx::extCompanyRole));
  m_inviteRoleBox->setObjectName(QStringLiteral("company-invite-role"));
  column->addWidget(m_inviteRoleBox);
  m_inviteBlurb = companyText(roleBlurb(m_inviteRole, t), c.textMuted, 11);
  m_inviteBlurb->setObjectName(QStringLiteral("company-invite-role-blurb"));
  column->addWidget(m_inviteBlurb);

  QPointer<CompanyTeamTab> self(this);
  // Label, loading and enabled state all come from m_busy, so a card rebuilt during a running
  // invitation starts out locked. add() unlocks whichever button is current when it ends.
  m_inviteAdd = new HalvixButton(m_busy ? t.text(tx::extCompanyAdding) : t.text(tx::extCompanyAddEmployee), [self] {
    if (self) fireAndForget(self->add(), QStringLiteral("company.invite"));
  });
  m_inviteAdd->setObjectName(QStringLiteral("company-invite-add"));
  m_inviteAdd->setIcon(NavGlyphs::icon(QStringLiteral("person"), 18, c.onPrimary));
  m_inviteAdd->setFullWidth(true);
  m_inviteAdd->setLoading(m_busy);
  m_inviteAdd->setEnabled(!m_busy);
  column->addWidget(m_inviteAdd);

  auto* card = new HvSurface(content);
  card->setObjectName(QStringLiteral("company-invite-card"));
  return card;
}

// Replaces the first two items of the column, the head and the gap below it. The count and the
// cards after them stay untouched.
void CompanyTeamTab::rebuildHead() {
  const bool manage = canManage();
  if (m_head) {
    // With the head's item removed, the gap moves up to index 0, where the next step finds and
    // deletes it. Left behind, it would add another 16 of space at every rebuild.
    m_column->removeWidget(m_head);
    m_head->hide();
    m_head->deleteLater();
    // The gap after the head.
    if (QLayoutItem* gap = m_column->itemAt(0); gap && gap->spacerItem()) delete m_column->takeAt(0);
  }
  // These pointed into the old head. They are cleared before the new one is built, and the
  // read-only note leaves them null, which is why add() and setInviteRole() test them.
  m_inviteInput = nullptr;
  m_inviteRoleBox = nullptr;
  m_inviteBlurb = nullptr;
  m_inviteAdd = nullptr;
  if (manage) {
    m_head = buildInviteCard();
  } else {
    const AppLocalizations& t = AppLocalizations::of(this);
    auto* note = companyText(t.text(tx::extCompanyReadOnly), hv(this).textMuted, 11);
    note->setObjectName(QStringLiteral("company-team-read-only"));
    m_head = note;
  }
  // The gap goes in first and the head then pushes it to index 1, the order the removal above
  // counts on.
  m_column->insertSpacing(0, 16);
  m_column->insertWidget(0, m_head);
  // Remembered for apply(), which rebuilds the head when this differs from the current right. It
  // is unset before the first head, which forces that first build.
  m_headManages = manage;
}

// Turns a card record into widgets and stores them in the record, so apply() can update the role
// box later. The callbacks capture the user id and never the record, because m_shown is replaced
// at each apply().
void CompanyTeamTab::buildMemberCard(Card& into) {
  const Member& member = into.member;
  const bool editable = into.editable;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString id = member.userId;
  const CompanyRole primary = member.primaryRole();
  QPointer<CompanyTeamTab> self(this);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(new HalvixAvatar(initials(id), QImage(), 38), 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  auto* name = new TeamElidedLabel(id, c.text);
  name->setObjectName(QStringLiteral("company-member-id"));
  names->addWidget(name);
  // Any status other than invited is shown as active.
  const bool invited = member.status == MemberStatus::invited;
  auto* pill = new CompanyTonePill(invited ? HalvixTone::warning : HalvixTone::success,
                                   invited ? t.text(tx::extCompanyInvited) : t.text(tx::extCompanyActive), 9.5, 20);
  pill->setObjectName(QStringLiteral("company-member-status"));
  names->addWidget(pill, 0, Qt::AlignLeading);
  top->addLayout(names, 1);
  if (editable) {
    HalvixIconButtonOptions remove;
    remove.icon = QIcon(HalvixGlyphs::pixmap(HalvixGlyph::bin, 20, c.alert, devicePixelRatioF()));
    remove.color = c.alert;
    remove.tooltip = t.text(tx::extCompanyRemove);
    remove.onPressed = [self, id] {
      if (self) fireAndForget(self->remove(id), QStringLiteral("company.remove_member"));
    };
    auto* button = new HalvixIconButton(remove);
    button->setObjectName(QStringLiteral("company-member-remove-") + id);
    top->addWidget(button, 0, Qt::AlignVCenter);
  }
  column->addLayout(top);
  column->addSpacing(12);

  if (editable) {
    // The member's own role is offered even when it is not one the actor may
    // hand out, so the box shows where the member stands.
    QList<CompanyRole> roles = m_offered;
    if (!roles.contains(primary)) {
      roles.append(primary);
      // Puts the added role in its place by rank. With operator and viewer offered and an admin on
      // the card, the box lists admin, operator, viewer.
      std::sort(roles.begin(), roles.end(), [](CompanyRole a, CompanyRole b) { return int(a) < int(b); });
    }
    QStringList items;
    for (CompanyRole role : roles) items.append(roleLabel(role, t));
    // Shared between the box's callback and the card record. When apply() writes a new role
    // through the record, the callback compares against that role too; a plain copy would go on
    // ignoring the old role and not the new one.
    auto shown = std::make_shared<CompanyRole>(primary);
    auto* box = new HalvixDropdown(
        items, int(roles.indexOf(primary)),
        [self, id, roles, shown](int index) {
          // Choosing the role already shown sends no request.
          if (!self || index < 0 || index >= roles.size() || roles.at(index) == *shown) return;
          fireAndForget(self->changeRole(id, roles.at(index)), QStringLiteral("company.member_role"));
        },
        t.text(tx::extCompanyRole));
    box->setObjectName(QStringLiteral("company-member-role-") + id);
    column->addWidget(box);
    into.roleBox = box;
    into.boxRoles = roles;
    into.shownRole = shown;
  } else {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* shield = new QLabel;
    shield->setPixmap(NavGlyphs::pixmap(QStringLiteral("shield"), 16, c.textMuted, devicePixelRatioF()));
    row->addWidget(shield, 0, Qt::AlignVCenter);
    QString text = roleLabel(primary, t);
    // An owner's card is never editable, and this addition says so.
    if (primary == CompanyRole::owner) text += QLatin1Char(' ') + t.text(tx::extCompanyCannotChange);
    auto* role = companyText(text, c.textMuted, 12);
    role->setObjectName(QStringLiteral("company-member-role-text"));
    row->addWidget(role, 1);
    column->addLayout(row);
  }

  auto* card = new HvSurface(content);
  card->setObjectName(QStringLiteral("company-member-") + id);
  // The parent is set without a layout, so the card stays hidden and unplaced until
  // showRowsInSight() shows it. A card built only to be measured is therefore not seen.
  card->setParent(m_cardsHolder);
  into.widget = card;
}

// Brings the tab in line with the controller: first the offered roles and the head, then the
// count, then the cards. The roles come first because both the invite card and the members' role
// boxes are built from m_offered.
void CompanyTeamTab::apply() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool manage = canManage();
  const QList<CompanyRole> offered = manage ? grantableRoles(m_controller->me()) : QList<CompanyRole>();
  // Role boxes hold the list they were built with, so a change here makes every existing card
  // unfit to keep.
  const bool rolesChanged = offered != m_offered;
  m_offered = offered;
  if (!m_headManages || *m_headManages != manage || (manage && rolesChanged)) rebuildHead();

  const QList<Member> members = m_controller->members();
  m_count->setText(t.text(tx::extCompanyMembersCount, members.size()).toUpper());

  if (members.isEmpty()) {
    for (const Card& card : std::as_const(m_shown)) {
      // A record whose row never came into sight has no widget to remove.
      if (!card.widget) continue;
      card.widget->hide();
      // Takes the card out of the holder at once, while the deletion itself waits for the event
      // loop.
      card.widget->setParent(nullptr);
      card.widget->deleteLater();
    }
    m_shown.clear();
    m_cardsHolder->hide();
    // Made once and kept while the list stays empty, then dropped when the first member arrives.
    if (!m_empty) {
      m_empty = new HalvixEmptyState(t.text(tx::extCompanyNoMembersTitle), t.text(tx::extCompanyNoMembersMessage),
                                     NavGlyphs::icon(QStringLiteral("people"), 40, hv(this).textMuted));
      m_empty->setObjectName(QStringLiteral("company-members-empty"));
      m_column->insertWidget(m_column->indexOf(m_cardsHolder), m_empty);
    }
    return;
  }
  if (m_empty) {
    m_empty->hide();
    m_empty->deleteLater();
    m_empty = nullptr;
  }
  m_cardsHolder->show();

  // Cards are kept by user id; only a member that changed loses its card,
  // and gets a new one when in sight.
  QHash<QString, Card> old;
  // Whatever is still in this table after the loop belongs to no current card and is removed
  // below. Each card that is kept must therefore be erased from it.
  for (const Card& card : std::as_const(m_shown)) old.insert(card.member.userId, card);
  QList<Card> next;
  next.reserve(members.size());
  for (const Member& m : members) {
    // Owners can't be changed or removed from here, whoever is looking.
    const bool editable = manage && m.primaryRole() != CompanyRole::owner;
    auto it = old.find(m.userId);
    // A kept card must have the same parts and the same offered roles. If either differs, the
    // record is made anew.
    const bool kept = it != old.end() && it->editable == editable && !rolesChanged;
    if (kept && it->member == m) {
      // The record is copied with its widget before the erase, which makes `it` invalid.
      next.append(*it);
      old.erase(it);
    } else if (kept && it->roleBox && it->member.status == m.status && it->member.invitedBy == m.invitedBy &&
               it->boxRoles.contains(m.primaryRole())) {
      // Only the role moved: the box shows the new one.
      Card moved = *it;
      old.erase(it);
      moved.member = m;
      *moved.shownRole = m.primaryRole();
      // The shared role already holds the new value here. Should the box report this selection,
      // the callback finds no difference and sends no request.
      moved.roleBox->setSelected(int(moved.boxRoles.indexOf(m.primaryRole())));
      next.append(moved);
    } else {
      // Holds no widget yet; one is built when the row comes into sight or has to be measured.
      Card fresh;
      fresh.member = m;
      fresh.editable = editable;
      next.append(fresh);
    }
  }
  // Cards no longer shown go once the event that led here is over: one of
  // them may be the sender of the choice being handled.
  for (const Card& card : std::as_const(old)) {
    if (!card.widget) continue;
    card.widget->hide();
    card.widget->setParent(nullptr);
    card.widget->deleteLater();
  }
  // Must be in place before placeRows(), which works on m_shown by index.
  m_shown = next;
  placeRows();
}

// Answers from two stored heights, one for read-only cards and one for editable ones, so a long
// list needs at most two cards measured per width. It may build a card that is out of sight just
// to measure it.
int CompanyTeamTab::rowHeight(qsizetype row) {
  Card& card = m_shown[row];
  const int kind = card.editable ? 1 : 0;
  const int width = std::max(1, m_cardsHolder->width());
  // A height belongs to the width it was measured at, so a new width discards both.
  if (m_heightsWidth != width) {
    m_heights[0] = m_heights[1] = 0;
    m_heightsWidth = width;
  }
  if (m_heights[kind] <= 0) {
    // Every card of a kind has the same parts on one line each: one of them
    // gives the height of all.
    if (!card.widget) buildMemberCard(card);
    QWidget* w = card.widget;
    m_heights[kind] = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  }
  return m_heights[kind];
}

// Stacks the rows with a gap of 10. Three rows of 90 get the tops 0, 100 and 200 and a holder
// height of 290.
void CompanyTeamTab::placeRows() {
  int y = 0;
  for (qsizetype i = 0; i < m_shown.size(); ++i) {
    if (i > 0) y += 10;
    m_shown[i].top = y;
    y += rowHeight(i);
  }
  // Set only when it differs, to avoid needless layout work. The resize it causes keeps the width,
  // so eventFilter() answers with showRowsInSight() and doesn't come back here.
  if (m_cardsHolder->height() != y || m_cardsHolder->minimumHeight() != y) m_cardsHolder->setFixedHeight(y);
  showRowsInSight();
}

// Needs the tops set by placeRows(). Cards that leave the range are hidden and not deleted, so
// scrolling back only has to show them.
void CompanyTeamTab::showRowsInSight() {
  if (m_shown.isEmpty()) return;
  QWidget* viewport = m_scroll->viewport();
  const QPoint origin = m_cardsHolder->mapTo(m_scroll->widget(), QPoint(0, 0));
  // Turns the scroll value into the holder's own coordinates: scrolled to 500 with the holder
  // starting at 200, the view begins at 300.
  const int viewTop = m_scroll->verticalScrollBar()->value() - origin.y();
  // The range reaches one span above the view and one below it. With a view of 600 starting at 300
  // it runs from -300 to 1500. The minimum of 200 still gives a useful range while the viewport
  // has hardly any height.
  const int span = std::max(viewport->height(), 200);
  const int from = viewTop - span;
  const int to = viewTop + 2 * span;
  const int width = m_cardsHolder->width();
  for (qsizetype i = 0; i < m_shown.size(); ++i) {
    Card& card = m_shown[i];
    const int h = rowHeight(i);
    const bool inSight = card.top + h >= from && card.top <= to;
    if (!inSight) {
      if (card.widget && card.widget->isVisible()) card.widget->hide();
      continue;
    }
    if (!card.widget) buildMemberCard(card);
    const QRect box(0, card.top, width, h);
    if (card.widget->geometry() != box) card.widget->setGeometry(box);
    if (!card.widget->isVisible()) card.widget->show();
  }
}

bool CompanyTeamTab::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == m_cardsHolder) {
      auto* resize = static_cast<QResizeEvent*>(event);
      // Only a new width can change the cards' heights, so only then are all rows placed again. A
      // new height comes from placeRows() itself, and answering that with placeRows() would go in
      // circles.
      if (resize->size().width() != resize->oldSize().width()) {
        placeRows();
      } else {
        showRowsInSight();
      }
    } else if (watched == m_scroll->viewport()) {
      showRowsInSight();
    }
  }
  // The filter only watches; the resize still reaches its widget.
  return QWidget::eventFilter(watched, event);
}

// Locks the button, sends the invitation and unlocks the button again. The input is cleared only
// on success, so a refused entry can be corrected.
QCoro::Task<> CompanyTeamTab::add() {
  if (m_busy || !m_controller) co_return;
  QPointer<CompanyTeamTab> self(this);
  // Set before the wait, so a second press returns at the test above.
  m_busy = true;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_inviteAdd) {
    m_inviteAdd->setLoading(true);
    m_inviteAdd->setEnabled(false);
    m_inviteAdd->setLabel(t.text(tx::extCompanyAdding));
  }
  const QString text = m_inviteInput ? m_inviteInput->text() : m_inviteText;
  // Copied now, since the user can choose another role while the invitation is on its way.
  const CompanyRole role = m_inviteRole;
  const std::optional<QString> sentence = co_await m_controller->inviteMember(text, role);
  if (!self) co_return;
  m_busy = false;
  const AppLocalizations& after = AppLocalizations::of(this);
  // Read again after the wait: a change in the meantime may have rebuilt the head, leaving a new
  // button or none.
  if (m_inviteAdd) {
    m_inviteAdd->setLoading(false);
    m_inviteAdd->setEnabled(true);
    m_inviteAdd->setLabel(after.text(tx::extCompanyAddEmployee));
  }
  if (sentence) {
    MessageService::show(*sentence);
    co_return;
  }
  m_inviteText.clear();
  if (m_inviteInput) m_inviteInput->setText(QString());
  MessageService::show(after.text(tx::extCompanyInvitationAdded));
}

// Says nothing on success, as apply() then moves the box to the new role. The id is passed by
// value so it outlives the suspension.
QCoro::Task<> CompanyTeamTab::changeRole(QString userId, CompanyRole role) {
  if (!m_controller) co_return;
  QPointer<CompanyTeamTab> self(this);
  const std::optional<QString> sentence = co_await m_controller->setMemberRole(userId, role);
  if (!self) co_return;
  if (sentence) MessageService::show(*sentence);
}

// Asks first and calls the controller only after a clear yes. The card goes when the controller
// reports its new member list.
QCoro::Task<> CompanyTeamTab::remove(QString userId) {
  if (!m_controller) co_return;
  QPointer<CompanyTeamTab> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* text = companyText(t.text(tx::extCompanyRemoveMemberConfirm, userId), hv(this).text, 13);
  text->setObjectName(QStringLiteral("company-remove-member-text"));
  HalvixDialog::Options options;
  options.cancelLabel = t.text(tx::commonCancel);
  options.confirmVariant = HalvixButtonVariant::danger;
  const QString title = t.text(tx::extCompanyRemoveMemberTitle);
  const QString confirm = t.text(tx::extCompanyRemove);
  const std::optional<bool> answer = co_await HalvixDialog::show<bool>(this, title, text, confirm, options);
  // The dialog can stay open for long, so both the tab and the controller are tested again before
  // the request.
  if (!self || !m_controller) co_return;
  // A dialog closed without an answer counts as a no.
  if (!answer || !*answer) co_return;
  const std::optional<QString> sentence = co_await m_controller->removeMember(userId);
  if (!self) co_return;
  // Unlike a role change, a removal is confirmed with a message, because the card simply
  // disappears.
  MessageService::show(sentence ? *sentence : AppLocalizations::of(this).text(tx::extCompanyMemberRemoved));
}
