#pragma once

// The home screen: the spinner page while nothing is known, then the page
// with the connectivity banner, greeting, stat cards, AI box, device groups,
// and the charts with the device tiles (or the empty text, or the error
// view). It renders its state object and forwards input to it.

#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

enum class ConnMode;
class DashboardScreenState;
class DashboardTileGrid;
class HalvixAvatar;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

class DashboardScreen : public QWidget {
  Q_OBJECT
public:
  // Builders of the per-user cards (AI box, charts) in place of the real ones
  // (tests, benchmarks); each is made anew for a new user.
  using UserCardBuilder = std::function<QWidget*(const QString& userId, QWidget* parent)>;
  static void setAiBoxBuilder(UserCardBuilder builder);
  static void setChartsBuilder(UserCardBuilder builder);

  // Takes a state that is already set up (tests), or makes and starts its own.
  explicit DashboardScreen(DashboardScreenState* state = nullptr, QWidget* parent = nullptr);
  ~DashboardScreen() override;

  DashboardScreenState& state() const { return *m_state; }
  DashboardTileGrid* grid() const { return m_grid; }
  QWidget* aiBox() const { return m_aiBox; }
  QWidget* charts() const { return m_charts; }
  bool showsSpinnerPage() const;

  // Registers the screen as the shell's first tab.
  static void registerAsHomeTab();

private:
  // What the greeting shows.
  struct GreetingTexts {
    enum class Pill { none, connecting, live };
    QString hello, name, initials, summary;
    QString pictureUrl;  // the avatar's picture, none when empty
    Pill pill = Pill::none;
    bool sameButSummary(const GreetingTexts& o) const {
      return hello == o.hello && name == o.name && initials == o.initials && pictureUrl == o.pictureUrl &&
             pill == o.pill;
    }
  };
  enum class TopRefresh { remake, texts };

  void rebuild();
  void refreshTop(TopRefresh how);
  GreetingTexts greetingTexts() const;
  void onDeviceChanged(const QString& deviceId);
  void flushDeviceChanges();
  void relayout();
  void recreateUserCards(const QString& userId);
  void buildPage();
  QWidget* buildGreeting(const GreetingTexts& texts);
  QWidget* buildBanner();
  QWidget* buildGroupsRow();
  void restyle();
  void retranslate();

  DashboardScreenState* m_state = nullptr;
  bool m_ownsState = false;
  QStackedLayout* m_stack = nullptr;
  QWidget* m_spinnerPage = nullptr;
  QWidget* m_page = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_content = nullptr;
  QWidget* m_bannerHost = nullptr;
  QWidget* m_greetingHost = nullptr;
  QWidget* m_statsHost = nullptr;
  QWidget* m_aiHost = nullptr;
  QWidget* m_chartsHost = nullptr;
  QPointer<QWidget> m_aiBox;
  QPointer<QWidget> m_charts;
  QString m_cardsUser;
  DashboardTileGrid* m_grid = nullptr;
  QLabel* m_empty = nullptr;
  QWidget* m_errorView = nullptr;
  QLabel* m_errorText = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_groupsTitle = nullptr;
  QLabel* m_groupsManage = nullptr;
  class HalvixButton* m_retry = nullptr;
  bool m_topShown = false;
  std::optional<ConnMode> m_bannerMode;
  GreetingTexts m_greeting;
  QPointer<QLabel> m_summary;
  // The profile picture: loaded once per address (also when it failed) and
  // put on each avatar the greeting is remade with.
  QPointer<HalvixAvatar> m_avatar;
  QString m_pictureUrl;
  QImage m_picture;
  void showPicture(const QString& url);
  static QCoro::Task<> loadPicture(QPointer<DashboardScreen> self, QString url);
  QSet<QString> m_changedDevices;
  bool m_flushQueued = false;
};
