#pragma once

// Changes four figures of the open company (name, plan, purchased seats,
// whether it is active) with a reason the customer can read. It compares
// the fields with the current figures and hands only what differs to the
// save action; it sends nothing itself. A card is made for one set of
// figures: when they change the screen replaces it (see identityKey).

#include "features/support_console/data/support_team_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HalvixButton;
class HalvixSwitch;
class HalvixTextField;
class QLabel;
class QVBoxLayout;

class SupportCompanyConfigCard : public QWidget {
  Q_OBJECT
public:
  // Throws on failure; the card shows the failure's text.
  using SaveAction = std::function<QCoro::Task<SupportCompanyConfigResult>(SupportCompanyConfigChange change)>;

  SupportCompanyConfigCard(QString name, bool isActive, SupportTenantCommercials commercials,
                           SupportCompanyPlans plans, SaveAction save, QWidget* parent = nullptr);

  // tenantRootId/source/planKey/seats/isActive, "null" for an absent value.
  static QString identityKey(const SupportTenantSummary& tenant, const SupportTenantCommercials& commercials);

  // What a save would send now; absent means no change to that figure.
  std::optional<QString> nameChange() const;
  std::optional<qint64> seatsChange() const;
  std::optional<QString> planChange() const;
  std::optional<bool> activeChange() const;
  bool dirty() const;
  bool seatsInvalid() const;
  bool canSave() const;
  const std::optional<QString>& notice() const { return m_notice; }
  const std::optional<QString>& error() const { return m_error; }

  void setNameText(const QString& text);
  void setSeatsText(const QString& text);
  void setPlanText(const QString& text);
  void choosePlan(const QString& planKey);
  void setActive(bool active);
  void setReasonText(const QString& text);
  void save();

private:
  void refresh();
  QCoro::Task<> runSave();

  QString m_givenName;
  bool m_givenActive;
  SupportTenantCommercials m_commercials;
  SupportCompanyPlans m_plans;
  SaveAction m_save;

  QString m_name;
  QString m_seats;
  QString m_plan;
  std::optional<QString> m_planKey;
  bool m_isActive;
  QString m_reason;
  bool m_saving = false;
  std::optional<QString> m_error;
  std::optional<QString> m_notice;

  HalvixTextField* m_nameField = nullptr;
  HalvixTextField* m_seatsField = nullptr;
  HalvixTextField* m_planField = nullptr;
  HalvixTextField* m_reasonField = nullptr;
  HalvixSwitch* m_activeSwitch = nullptr;
  HalvixButton* m_saveButton = nullptr;
  QVBoxLayout* m_messages = nullptr;
  QPointer<QWidget> m_message;
};
