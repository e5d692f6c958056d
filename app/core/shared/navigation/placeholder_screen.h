#pragma once

// The page of a screen that is not in this version yet: "Coming soon" under
// the section's title, in the user's language, with a way back. Screens that
// are built and will be opened from the missing one are listed on it, so
// nothing built waits for its opener: features add those rows with
// addEntry() as they register their routes.

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class AppLocalizations;
class HalvixAppBar;
class HalvixIconButton;
class QVBoxLayout;

// A row of a coming-soon page that opens a screen which exists already.
struct ComingSoonEntry {
  QString key;  // the row's object name: "coming-soon-entry:" + key
  QString icon;  // a navigation glyph
  std::function<QString(const AppLocalizations&)> title;
  std::function<QString(const AppLocalizations&)> subtitle;  // may be empty
  std::function<void(QWidget* from)> open;

  // A row that pushes a named route.
  static ComingSoonEntry route(QString key, QString icon, std::function<QString(const AppLocalizations&)> title,
                               QString route, QVariant arguments = QVariant());
};

class PlaceholderScreen final : public QWidget {
public:
  PlaceholderScreen(const QString& screen, const QString& route, const QVariant& input = {}, QWidget* parent = nullptr);

  QString screenName() const { return m_screen; }
  QString routeName() const { return m_route; }
  // What the screen was built with (a tab, a currency, a token …), if anything.
  QVariant input() const { return m_input; }
  // The section's title in the current language; empty when the route has none.
  QString sectionTitle() const;

  // As a page of its own (not a tab's body): an app bar whose back arrow,
  // like Escape, leaves the page.
  void addAppBar();
  HalvixAppBar* appBar() const { return m_bar; }

  // The title of a screen that pages push by its name (not by a route), so
  // its coming-soon page names it rather than the page it was opened from.
  using Title = std::function<QString(const AppLocalizations&)>;
  static void setScreenTitle(const QString& screen, Title title);

  // Rows for the page of `holderRoute` (each later one below the earlier).
  static void addEntry(const QString& holderRoute, ComingSoonEntry entry);
  static QList<ComingSoonEntry> entriesFor(const QString& holderRoute);

  // How a signed-in page is framed: the dashboard installs its frame (app
  // bar, drawer, bottom bar) here. A page it does not frame, or any page
  // while none is installed, gets a bare app bar with a back arrow.
  using Frame = std::function<QWidget*(PlaceholderScreen* page)>;
  static void setFrame(Frame frame);
  // The page as it is pushed for `route`.
  static QWidget* page(const QString& screen, const QString& route, const QVariant& input);

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void rebuild();
  // Pops this page, or goes home when nothing lies under it.
  void goBack();

  QString m_screen;
  QString m_route;
  QVariant m_input;
  QVBoxLayout* m_column = nullptr;
  QPointer<QWidget> m_body;
  HalvixAppBar* m_bar = nullptr;
  HalvixIconButton* m_back = nullptr;
};
