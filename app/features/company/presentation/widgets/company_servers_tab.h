#pragma once

// The company page's servers tab: the fleet's figures, one card per
// dedicated server with its state, and for an owner or admin a drop-down
// that moves a server on and a sheet that registers a new one.

#include "features/company/domain/company_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppLocalizations;
class CompanyController;
class HalvixButton;
class QScrollArea;

class CompanyServersTab : public QWidget {
  Q_OBJECT
public:
  explicit CompanyServersTab(CompanyController* controller, QWidget* parent = nullptr);

  // Makes this the company page's servers tab.
  static void registerTab();

  // The states a server in `state` may be moved to, in the order offered.
  static QList<ServerState> nextStates(ServerState state);
  static QString stateLabel(ServerState state, const AppLocalizations& t);
  // The registration form; `close` gets true once a server was registered.
  static QWidget* buildAddServerSheet(CompanyController* controller, std::function<void(bool)> close);

  bool canManage() const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void rebuild();
  void placeAddButton();
  QCoro::Task<> openAddServer();
  QCoro::Task<> changeState(QString serverId, ServerState state);

  QPointer<CompanyController> m_controller;
  QScrollArea* m_scroll;
  HalvixButton* m_add = nullptr;
};
