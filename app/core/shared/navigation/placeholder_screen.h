#pragma once

// The page of a screen whose subsystem has not been built yet: it names its
// route and screen so that navigation can be followed and tested.

#include <QVariant>
#include <QWidget>

class HalvixAppBar;
class HalvixIconButton;
class QLabel;

class PlaceholderScreen final : public QWidget {
public:
  PlaceholderScreen(const QString& screen, const QString& route, const QVariant& input = {}, QWidget* parent = nullptr);

  QString screenName() const { return m_screen; }
  QString routeName() const { return m_route; }
  // What the screen was built with (a tab, a currency, a token …), if anything.
  QVariant input() const { return m_input; }

  // As a page of its own (not a tab's body): an app bar whose back arrow,
  // like Escape, leaves the page.
  void addAppBar();
  HalvixAppBar* appBar() const { return m_bar; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void restyle();
  // Pops this page, or goes home when nothing lies under it.
  void goBack();

  QString m_screen;
  QString m_route;
  QVariant m_input;
  QLabel* m_title = nullptr;
  QLabel* m_detail = nullptr;
  HalvixAppBar* m_bar = nullptr;
  HalvixIconButton* m_back = nullptr;
};
