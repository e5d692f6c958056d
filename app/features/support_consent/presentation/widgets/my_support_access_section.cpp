/*
 * Shows the member's own support access: requests waiting for an answer and sessions now open,
 * with buttons to refuse or end them. The controller made in the constructor supplies the state,
 * and rebuild() draws it from scratch on each of its signals and on a change of theme or language.
 * pendingRow() and liveRow() make one card each and send button presses back through the
 * controller's close(). Nothing on the page is updated in place, so widgets inside the content
 * must not be kept between rebuilds.
 */
#include "features/support_consent/presentation/widgets/my_support_access_section.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_text_label.h"
#include "core/i18n/app_localization_scope.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "l10n/keys/my.h"
#include "l10n/keys/support.h"
#include "l10n/keys/tenant.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Keeps the alpha channel in the style sheet colour, as #AARRGGBB.
QString sectionCss(const QColor& c) { return c.name(QColor::HexArgb); }

// The colour is painted into the pixmap, so an icon follows a theme change only by being made
// anew, which rebuild() does.
QLabel* sectionGlyph(HalvixGlyph glyph, const QColor& color) {
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::pixmap(glyph, 18, color));
  return icon;
}

// A row's first line: its icon, its state in bold, and its time left at the end.
QWidget* sectionHeadline(HalvixGlyph glyph, const QColor& tint, const QString& state, const QString& time,
                         const QString& timeName, const HalvixColors& c) {
  auto* line = new QWidget;
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(sectionGlyph(glyph, tint));
  // The state takes all spare width, which pushes the time to the end of the line.
  row->addWidget(hvTextLabel(state, c.text, 13.5, true), 1);
  auto* when = hvTextLabel(time, c.textMuted, 12);
  when->setObjectName(timeName);
  // The time keeps to one line, so a long state text wraps instead of breaking the countdown.
  when->setWordWrap(false);
  row->addWidget(when);
  return line;
}

}  // namespace

MySupportAccessSection::MySupportAccessSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("my-support-section"));
  // The controller is a child of the section and goes with it. Its prompts are tied to this widget
  // too.
  m_controller = new MySupportAccessController(SupportAccessPrompts::over(this), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // An empty first content, so that rebuild() finds a widget to replace on its first run.
  m_content = new QWidget;
  outer->addWidget(m_content);
  connect(m_controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  // A repaint is handled just like a change. The times in the rows are plain text fixed when a row
  // is built, so a countdown moves only when the rows are built again.
  connect(m_controller, &MySupportAccessController::repaint, this, [this] { rebuild(); });
  HalvixContext::onThemeChanged(this, [this] { rebuild(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { rebuild(); });
  // Draws the starting state before the controller starts. The signals are already connected, so
  // whatever start() sets off reaches the page.
  rebuild();
  m_controller->start();
}

MySupportAccessSection::~MySupportAccessSection() = default;

// Has no check for unchanged content, unlike a revision-based rebuild: each call makes a full new
// content widget and drops the old one with its buttons and labels.
void MySupportAccessSection::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* fresh = new QWidget;
  auto* column = new QVBoxLayout(fresh);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* title = hvTextLabel(t.text(tx::mySupportAccessSectionTitle), c.text, 16, true);
  title->setObjectName(QStringLiteral("my-support-title"));
  column->addWidget(title);
  auto* intro = new HalvixCard(hvTextLabel(t.text(tx::mySupportAccessSectionIntro), c.textMuted, 12.5));
  intro->setObjectName(QStringLiteral("my-support-intro"));
  column->addWidget(intro);
  const MySupportAccessController& s = *m_controller;
  // Stands apart from the choice below, so a failed read can be reported above rows that are still
  // known.
  if (s.isUnreadable()) {
    auto* banner = new HalvixBanner(t.text(tx::mySupportAccessUnreadable), HalvixTone::alert);
    banner->setObjectName(QStringLiteral("my-support-unreadable"));
    banner->setIcon(HalvixGlyphs::icon(HalvixGlyph::error));
    column->addWidget(banner);
  }
  // The spinner and the "no access" card exclude each other, and the spinner wins. The rows
  // further down depend on neither.
  if (s.showsSpinner()) {
    auto* spinner = new HalvixSpinner(24);
    spinner->setObjectName(QStringLiteral("my-support-spinner"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
  } else if (s.showsNoAccess()) {
    auto* none = new QWidget;
    auto* line = new QHBoxLayout(none);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(sectionGlyph(HalvixGlyph::checkCircle, c.success), 0, Qt::AlignTop);
    line->addWidget(hvTextLabel(t.text(tx::mySupportAccessNone), c.text, 13), 1);
    auto* card = new HalvixCard(none);
    card->setObjectName(QStringLiteral("my-support-none"));
    column->addWidget(card);
  }
  // Holds the grant being closed, if there is one. Comparing an empty optional with an id gives
  // false, so without a close in progress all buttons stay enabled.
  const std::optional<QString>& closing = s.closingGrantId();
  // Requests come before open sessions, as they are the ones waiting for an answer.
  for (const MySupportAccessRequest& r : s.pending()) column->addWidget(pendingRow(r, closing == r.grantId));
  for (const MySupportAccessSession& l : s.live()) column->addWidget(liveRow(l, closing == l.grantId));

  // The cast holds because the constructor installs a QVBoxLayout; another layout type there would
  // break this line.
  auto* outer = static_cast<QVBoxLayout*>(layout());
  // The returned layout item is deleted here and the old widget on the next line, since the item
  // does not own it. m_content must then point to the new widget, or the next rebuild would use a
  // deleted one.
  delete outer->replaceWidget(m_content, fresh);
  delete m_content;
  m_content = fresh;
}

// Builds the card for one waiting request. The closing flag concerns this request alone and
// disables its button while the answer is under way.
QWidget* MySupportAccessSection::pendingRow(const MySupportAccessRequest& request, bool closing) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString locale = t.localeName();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // One second left still counts as running; at 0 or below the text changes to expired. The same
  // limit decides further down whether the code and button appear.
  const QString time =
      request.secondsLeft > 0
          ? t.text(tx::mySupportAccessExpiresIn, MessageFormat::localDigits(locale, MySupportAccessController::minutesSeconds(request.secondsLeft)))
          : t.text(tx::mySupportAccessExpired);
  column->addWidget(sectionHeadline(HalvixGlyph::bell, c.warning, t.text(tx::mySupportAccessWaiting), time,
                                    QStringLiteral("my-support-pending-time"), c));
  // Requester, reason and scope are each optional, and an empty one gets no line rather than a
  // label with nothing behind it.
  if (!request.requestedBy.isEmpty()) column->addWidget(hvTextLabel(t.text(tx::supportAccessRequestedBy, request.requestedBy), c.textMuted, 12));
  if (!request.reason.isEmpty()) column->addWidget(hvTextLabel(t.text(tx::supportAccessReason, request.reason), c.textMuted, 12));
  if (!request.scopeDescription.isEmpty())
    column->addWidget(hvTextLabel(t.text(tx::mySupportAccessWants, request.scopeDescription), c.textMuted, 12));
  // A request that ran out shows no code to read out and offers no Deny: the
  // code no longer opens anything.
  const bool expired = request.secondsLeft <= 0;
  // Returns early with the same object name as a running request, so the card can be found by its
  // grant in both states.
  if (expired) {
    auto* card = new HalvixCard(body);
    card->setObjectName(QStringLiteral("my-support-pending-") + request.grantId);
    return card;
  }
  // Checked before the code is read out of its optional. Without a code the card says how it was
  // delivered instead.
  if (request.hasCode()) {
    auto* code = new QLabel(*request.code);
    code->setObjectName(QStringLiteral("my-support-code"));
    // Plain text keeps Qt from guessing at rich text, so the characters appear exactly as
    // received.
    code->setTextFormat(Qt::PlainText);
    code->setAlignment(Qt::AlignCenter);
    // Fixes the direction for this label also when the page runs right to left, as in Arabic.
    code->setLayoutDirection(Qt::LeftToRight);
    // A fixed-width font with 5 pixels of extra spacing keeps the characters apart, which helps
    // when the code is read aloud.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(22);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    code->setFont(f);
    code->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 8px;")
                            .arg(sectionCss(c.text), sectionCss(c.surfaceAlt)));
    column->addWidget(code);
  } else {
    // Just the exact value "sms" selects the text message sentence; any other value, an empty one
    // included, gives the e-mail sentence.
    auto* sentence = hvTextLabel(request.codeDelivery == u"sms" ? t.text(tx::mySupportAccessCodeBySms) : t.text(tx::mySupportAccessCodeByEmail),
                                 c.text, 12.5);
    sentence->setObjectName(QStringLiteral("my-support-delivery"));
    column->addWidget(sentence);
  }
  QPointer<MySupportAccessSection> self(this);
  // The button's callback runs long after the request reference has ended, so it holds its own
  // copy of the id and a guarded pointer to the section.
  const QString grant = request.grantId;
  auto* deny = new HalvixButton(t.text(tx::mySupportAccessDeny), [self, grant] {
    // The second argument tells the two uses of close() apart: true refuses a request, false ends
    // a session in liveRow().
    if (self) fireAndForget(self->m_controller->close(grant, true), QStringLiteral("supportAccess.deny"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
  deny->setObjectName(QStringLiteral("my-support-deny-") + grant);
  deny->setIcon(HalvixGlyphs::icon(HalvixGlyph::powerOff));
  deny->setFullWidth(true);
  // Prevents a second press while this grant is being closed.
  deny->setEnabled(!closing);
  column->addWidget(deny);
  auto* card = new HalvixCard(body);
  card->setObjectName(QStringLiteral("my-support-pending-") + grant);
  return card;
}

// Builds the card for one open session. Expiry is judged against the clock at the time of
// building, while pendingRow() goes by the seconds stored in the request.
QWidget* MySupportAccessSection::liveRow(const MySupportAccessSession& session, bool closing) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString locale = t.localeName();
  const bool expired = session.hasExpired(Clock::instance().nowUtc());
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // Access without a stated end is still live: it says so, and keeps its button.
  QString time;
  // The missing end is tested first, so the branches after it deal with sessions that do state
  // one. The fallback to 0 in the last branch covers the case where no remaining time comes back.
  if (!session.sessionExpiresUtc) time = t.text(tx::tenantConsentExpiryNotStated);
  else if (expired) time = t.text(tx::mySupportAccessExpired);
  else
    time = t.text(tx::mySupportAccessExpiresIn, MessageFormat::localDigits(
        locale, MySupportAccessController::minutesSeconds(MySupportAccessController::secondsUntil(session).value_or(0))));
  // An expired session loses the accent colour but keeps the same state text; the time at the end
  // of the line tells the difference.
  column->addWidget(sectionHeadline(HalvixGlyph::lockOpen, expired ? c.textMuted : c.accent, t.text(tx::mySupportAccessLive), time,
                                    QStringLiteral("my-support-live-time"), c));
  if (!session.supportEmail.isEmpty()) column->addWidget(hvTextLabel(t.text(tx::supportAccessRequestedBy, session.supportEmail), c.textMuted, 12));
  if (!session.reason.isEmpty()) column->addWidget(hvTextLabel(t.text(tx::supportAccessReason, session.reason), c.textMuted, 12));
  if (!session.scopeDescription.isEmpty())
    column->addWidget(hvTextLabel(t.text(tx::mySupportAccessWants, session.scopeDescription), c.textMuted, 12));
  // An expired session has nothing left to end, so its card carries information only.
  if (!expired) {
    QPointer<MySupportAccessSection> self(this);
    const QString grant = session.grantId;
    auto* end = new HalvixButton(t.text(tx::mySupportAccessEnd), [self, grant] {
      if (self) fireAndForget(self->m_controller->close(grant, false), QStringLiteral("supportAccess.end"));
    }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
    end->setObjectName(QStringLiteral("my-support-end-") + grant);
    end->setIcon(HalvixGlyphs::icon(HalvixGlyph::logout));
    end->setFullWidth(true);
    end->setEnabled(!closing);
    column->addWidget(end);
  }
  auto* card = new HalvixCard(body);
  card->setObjectName(QStringLiteral("my-support-live-") + session.grantId);
  return card;
}
