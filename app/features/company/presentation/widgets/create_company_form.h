#pragma once

// The form that names a new company, the entry points that show it and
// confirm a creation, and the prompt at the top of the company page for a
// user who has no company yet.

#include "features/company/presentation/controller/create_company_controller.h"
#include "features/spaces/domain/company_creation_rules.h"

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class HalvixBanner;
class HalvixButton;
class HalvixTextField;

Q_DECLARE_METATYPE(CreateCompanyOutcome)

class CreateCompanyForm : public QWidget {
  Q_OBJECT
public:
  using Create = std::function<QCoro::Task<CreateCompanyOutcome>(QString name)>;
  // `close` ends the host: with the outcome once created, with nothing on Cancel.
  CreateCompanyForm(Create create, std::function<void(const QVariant&)> close, QWidget* parent = nullptr);

  std::optional<QString> fieldError() const { return m_fieldError; }
  std::optional<QString> bannerError() const { return m_bannerError; }
  bool isBusy() const { return m_busy; }

  // The sentence under the field for a name problem.
  static QString sentenceFor(CompanyNameProblem problem, const AppLocalizations& t);
  // The sentence of a failed creation.
  static QString serverSentence(const SpacesFailure& failure, const AppLocalizations& t);
  // Whether that sentence belongs under the field rather than in the banner.
  static bool isFieldFailure(const SpacesFailure& failure);

private:
  QCoro::Task<> submit();
  void render();

  Create m_create;
  std::function<void(const QVariant&)> m_close;
  HalvixTextField* m_name;
  HalvixBanner* m_banner = nullptr;
  QWidget* m_bannerSlot;
  HalvixButton* m_cancel;
  HalvixButton* m_submit;
  std::optional<QString> m_fieldError;
  std::optional<QString> m_bannerError;
  bool m_busy = false;
};

// Shows the form ("New company") through the company form host; the outcome
// of a creation, or none when the user dismissed it.
QCoro::Task<std::optional<CreateCompanyOutcome>> showCreateCompanyForm(QWidget* context);
// The controller's form, for hosts and tests that bring their own controller.
QCoro::Task<std::optional<CreateCompanyOutcome>> showCreateCompanyForm(
    QWidget* context, std::shared_ptr<CreateCompanyController> controller);
// "<name> is ready. …": switched into it, or told to use the selector.
void showCompanyCreatedToast(QWidget* context, const CreateCompanyOutcome& outcome);
QString companyCreatedText(const CreateCompanyOutcome& outcome, const AppLocalizations& t);

// Shown only while the user is known to have no company (the last spaces
// answer listed no org space); otherwise it takes no room.
class CreateCompanyPrompt : public QWidget {
  Q_OBJECT
public:
  using OnCreated = std::function<void(const CreateCompanyOutcome&)>;
  explicit CreateCompanyPrompt(OnCreated onCreated, QWidget* parent = nullptr);
  // The controller used to create; the standard one when none is set.
  void setController(std::shared_ptr<CreateCompanyController> controller) { m_controller = std::move(controller); }
  // The page around it knows the user's company (its own read found one):
  // then there is nothing to create, whatever the list of spaces said.
  void setCompanyKnown(bool known);

private:
  void follow();
  QCoro::Task<> create();
  QCoro::Task<> fetchSpaces();

  OnCreated m_onCreated;
  std::shared_ptr<CreateCompanyController> m_controller;
  QWidget* m_panel = nullptr;
  bool m_companyKnown = false;
};
