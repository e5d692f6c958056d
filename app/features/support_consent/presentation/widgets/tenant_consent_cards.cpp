/*
 * Draws what a company's consent to support allows: a summary of the grant and a bordered card for
 * each delegated permission, along with the date texts that go with them. Both widgets take their
 * texts and colours once, in the constructor, and do not listen for changes. Whoever shows them
 * must make new ones after a change of theme, language or data. Missing details are mostly put
 * into words instead of being left blank, so the reader can tell "not stated" from "nothing to
 * report".
 */
#include "features/support_consent/presentation/widgets/tenant_consent_cards.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_text_label.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/message_format.h"
#include "core/runtime/clock.h"
#include "l10n/keys/member.h"
#include "l10n/keys/tenant.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace {


// Puts the chips in one row, which takes them over as children. The stretch at the end keeps them
// at their own width at the start of the row.
QWidget* consentChips(const QList<QWidget*>& chips) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (QWidget* chip : chips) row->addWidget(chip);
  row->addStretch(1);
  return box;
}

HalvixChip* consentChip(const QString& label, HalvixTone tone, HalvixGlyph glyph, const QString& name) {
  auto* chip = new HalvixChip(label, tone);
  chip->setIcon(HalvixGlyphs::icon(glyph));
  chip->setObjectName(name);
  return chip;
}

// A small icon and label above a paragraph.
QWidget* consentHalf(HalvixGlyph glyph, const QString& label, const QString& text, const QString& name,
                     const HalvixColors& c) {
  auto* box = new QWidget;
  // The box carries the given name and its paragraph the same name with "-text" added, for example
  // tenant-consent-hidden and tenant-consent-hidden-text, so both can be looked up.
  box->setObjectName(name);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* head = new QHBoxLayout;
  head->setSpacing(4);
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::pixmap(glyph, 14, c.textMuted));
  head->addWidget(icon);
  head->addWidget(hvTextLabel(label, c.textMuted, 11, true), 1);
  column->addLayout(head);
  auto* paragraph = hvTextLabel(text, c.text, 12.5);
  paragraph->setObjectName(name + QStringLiteral("-text"));
  column->addWidget(paragraph);
  return box;
}

}  // namespace

// Draws just the outline. The child widgets paint themselves, and the constructor's margins keep
// them clear of the line.
void TenantConsentDisclosureCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(m_border, 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset centres the 1-pixel pen on pixel middles, which keeps straight edges
  // sharp and inside the widget. At 200 by 80 the outline runs from 0.5 to 199.5 across and from
  // 0.5 to 79.5 down.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

namespace {

// The language's own locale, with the digits its catalogue writes
// (Western ones in Arabic).
QLocale consentLocale(const QString& localeName) { return AppLocale::fromTag(localeName).toQLocale(); }

}  // namespace

namespace TenantConsentDates {

// Converts to local time before taking the date, since the day can differ: 23:30 UTC on the 4th is
// 01:30 on the 5th in a zone two hours ahead. The digits are adapted last, on the finished text.
QString shortDate(const QDateTime& utc, const QString& localeName) {
  const QLocale locale = consentLocale(localeName);
  return MessageFormat::localDigits(localeName, locale.toString(utc.toLocalTime().date(), QLocale::ShortFormat));
}

QString shortDateTime(const QDateTime& utc, const QString& localeName) {
  const QLocale locale = consentLocale(localeName);
  // Converted once, so date and time come from the same local moment.
  const QDateTime local = utc.toLocalTime();
  return MessageFormat::localDigits(localeName, locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                                    locale.toString(local.time(), QLocale::ShortFormat));
}

}  // namespace TenantConsentDates

// Lists who received the access, from whom, when, until when and why. Recipient, end and reason
// have a fallback text and so always get a line; giver and approval time are left out when absent.
TenantConsentGrantSummary::TenantConsentGrantSummary(const TenantSupportGrant& grant, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tenant-consent-grant-") + grant.grantId);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString locale = t.localeName();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // Trimming makes an address of blanks count as missing, so the heading falls back to the unnamed
  // text.
  const QString email = grant.supportEmail.value_or(QString()).trimmed();
  auto* heading = hvTextLabel(email.isEmpty() ? t.text(tx::tenantConsentGivenToUnnamed) : t.text(tx::tenantConsentGivenTo, email), c.text, 13.5, true);
  heading->setObjectName(QStringLiteral("tenant-consent-given-to"));
  column->addWidget(heading);
  // The two states are independent: a grant can be both expired and excluded by the member's
  // objection, and then shows two chips. With neither, no empty row is added.
  QList<QWidget*> chips;
  if (grant.hasExpired(Clock::instance().nowUtc()))
    chips.append(consentChip(t.text(tx::tenantConsentExpired), HalvixTone::neutral, HalvixGlyph::powerOff, QStringLiteral("tenant-consent-expired")));
  if (grant.excludedByYourObjection)
    chips.append(consentChip(t.text(tx::memberSupportExcluded), HalvixTone::success, HalvixGlyph::person, QStringLiteral("tenant-consent-excluded")));
  if (!chips.isEmpty()) column->addWidget(consentChips(chips));
  if (!grant.grantedByUserId.isEmpty()) column->addWidget(hvTextLabel(t.text(tx::tenantConsentGivenBy, grant.grantedByUserId), c.textMuted, 11.5));
  if (grant.approvedUtc)
    column->addWidget(hvTextLabel(t.text(tx::tenantConsentGivenAt, TenantConsentDates::shortDateTime(*grant.approvedUtc, locale)), c.textMuted, 11.5));
  // A grant without an end gets its line in the warning colour, so open-ended access stands out
  // from a normal date.
  QLabel* end = grant.sessionExpiresUtc
                    ? hvTextLabel(t.text(tx::tenantConsentExpiresAt, TenantConsentDates::shortDateTime(*grant.sessionExpiresUtc, locale)), c.textMuted, 11.5)
                    : hvTextLabel(t.text(tx::tenantConsentExpiryNotStated), c.warning, 11.5);
  end->setObjectName(QStringLiteral("tenant-consent-end"));
  column->addWidget(end);
  // A reason that is absent and one made of blanks are treated alike: both lead to the "no reason
  // given" text.
  const QString reason = grant.reason.value_or(QString()).trimmed();
  auto* why = hvTextLabel(reason.isEmpty() ? t.text(tx::tenantConsentNoReasonGiven) : t.text(tx::tenantConsentReasonGiven, reason), c.textMuted, 11.5);
  why->setObjectName(QStringLiteral("tenant-consent-reason"));
  column->addWidget(why);
}

// Builds one permission's card from top to bottom: heading, what support may see and what stays
// hidden, the limited band's access if known, and the permission key.
TenantConsentDisclosureCard::TenantConsentDisclosureCard(const TenantConsentDisclosure& d, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tenant-consent-disclosure-") + d.permission);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Stored because painting happens later, when the colours read here are no longer at hand.
  m_border = c.border;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  auto* eye = new QLabel;
  eye->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::search, 16, c.primary));
  head->addWidget(eye);
  auto* heading = hvTextLabel(d.heading(), c.text, 13, true);
  heading->setObjectName(QStringLiteral("tenant-consent-heading"));
  head->addWidget(heading, 1);
  column->addLayout(head);
  // Both halves appear together or not at all. An undescribed permission gets an alert instead, so
  // a missing explanation is not mistaken for harmless access.
  if (d.isDescribed()) {
    column->addWidget(consentHalf(HalvixGlyph::search, t.text(tx::tenantConsentSupportMaySee), d.whatSupportMaySee,
                                  QStringLiteral("tenant-consent-may-see"), c));
    column->addWidget(consentHalf(HalvixGlyph::lock, t.text(tx::tenantConsentStaysHidden), d.whatStaysHidden,
                                  QStringLiteral("tenant-consent-hidden"), c));
  } else {
    auto* missing = new HalvixBanner(t.text(tx::tenantConsentUndescribed), HalvixTone::alert);
    missing->setObjectName(QStringLiteral("tenant-consent-undescribed"));
    missing->setIcon(HalvixGlyphs::icon(HalvixGlyph::info));
    column->addWidget(missing);
  }
  // When it is not known whether the limited band may use the permission, the card stays silent; a
  // "no" chip would state something the data does not say.
  if (d.limitedBandKnown()) {
    QList<QWidget*> chips;
    chips.append(d.limitedBandMayUseIt
                     ? consentChip(t.text(tx::tenantConsentBandFrontLineYes), HalvixTone::warning, HalvixGlyph::person, QStringLiteral("tenant-consent-band-yes"))
                     : consentChip(t.text(tx::tenantConsentBandFrontLineNo), HalvixTone::info, HalvixGlyph::lock, QStringLiteral("tenant-consent-band-no")));
    const QString tier = d.limitedBandTier.value_or(QString()).trimmed();
    // The tier chip joins the yes or no chip in the same row, and a blank tier adds none.
    if (!tier.isEmpty())
      chips.append(consentChip(t.text(tx::tenantConsentBandTier, tier), HalvixTone::neutral, HalvixGlyph::barChart, QStringLiteral("tenant-consent-band-tier")));
    column->addWidget(consentChips(chips));
    const QString task = d.limitedBandTask.value_or(QString());
    // Trimming serves the test only; the paragraph shows the task text as it came.
    if (!task.trimmed().isEmpty())
      column->addWidget(consentHalf(HalvixGlyph::info, t.text(tx::tenantConsentBandWhy), task, QStringLiteral("tenant-consent-band-why"), c));
  }
  // The raw key is shown for described and undescribed permissions alike, so there is a fixed name
  // to refer to even when the explanation is missing.
  column->addWidget(consentChips({consentChip(t.text(tx::tenantConsentPermissionKey, d.permission), HalvixTone::neutral, HalvixGlyph::lock,
                                              QStringLiteral("tenant-consent-permission"))}));
}
