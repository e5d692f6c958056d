#pragma once

// The console's companies tab: search the tenants (companies, and personal
// accounts when asked), open one to read its summary, billing pairing,
// roster, roles and access-rule counts, change its configuration, and
// suspend or restore it.

#include <QPointer>
#include <QString>
#include <QWidget>

class HalvixPageState;
class HalvixSearchField;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SupportCompaniesController;
class SupportCompanyConfigCard;
class SupportConsoleGateway;
class SupportConsoleSession;
class SupportTenantListView;

class SupportCompaniesScreen : public QWidget {
  Q_OBJECT
public:
  explicit SupportCompaniesScreen(SupportConsoleSession* session, QWidget* parent = nullptr);
  // For tests and the bench: another gateway than the app's.
  SupportCompaniesScreen(SupportConsoleSession* session, const SupportConsoleGateway& gateway, QWidget* parent);

  SupportCompaniesController* controller() const { return m_controller; }
  SupportTenantListView* list() const { return m_list; }
  QScrollArea* listScroller() const { return m_listScroll; }
  // "list" or "detail"; the list side as "loading", "empty", "unread" or "tenants".
  QString shownView() const;
  QString shownListState() const;

private:
  // Texts made once, again in the language now chosen.
  void retranslate();
  void build();
  // The list's states, in the language now in effect.
  void makeListStates();
  void showNoTenants(bool read);
  void scheduleRebuild();
  void rebuild();
  void rebuildList();
  void rebuildDetail();

  QPointer<SupportConsoleSession> m_session;
  SupportCompaniesController* m_controller = nullptr;
  QStackedWidget* m_views = nullptr;
  // The list view.
  QScrollArea* m_listScroll = nullptr;
  QWidget* m_listPage = nullptr;
  QVBoxLayout* m_listHeader = nullptr;
  HalvixSearchField* m_search = nullptr;
  QPointer<QWidget> m_tierBanner;
  QPointer<QWidget> m_kinds;
  QPointer<QWidget> m_listFailure;
  QPointer<QWidget> m_counts;
  HalvixPageState* m_listBody = nullptr;
  // Which view of no companies shows: none were found, or none could be read.
  bool m_noneRead = true;
  bool m_noneMade = false;
  SupportTenantListView* m_list = nullptr;
  // The detail view, rebuilt on each change; the two cards with state are
  // kept while they stand for the same figures.
  QScrollArea* m_detailScroll = nullptr;
  QPointer<QWidget> m_detailContent;
  QPointer<SupportCompanyConfigCard> m_configCard;
  QString m_configKey;
  QPointer<QWidget> m_suspensionCard;
  QString m_suspensionKey;
  bool m_rebuildPending = false;
};
