#pragma once

// The head of every company section: company content is read under a
// consent one administrator gave for the whole company, and only for the
// authorities that administrator held. Shows where that consent stands for
// the section's authority, lets staff choose the company grant they work
// under, and (in the lines section) end it. Beside it, the notice of the
// fields the backend withheld, with its reasons as sent.

#include "core/runtime/clock.h"
#include "features/support_console/data/support_company_models.h"
#include "features/support_console/domain/support_consent.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class AppLocalizations;

class SupportCompanyConsentBanner : public QWidget {
  Q_OBJECT
public:
  // `onRevoke` is offered as the end-access chip while the consent is active.
  SupportCompanyConsentBanner(SupportConsent consent, QList<SupportGrant> companyGrants,
                              std::function<void(QString)> onSelect, QString authority, std::function<void()> onRefresh,
                              std::function<void()> onRevoke = {}, QWidget* parent = nullptr);

  static QString authorityLabel(const AppLocalizations& t, const QString& authority);

private:
  QWidget* state(const AppLocalizations& t);
  QWidget* active(const AppLocalizations& t, const SupportGrant& grant);

  SupportConsent m_consent;
  QList<SupportGrant> m_companyGrants;
  std::function<void(QString)> m_onSelect;
  QString m_authority;
  std::function<void()> m_onRefresh;
  std::function<void()> m_onRevoke;
  // The banner does not tick: when the consent's time is up it reads the grants again.
  ClockTimer m_expiry;
};

class SupportRedactionNotice : public QWidget {
  Q_OBJECT
public:
  // Nothing at all for an empty list.
  explicit SupportRedactionNotice(const QList<SupportRedaction>& redactions, QWidget* parent = nullptr);
};
