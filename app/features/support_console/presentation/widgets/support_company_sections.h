#pragma once

// The company sections of the console: the company's AI agents, its
// connected systems and its phone lines. Each owns a controller of its own,
// reads once per company grant in force for its authority, clears what it
// read when that consent goes away, and rebuilds whenever the session or its
// controller changes. Only the lines section can end the company access.
// A long list builds only the cards near the visible part of the scroll area
// it sits in; the others wait as empty space of their height.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class SupportCompanyController;
class SupportConsoleSession;

class SupportCompanySection : public QWidget {
  Q_OBJECT
public:
  ~SupportCompanySection() override;
  SupportCompanyController* controller() const { return m_controller; }

protected:
  SupportCompanySection(SupportConsoleSession* session, QString authority, QWidget* parent);
  // Call at the end of the subclass's constructor: the first read and look.
  void start();

  virtual void load(const QString& grantId) = 0;
  // What follows the banner while the consent is in force.
  virtual void fillArea(QVBoxLayout* column) = 0;
  virtual std::function<void()> revokeAction() { return {}; }

  // Forgets the grant read last and reads again under the current one.
  void retry();
  std::optional<QString> selectedCompanyGrantId() const;
  SupportConsoleSession* session() const { return m_session; }
  void forgetLoadedGrant() { m_loadedGrantId.reset(); }

  // Builds a card of the section's list into `column`. `key` names the card
  // (its object name): one that was in sight when the section was last built
  // is built at once, any other waits as space of its last known height, or
  // `estimatedHeight`, until it comes near the visible part.
  using CardBuilder = std::function<QWidget*(QWidget* parent)>;
  void addCard(QVBoxLayout* column, const QString& key, int estimatedHeight, CardBuilder build);

  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void maybeLoad();
  void scheduleRebuild();
  void rebuild();
  // Notes the built cards' heights and which of them are in sight.
  void rememberCards();
  void realizeSoon();
  void realizeVisible();
  QScrollArea* scrollArea();

  QPointer<SupportConsoleSession> m_session;
  QString m_authority;
  SupportCompanyController* m_controller = nullptr;
  std::optional<QString> m_loadedGrantId;
  QVBoxLayout* m_column = nullptr;
  QPointer<QWidget> m_content;
  bool m_rebuildPending = false;

  struct LaterCard {
    QString key;
    CardBuilder build;
  };
  QHash<QSpacerItem*, LaterCard> m_later;
  QHash<QString, int> m_cardHeights;
  QSet<QString> m_inSight;
  QPointer<QScrollArea> m_watchedArea;
  bool m_realizeQueued = false;
};

// Under "read.restricted": the agents, and one agent's instructions on demand.
class SupportCompanyAgentsSection : public SupportCompanySection {
  Q_OBJECT
public:
  explicit SupportCompanyAgentsSection(SupportConsoleSession* session, QWidget* parent = nullptr);

protected:
  void load(const QString& grantId) override;
  void fillArea(QVBoxLayout* column) override;
};

// Under "connector.view": the connected systems, and one connector's tools on demand.
class SupportCompanyConnectorsSection : public SupportCompanySection {
  Q_OBJECT
public:
  explicit SupportCompanyConnectorsSection(SupportConsoleSession* session, QWidget* parent = nullptr);

protected:
  void load(const QString& grantId) override;
  void fillArea(QVBoxLayout* column) override;
};

// Under "telephony.view": the lines, and one line's published routing on demand.
class SupportCompanyLinesSection : public SupportCompanySection {
  Q_OBJECT
public:
  explicit SupportCompanyLinesSection(SupportConsoleSession* session, QWidget* parent = nullptr);

protected:
  void load(const QString& grantId) override;
  void fillArea(QVBoxLayout* column) override;
  std::function<void()> revokeAction() override;

private:
  // Ends the selected company access at once; a failure keeps everything and says why.
  void revoke();
};
