#pragma once

// One company consent as the member reads it: to whom it was given, by whom,
// when and until when, and why; and for each authority it delegates, what
// support may see and what stays hidden, in the company's own wording.

#include "features/support_consent/data/tenant_consent_models.h"

#include <QColor>
#include <QWidget>

class TenantConsentGrantSummary final : public QWidget {
  Q_OBJECT
public:
  explicit TenantConsentGrantSummary(const TenantSupportGrant& grant, QWidget* parent = nullptr);
};

class TenantConsentDisclosureCard final : public QWidget {
  Q_OBJECT
public:
  explicit TenantConsentDisclosureCard(const TenantConsentDisclosure& disclosure, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor m_border;
};

namespace TenantConsentDates {
// The local date in the locale's short format.
QString shortDate(const QDateTime& utc, const QString& localeName);
// The local short date, a blank and the local time of day.
QString shortDateTime(const QDateTime& utc, const QString& localeName);
}  // namespace TenantConsentDates
