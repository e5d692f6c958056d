/*
 * Fills the widget with a centred splash label and then announces that the first content is ready.
 */
#include "core/shared/navigation/my_app.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
  setObjectName("my-app");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_splash = new QLabel(this);
  m_splash->setObjectName("splash");
  m_splash->setTextFormat(Qt::PlainText);
  m_splash->setAlignment(Qt::AlignCenter);
  m_splash->setText(QStringLiteral("Halvix"));
  layout->addWidget(m_splash);
  // The zero delay lets the constructor return first, so whoever made the widget can still connect
  // to the signal.
  QTimer::singleShot(0, this, [this] { Q_EMIT firstFrameReady(); });
}
