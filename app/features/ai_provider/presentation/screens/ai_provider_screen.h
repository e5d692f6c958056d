#pragma once

// The user's "AI Settings" page: which AI answers the chats (the managed
// AI, an own-key cloud provider, an endpoint of the user's choice or an
// engine on one of the user's computers), its test and save, and the
// engines and models of those computers set up from here. The page renders
// AiProviderScreenState and rebuilds its body when the state changes.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AiProviderScreenState;
class AppLocalizations;
class ProviderHealthView;
class QScrollArea;
class QVBoxLayout;
struct AiHost;
struct AiHostBackend;
struct AiProviderInfo;
struct SharedProvider;

class AiProviderScreen : public QWidget {
public:
  static constexpr const char* routeName = "AiProviderScreen";
  // `start` false leaves the state unstarted (benchmarks and tests drive it).
  explicit AiProviderScreen(QWidget* parent = nullptr, bool start = true);
  ~AiProviderScreen() override;
  // The route table builds this page for its name (the dashboard's AI card opens it so).
  static void registerRoute();
  // Pushes the page above `from` and completes when it closes.
  static QCoro::Task<> open(QWidget* from);
  ProviderHealthView* healthView() const;

  AiProviderScreenState& state() { return *m_state; }
  // Builds the body from the state now (normally queued after a change).
  void rebuildNow();

private:
  void scheduleRebuild();
  QWidget* buildBody();
  QWidget* explainerCard(const AppLocalizations& t);
  QWidget* roleHeader(const AppLocalizations& t);
  QWidget* providerTile(const AiProviderInfo& info, const AppLocalizations& t);
  QWidget* fallbackCard(const AppLocalizations& t);
  QWidget* settingsSection(const AppLocalizations& t);
  QWidget* modelPicker(const AiProviderInfo& info, const AppLocalizations& t);
  QWidget* computersBlock(const AppLocalizations& t);
  QWidget* hostTile(const AiHost& host, const AppLocalizations& t);
  QWidget* engineSetupCard(const AppLocalizations& t);
  QWidget* jobCard(const QString& engine, const AppLocalizations& t);
  QWidget* modelManager(const AiHostBackend& engine, const AppLocalizations& t);
  QWidget* downloadList(const AiHostBackend& engine, const AppLocalizations& t);
  QWidget* moreSection(const AppLocalizations& t);
  QWidget* creditsCard(const AppLocalizations& t);
  QWidget* buyCreditsCard(const AppLocalizations& t);
  QWidget* customAmountCard(const AppLocalizations& t);
  QWidget* byoUsageCard(const AiProviderInfo& info, const AppLocalizations& t);
  QWidget* voiceSection(const AppLocalizations& t);
  QWidget* hostDropdown(const QList<AiHost>& hosts, const std::optional<QString>& selectedId,
                        std::function<void(const QString&)> onChanged, const QString& noHost, const char* name,
                        const AppLocalizations& t);
  QWidget* dropdown(const QString& hint, const QStringList& values, std::function<void(const QString&)> onChanged,
                    const std::optional<QString>& value, std::function<QString(const QString&)> labelFor,
                    const char* name);
  QWidget* sharedWithMeSection(const AppLocalizations& t);
  QWidget* sharedRow(const SharedProvider& shared, const AppLocalizations& t);
  QWidget* hfSection(const AppLocalizations& t);
  QWidget* disclosureCard(const char* name, const char* icon, const QString& title, QWidget* section, bool open,
                          std::function<void(bool)> onToggle);

  std::unique_ptr<AiProviderScreenState> m_state;
  QScrollArea* m_scroll = nullptr;
  // One health view for the page's life: its 30 s reads outlast rebuilds.
  QPointer<QWidget> m_health;
  // Holds the health view, out of sight, while the page shows no body.
  QWidget* m_healthParking = nullptr;
  bool m_rebuildQueued = false;
};
