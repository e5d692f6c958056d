// The fairer yardstick for the start-up figures: a Qt 6 Widgets window of the
// program's size that shows what its sign-in screen shows (a title, two line
// edits and a button) in the program's own font families, found through the
// same font check the program's theme makes. With HALVIX_EXIT_AFTER_FIRST_FRAME
// set it leaves after its first paint, as the program does; without it it
// stays open for the idle figures.

#include "core/runtime/exit_after_first_paint.h"

#include "core/design_system/halvix_fonts.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {
QFont designFont(const QString& family, int weight, int pixelSize) {
  // The theme's check: the system's copy of a family when it has one, else
  // the bundled files registered from the resources.
  HalvixFonts::ensureFamily(family);
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Weight(weight));
  return font;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The default design's families: Inter for the text and the headings.
  QApplication::setFont(designFont(HalvixFonts::inter(), 400, 14));

  QWidget window;
  window.resize(1280, 720);
  window.move(10, 10);
  window.setWindowTitle(QStringLiteral("text floor"));
  auto* layout = new QVBoxLayout(&window);
  layout->setAlignment(Qt::AlignCenter);
  auto* title = new QLabel(QStringLiteral("Sign in"));
  title->setFont(designFont(HalvixFonts::inter(), 700, 28));
  auto* email = new QLineEdit;
  email->setPlaceholderText(QStringLiteral("Email"));
  auto* password = new QLineEdit;
  password->setPlaceholderText(QStringLiteral("Password"));
  password->setEchoMode(QLineEdit::Password);
  auto* signIn = new QPushButton(QStringLiteral("Sign in"));
  for (QWidget* w : {static_cast<QWidget*>(email), static_cast<QWidget*>(password), static_cast<QWidget*>(signIn)})
    w->setFixedWidth(360);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  layout->addWidget(email);
  layout->addWidget(password);
  layout->addWidget(signIn);

  window.winId();  // creates the QWindow, as the program's window does before showing
  if (qEnvironmentVariableIsSet("HALVIX_EXIT_AFTER_FIRST_FRAME")) window.installEventFilter(new ExitAfterFirstPaint(&app));
  window.show();
  return app.exec();
}
