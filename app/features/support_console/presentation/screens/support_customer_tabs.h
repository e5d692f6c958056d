#pragma once

// The console's customer tabs. Each shows the company sections that belong
// to it, then the customer's own data under the customer's consent: the AI
// tab the customer's AI set-up, the phone lines tab their calls with a
// listen-only seat on a live one. Each tab owns its customer controller and
// reads once per grant in force.

#include "features/support_console/data/support_customer_models.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class SupportConsoleSession;
class SupportCustomerController;

class SupportCustomerTab : public QWidget {
  Q_OBJECT
public:
  ~SupportCustomerTab() override;
  SupportCustomerController* controller() const { return m_controller; }

protected:
  // `capability` is what the customer part reads ("account" or "ai");
  // `requestScope` is what asking the customer asks for.
  SupportCustomerTab(SupportConsoleSession* session, QString capability, QString requestScope, QWidget* parent);
  // Adds a heading and what follows it to the tab's column.
  void addHeading(const QString& heading);
  void addSection(QWidget* section);
  // Call once the column holds everything above the customer part.
  void start();

  virtual void maybeLoad() = 0;
  virtual void fillBody(QVBoxLayout* column) = 0;

  SupportConsoleSession* session() const { return m_session; }
  bool consentInForce() const;
  std::optional<QString> m_loadedGrantId;
  void requestAccess();
  void retry();

private:
  void scheduleRebuild();
  void rebuild();
  void revokeAccess();

  QPointer<SupportConsoleSession> m_session;
  QString m_capability;
  QString m_requestScope;
  SupportCustomerController* m_controller = nullptr;
  QVBoxLayout* m_column = nullptr;
  QPointer<QWidget> m_customer;
  bool m_rebuildPending = false;
};

class SupportLinesScreen : public SupportCustomerTab {
  Q_OBJECT
public:
  explicit SupportLinesScreen(SupportConsoleSession* session, QWidget* parent = nullptr);

  // Asks for a listen-only seat on `call`; an inbound call asks first, since
  // joining discloses the caller's number.
  void supervise(const support_console::SupportCall& call);

protected:
  void maybeLoad() override;
  void fillBody(QVBoxLayout* column) override;

private:
  void stepUp();

  std::optional<support_console::SupportCall> m_lastChosen;
  bool m_asking = false;
};

class SupportAiScreen : public SupportCustomerTab {
  Q_OBJECT
public:
  explicit SupportAiScreen(SupportConsoleSession* session, QWidget* parent = nullptr);

protected:
  void maybeLoad() override;
  void fillBody(QVBoxLayout* column) override;
};
