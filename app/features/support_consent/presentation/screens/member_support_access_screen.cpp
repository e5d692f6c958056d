/*
 * Shows the companies a member belongs to in one scrolling page and lets the member object to
 * support access per company. The controller holds the data: each change it signals leads to
 * rebuild(), which replaces the whole company block instead of patching it. To keep that cheap,
 * rebuild() makes full cards for the first company and those in sight, and sized placeholders for
 * the rest. Scrolling, resizing, showing and layout changes then lead to realizeVisible(), which
 * swaps near placeholders for cards from companyRow(). m_placeholders ties the two halves together
 * and must never hold a widget that has been deleted.
 */
#include "features/support_consent/presentation/screens/member_support_access_screen.h"

#include "core/design_system/widgets/halvix_text_label.h"
#include "features/support_consent/presentation/widgets/my_support_access_section.h"
#include "features/support_consent/presentation/widgets/tenant_consent_cards.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/keys/member.h"
#include "l10n/keys/tenant.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Gives the colour as #AARRGGBB, the order Qt style sheets read, so transparency is kept: opaque
// red becomes #ffff0000.
QString memberCss(const QColor& c) { return c.name(QColor::HexArgb); }

HalvixBanner* memberBanner(const QString& text, HalvixTone tone, HalvixGlyph glyph, const QString& name,
                           const std::optional<QString>& title = std::nullopt) {
  auto* banner = new HalvixBanner(text, tone, title);
  banner->setIcon(HalvixGlyphs::icon(glyph));
  banner->setObjectName(name);
  return banner;
}

}  // namespace

// Must run before the route is opened by name. The builder passes no controller, so each screen it
// makes creates its own.
void MemberSupportAccessScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(screenName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new MemberSupportAccessScreen; });
}

// The order matters: the page and scaffold exist first, then the signals are connected, then
// rebuild() draws the present state, and the load starts last so that its changes find a listener.
MemberSupportAccessScreen::MemberSupportAccessScreen(MemberSupportAccessController* controller, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("member-support-screen"));
  m_controller = controller ? controller : new MemberSupportAccessController();
  // A controller handed in is adopted as well: the screen becomes its parent and deletes it, so
  // the caller must not delete it or share it with a screen that lives longer.
  m_controller->setParent(this);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("member-support-content"));
  content->setAutoFillBackground(false);
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(16, 16, 16, 24);
  m_column->setSpacing(12);
  m_section = new MySupportAccessSection;
  m_column->addWidget(m_section);
  m_companies = new QWidget;
  m_column->addWidget(m_companies);
  m_column->addStretch(1);

  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("member-support-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  m_list->setWidget(content);
  // Runs at once rather than queued, so cards are in place in the same turn as the scroll that
  // brings them near.
  connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!m_placeholders.isEmpty()) realizeVisible();
  });
  // The page grew or shrank under the visible part: other cards may have come near.
  connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    if (!m_placeholders.isEmpty()) realizeSoon();
  });

  // The refresh callback is kept by the scaffold's options, so it checks that the screen still
  // exists instead of relying on a plain pointer.
  QPointer<MemberSupportAccessScreen> self(this);
  DashboardScaffoldOptions options;
  options.titleText = tx::memberSupportTitle;
  options.body = m_list;
  options.showBack = true;
  options.onRefresh = [self] {
    if (self) fireAndForget(self->m_controller->load(), QStringLiteral("memberSupport.load"));
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  connect(m_controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  // A new theme or language leaves the controller's revision as it was, so these rebuilds must be
  // forced or the old colours and texts would stay.
  HalvixContext::onThemeChanged(this, [this] { rebuild(true); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    // The title belongs to the scaffold, outside the block that rebuild() replaces, and has to be
    // set separately.
    m_scaffold->setTitle(AppLocalizations::of(this).text(tx::memberSupportTitle));
    rebuild(true);
  });
  rebuild();
  fireAndForget(m_controller->load(), QStringLiteral("memberSupport.load"));
}

MemberSupportAccessScreen::~MemberSupportAccessScreen() = default;

// Works in three steps: note what is in sight, build a new block beside the old one, then swap
// them and restore the scroll position. Widgets inside the old block are gone afterwards, so no
// pointer to them may be kept across this call.
void MemberSupportAccessScreen::rebuild(bool force) {
  const MemberSupportAccessController& s = *m_controller;
  // m_shownRevision starts empty and an empty optional equals no number, so the first call gets
  // through even at revision 0. Later signals without new content cost nothing.
  if (!force && m_shownRevision == s.revision()) return;
  m_shownRevision = s.revision();
  // The member keeps their place on the page when it is rebuilt (after an opt-out, say).
  // The member keeps their place: the first company in sight stays where it
  // is, and the companies in sight are built at once rather than estimated.
  const int scrolled = m_list->verticalScrollBar()->value();
  QString anchorId;
  int anchorY = 0;
  QSet<QString> inSight;
  if (scrolled > 0) {
    QWidget* viewport = m_list->viewport();
    // Cards and placeholders both carry tenantRootId, so either can be the anchor. The heading,
    // intro and banners have no such property and are skipped, as is the layout, which is a child
    // too but not a widget.
    for (QObject* child : m_companies->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      const QString id = w ? w->property("tenantRootId").toString() : QString();
      if (id.isEmpty()) continue;
      const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
      if (!r.intersects(viewport->rect())) continue;
      inSight.insert(id);
      // The topmost company in sight wins, whatever the order of the children. Its top is negative
      // when it is partly scrolled off, for example -40 with 40 pixels hidden above the edge.
      if (anchorId.isEmpty() || r.top() < anchorY) {
        anchorId = id;
        anchorY = r.top();
      }
    }
  }
  // The old cards' pending layout and paint requests go first: a widget that
  // still has some makes its deletion search the whole event queue.
  m_placeholders.clear();
  // Emptying m_placeholders beforehand matters here: sending the posted events can run a queued
  // realizeVisible() or move the scroll bar, and both then find nothing to do with the cards about
  // to go.
  m_companies->hide();
  QCoreApplication::sendPostedEvents();
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* fresh = new QWidget;
  fresh->setObjectName(QStringLiteral("member-support-companies"));
  auto* column = new QVBoxLayout(fresh);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(12);
  auto* heading = hvTextLabel(t.text(tx::memberSupportCompanySectionTitle), c.text, 16, true);
  heading->setObjectName(QStringLiteral("member-support-heading"));
  column->addWidget(heading);
  // The loading state stands alone until the first load is done. A later refresh keeps the
  // companies on the page while it runs.
  if (s.isLoading() && !s.isLoaded()) {
    auto* loading = new HalvixLoadingState(t.text(tx::memberSupportLoading));
    loading->setObjectName(QStringLiteral("member-support-loading"));
    column->addWidget(loading);
  } else {
    auto* intro = new HalvixCard(hvTextLabel(t.text(tx::memberSupportIntro), c.textMuted, 12.5));
    intro->setObjectName(QStringLiteral("member-support-intro"));
    column->addWidget(intro);
    // A partial read adds a banner above the companies and does not replace them, so what could be
    // read stays usable.
    if (s.anyUnreadable()) {
      column->addWidget(memberBanner(t.text(tx::memberSupportPartialBody), HalvixTone::alert, HalvixGlyph::error,
                                     QStringLiteral("member-support-partial"), t.text(tx::memberSupportPartialTitle)));
      if (!s.detail().isEmpty()) {
        auto* detail = hvTextLabel(s.detail(), c.textMuted, 11.5);
        detail->setObjectName(QStringLiteral("member-support-detail"));
        column->addWidget(detail);
      }
    }
    if (s.nothingToShow()) {
      auto* none = new HalvixEmptyState(t.text(tx::memberSupportNoneTitle), t.text(tx::memberSupportNoneBody),
                                        HalvixGlyphs::icon(HalvixGlyph::checkCircle));
      none->setObjectName(QStringLiteral("member-support-none"));
      column->addWidget(none);
    } else {
      const QList<MemberCompanyConsent> rows = s.rows();
      for (qsizetype i = 0; i < rows.size(); ++i) {
        // At the top of the page inSight is empty, so just the first company is built here and the
        // others wait for realizeVisible().
        if (i == 0 || inSight.contains(rows[i].tenantRootId)) {
          column->addWidget(companyRow(rows[i]));
          continue;
        }
        auto* later = new QWidget;
        later->setObjectName(QStringLiteral("member-support-company-later"));
        later->setProperty("tenantRootId", rows[i].tenantRootId);
        // A rough guess that keeps the scroll range near its final length. A company with one
        // grant of two authorities gets 160 + 180 + 200 * 2 = 740 pixels; one without grants gets
        // 160.
        int height = 160;
        for (const TenantSupportGrant& g : rows[i].grants) height += 180 + 200 * int(g.delegatedAuthorities.size());
        later->setFixedHeight(height);
        column->addWidget(later);
        // The row is stored by value, so the card can be built later even if the controller has
        // replaced its list by then.
        m_placeholders.insert(later, rows[i]);
      }
    }
  }
  // replaceWidget() hands back the old layout item, which the caller must delete. The item does
  // not own its widget, so the old block needs its own delete on the next line.
  delete m_column->replaceWidget(m_companies, fresh);
  delete m_companies;
  m_companies = fresh;
  if (scrolled > 0 && isVisible()) {
    // The new block must be shown and laid out now: without that its children have no positions to
    // measure and the scroll bar still has the old range, which would clamp the new value.
    fresh->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Falls back to the old offset when the anchor company is no longer listed.
    int value = scrolled;
    for (QObject* child : fresh->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w && !anchorId.isEmpty() && w->property("tenantRootId").toString() == anchorId) {
        // Puts the anchor back at its old distance from the top edge. If it stood at -40 and now
        // lies at 980 on the page, the value becomes 980 - (-40) = 1020, which shows it at -40
        // again.
        value = w->mapTo(m_list->widget(), QPoint(0, 0)).y() - anchorY;
        break;
      }
    }
    m_list->verticalScrollBar()->setValue(value);
  }
  if (!m_placeholders.isEmpty()) realizeSoon();
}

// A taller or wider view can bring placeholders into reach without any scrolling.
void MemberSupportAccessScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!m_placeholders.isEmpty()) realizeSoon();
}

// realizeVisible() does nothing while the screen is hidden, so showing it has to start the work
// again.
void MemberSupportAccessScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_placeholders.isEmpty()) realizeSoon();
}

// Folds many requests in one turn of the event loop into a single pass. The queued call has the
// screen as its context, so Qt drops it if the screen is destroyed first.
void MemberSupportAccessScreen::realizeSoon() {
  if (m_realizeQueued) return;
  m_realizeQueued = true;
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before the pass, not after it, because realizeVisible() may ask for another one and
    // that request would otherwise be swallowed.
    m_realizeQueued = false;
    realizeVisible();
  }, Qt::QueuedConnection);
}

// One pass builds the cards that are due and asks for another while placeholders remain. The
// passes end when none is due; a scroll, range change, resize or show starts them again.
void MemberSupportAccessScreen::realizeVisible() {
  if (m_placeholders.isEmpty() || !m_list->widget() || !isVisible()) return;
  // Cards just put in place are shown on the next turn of the loop; until
  // then they have no place to measure.
  if (!m_companies->isVisible()) {
    realizeSoon();
    return;
  }
  // The scroll area sizes its page to the page's new height first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* viewport = m_list->viewport();
  // Half a screen below the visible part is built ahead of the scroll.
  const QRect near = viewport->rect().adjusted(0, 0, 0, viewport->height() / 2);
  // The due widgets are collected first because the loop below takes entries out of
  // m_placeholders, which must not happen while iterating over it. With a view 800 pixels high, a
  // placeholder starting at 1100 is due and one starting at 1300 waits.
  QList<QWidget*> due;
  for (auto it = m_placeholders.cbegin(); it != m_placeholders.cend(); ++it) {
    QWidget* later = it.key();
    if (!m_companies->isAncestorOf(later) || !later->isVisible()) continue;
    if (QRect(later->mapTo(viewport, QPoint(0, 0)), later->size()).intersects(near)) due.append(later);
  }
  if (due.isEmpty()) return;
  for (QWidget* later : due) {
    // take() removes the entry along with handing over the row, so no card is built twice and no
    // key is left for the widget deleted below.
    QWidget* card = companyRow(m_placeholders.take(later));
    delete m_companies->layout()->replaceWidget(later, card);
    // A child added to a parent that is already visible stays hidden until it is shown, and the
    // next pass needs its real height.
    card->show();
    delete later;
  }
  // The built cards moved what follows them: look again once laid out.
  if (!m_placeholders.isEmpty()) realizeSoon();
}

// Builds one company's card from its row and the controller's present state. Consents and
// objections are read separately, so either half can show its unknown banner while the other is
// complete. The row may be a temporary, as in realizeVisible(), so callbacks must copy what they
// need.
QWidget* MemberSupportAccessScreen::companyRow(const MemberCompanyConsent& row) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const MemberSupportAccessController& s = *m_controller;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* name = hvTextLabel(row.name, c.text, 15, true);
  name->setObjectName(QStringLiteral("member-support-company-name"));
  column->addWidget(name);
  if (!row.named) {
    auto* unnamed = hvTextLabel(t.text(tx::memberSupportUnnamedCompany), c.textMuted, 11.5);
    unnamed->setObjectName(QStringLiteral("member-support-unnamed"));
    column->addWidget(unnamed);
  }
  // Coverage is stated only after a successful read. Otherwise an empty grant list from a failed
  // read would show up as the reassuring "not covered" banner.
  if (s.consentsOutcome() == MemberReadOutcome::read) {
    const qsizetype covering = row.coveringMe().size();
    if (covering > 0)
      column->addWidget(memberBanner(t.text(tx::memberSupportCoveredCount, covering), HalvixTone::warning, HalvixGlyph::search,
                                     QStringLiteral("member-support-covered")));
    else
      column->addWidget(memberBanner(t.text(tx::memberSupportNotCovered), HalvixTone::success, HalvixGlyph::checkCircle,
                                     QStringLiteral("member-support-not-covered")));
    // Lists all grants of the company, not just those counted as covering the member.
    for (const TenantSupportGrant& grant : row.grants) {
      auto* inner = new QWidget;
      auto* innerColumn = new QVBoxLayout(inner);
      innerColumn->setContentsMargins(0, 0, 0, 0);
      innerColumn->setSpacing(8);
      innerColumn->addWidget(new TenantConsentGrantSummary(grant));
      for (const TenantConsentDisclosure& d : grant.delegatedAuthorities) innerColumn->addWidget(new TenantConsentDisclosureCard(d));
      for (const QString& key : grant.undescribedPermissions())
        innerColumn->addWidget(memberBanner(t.text(tx::tenantConsentUndescribedPermission, key), HalvixTone::warning, HalvixGlyph::info,
                                            QStringLiteral("member-support-undescribed-") + key));
      if (grant.delegatedPermissions.isEmpty())
        innerColumn->addWidget(memberBanner(t.text(tx::tenantConsentDelegatesNothing), HalvixTone::neutral, HalvixGlyph::powerOff,
                                            QStringLiteral("member-support-delegates-nothing")));
      auto* card = new HalvixCard(inner);
      card->setObjectName(QStringLiteral("member-support-grant-") + grant.grantId);
      column->addWidget(card);
    }
  } else {
    column->addWidget(memberBanner(t.text(tx::memberSupportConsentsUnknown), HalvixTone::alert, HalvixGlyph::info,
                                   QStringLiteral("member-support-consents-unknown")));
  }
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(memberCss(c.border)));
  column->addWidget(divider);

  // Copied because the switch's callback outlives the row reference.
  const QString id = row.tenantRootId;
  // No switch is offered when the objection could not be read, since its position would claim a
  // state that is not known.
  if (s.objectionsOutcome() == MemberReadOutcome::read) {
    auto* line = new QWidget;
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(hvTextLabel(t.text(tx::memberSupportOptOutLabel), c.text, 13.5, true));
    // An objection without a creation time still turns the switch on; just the date line is left
    // out.
    if (row.objection && row.objection->createdUtc) {
      auto* since = hvTextLabel(t.text(tx::memberSupportOptedOutOn, TenantConsentDates::shortDate(*row.objection->createdUtc, t.localeName())),
                               c.textMuted, 11.5);
      since->setObjectName(QStringLiteral("member-support-opted-out-on"));
      texts->addWidget(since);
    }
    lineRow->addLayout(texts, 1);
    QPointer<MemberSupportAccessScreen> self(this);
    auto* toggle = new HalvixSwitch(row.objection.has_value(), [self, id](bool value) {
      // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
      // copied into the coroutine's frame, whereas captures would die with the temporary lambda at
      // the first suspension.
      if (self) fireAndForget([](QPointer<MemberSupportAccessScreen> screen, bool object, QString space) -> QCoro::Task<> {
                                (void)co_await screen->m_controller->setObjection(object, space);
                              }(self, value, id),
                              QStringLiteral("memberSupport.setObjection"));
    });
    toggle->setObjectName(QStringLiteral("member-support-optout-") + id);
    toggle->setAccessibleName(t.text(tx::memberSupportOptOutLabel));
    // Locks the switch of the company being written; the switches of other companies stay usable.
    toggle->setEnabled(s.writingSpaceId() != id);
    lineRow->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addWidget(line);
  } else {
    column->addWidget(memberBanner(t.text(tx::memberSupportObjectionUnknown), HalvixTone::alert, HalvixGlyph::info,
                                   QStringLiteral("member-support-objection-unknown")));
  }
  column->addWidget(hvTextLabel(t.text(tx::memberSupportOptOutExplain), c.textMuted, 11.5));
  // The error carries the company it belongs to, so it appears on that card alone. Closing the
  // banner clears it in the controller, not just on the page.
  if (s.writeErrorSpaceId() == id && !s.writeError().isEmpty()) {
    auto* failed = memberBanner(t.text(tx::memberSupportWriteFailed, s.writeError()), HalvixTone::alert, HalvixGlyph::error,
                                QStringLiteral("member-support-write-failed"));
    QPointer<MemberSupportAccessScreen> self(this);
    failed->setOnClose([self] {
      if (self) self->m_controller->clearWriteError();
    });
    column->addWidget(failed);
  }
  auto* card = new HalvixCard(body);
  card->setObjectName(QStringLiteral("member-support-company-") + id);
  // rebuild() finds its anchor and the companies in sight through this property; without it the
  // card would be left out of both.
  card->setProperty("tenantRootId", id);
  return card;
}
