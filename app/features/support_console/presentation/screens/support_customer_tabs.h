#pragma once

// The console's customer tabs (phone lines and AI). Each shows the consent
// its reads rest on, with asking the customer, retry and ending the access;
// their bodies come with the tabs' own reads.

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;
class SupportConsoleSession;

class SupportCustomerTab : public QWidget {
  Q_OBJECT
public:
  // `capability` is what the tab reads ("account" or "ai"); `requestScope`
  // is what asking the customer asks for.
  SupportCustomerTab(SupportConsoleSession* session, QString heading, QString capability, QString requestScope,
                     QWidget* parent = nullptr);

private:
  void scheduleRebuild();
  void rebuild();
  void revoke(QString grantId);

  QPointer<SupportConsoleSession> m_session;
  QString m_capability;
  QString m_requestScope;
  QVBoxLayout* m_column = nullptr;
  QPointer<QWidget> m_banner;
  bool m_rebuildPending = false;
};

class SupportLinesScreen : public SupportCustomerTab {
  Q_OBJECT
public:
  explicit SupportLinesScreen(SupportConsoleSession* session, QWidget* parent = nullptr);
};

class SupportAiScreen : public SupportCustomerTab {
  Q_OBJECT
public:
  explicit SupportAiScreen(SupportConsoleSession* session, QWidget* parent = nullptr);
};
