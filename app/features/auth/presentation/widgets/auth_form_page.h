#pragma once

// The frame of the sign-up, verification and password screens: an app bar
// with the screen's title over a scrolling, centred column. Subclasses fill
// the column in build(), which runs again whole on a language change; their
// values live in the controllers.

#include "features/auth/presentation/controller/auth_screen_ports.h"

#include <QString>
#include <QWidget>

class HalvixTextField;
class QToolButton;
class QVBoxLayout;

class AuthFormPage : public QWidget {
  Q_OBJECT
public:
  explicit AuthFormPage(const QString& objectName, QWidget* parent = nullptr);

protected:
  virtual void build() = 0;
  // Clears the column and sets the app bar's title; returns the empty column.
  QVBoxLayout* resetColumn(const QString& title, const QString& barName);
  QWidget* content() const { return m_content; }
  // The screen's ways to the navigator.
  AuthScreenPorts ports();
  // A password field whose eye toggles its text (`eye` may be null: no toggle).
  static QToolButton* addEye(HalvixTextField* field, const QString& objectName);
  static void showText(HalvixTextField* field, bool shown);

  void paintEvent(QPaintEvent* event) override;

private:
  QVBoxLayout* m_outer = nullptr;
  QWidget* m_bar = nullptr;
  QWidget* m_content = nullptr;
};
