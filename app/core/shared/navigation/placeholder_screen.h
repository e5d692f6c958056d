#pragma once

// The page of a screen whose subsystem has not been built yet: it names its
// route and screen so that navigation can be followed and tested.

#include <QVariant>
#include <QWidget>

class QLabel;

class PlaceholderScreen final : public QWidget {
public:
  PlaceholderScreen(const QString& screen, const QString& route, const QVariant& input = {}, QWidget* parent = nullptr);

  QString screenName() const { return m_screen; }
  QString routeName() const { return m_route; }
  // What the screen was built with (a tab, a currency, a token …), if anything.
  QVariant input() const { return m_input; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();

  QString m_screen;
  QString m_route;
  QVariant m_input;
  QLabel* m_title = nullptr;
  QLabel* m_detail = nullptr;
};
