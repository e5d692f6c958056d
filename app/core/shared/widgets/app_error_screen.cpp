#include "core/shared/widgets/app_error_screen.h"

#include "core/runtime/service_owner.h"
#include "core/theme/system_appearance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

AppErrorNavigation& AppErrorNavigation::global() { return AppRoot::current().value<struct GlobalTag, AppErrorNavigation>(); }

AppErrorScreen::AppErrorScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("app-error-screen"));
  // Independent of the app's theme and language: the platform's brightness,
  // laid out left to right.
  setLayoutDirection(Qt::LeftToRight);
  const bool dark = SystemAppearance::instance().brightness() == HalvixBrightness::dark;
  const QString background = dark ? QStringLiteral("#121212") : QStringLiteral("#FFFFFF");
  const QString foreground = dark ? QStringLiteral("#F2F2F2") : QStringLiteral("#1A1A1A");
  const QString muted = dark ? QStringLiteral("#B0B0B0") : QStringLiteral("#5A5A5A");
  setAutoFillBackground(true);
  setStyleSheet(QStringLiteral("#app-error-screen { background: %1; }").arg(background));

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }").arg(background));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  auto* page = new QWidget;
  auto* pageLayout = new QHBoxLayout(page);
  auto* content = new QWidget;
  content->setMaximumWidth(420);
  pageLayout->addStretch();
  pageLayout->addWidget(content);
  pageLayout->addStretch();
  scroll->setWidget(page);

  auto* column = new QVBoxLayout(content);
  column->setSpacing(16);
  column->addStretch();

  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("app-error-icon"));
  icon->setFixedSize(72, 72);
  icon->setAlignment(Qt::AlignCenter);
  icon->setTextFormat(Qt::PlainText);
  icon->setText(QStringLiteral("!"));
  icon->setStyleSheet(QStringLiteral("border-radius: 36px; background: rgba(22, 224, 200, 0.16); color: %1;"
                                     "font-size: 36px; font-weight: bold;")
                          .arg(QLatin1String(accentColor)));
  column->addWidget(icon, 0, Qt::AlignHCenter);

  auto* title = new QLabel(QStringLiteral("Something went wrong"));
  title->setObjectName(QStringLiteral("app-error-title"));
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 600;").arg(foreground));
  column->addWidget(title);

  auto* body = new QLabel(
      QStringLiteral("This screen hit a problem and could not be shown. You can go back and try again."));
  body->setObjectName(QStringLiteral("app-error-body"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignCenter);
  body->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(muted));
  column->addWidget(body);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  // Icons as for left to right, whatever the app's direction.
  QStyleOption ltr;
  ltr.initFrom(this);
  ltr.direction = Qt::LeftToRight;
  auto* home = new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon, &ltr, this), QStringLiteral("Home"));
  home->setObjectName(QStringLiteral("app-error-home"));
  home->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 8px 16px;"
                                     " color: %1; background: transparent; }")
                          .arg(QLatin1String(accentColor)));
  auto* back = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack, &ltr, this), QStringLiteral("Go back"));
  back->setObjectName(QStringLiteral("app-error-back"));
  back->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; padding: 8px 16px;"
                                     " color: #0A0A0A; background: %1; }")
                          .arg(QLatin1String(accentColor)));
  buttons->addWidget(home);
  buttons->addWidget(back);
  column->addLayout(buttons);
  column->addStretch();

  connect(home, &QPushButton::clicked, this, &AppErrorScreen::goHome);
  connect(back, &QPushButton::clicked, this, &AppErrorScreen::goBack);
}

void AppErrorScreen::goHome() {
  const auto nav = AppErrorNavigation::global();
  if (!nav.exists()) return;
  nav.resetToDashboard();
}

void AppErrorScreen::goBack() {
  const auto nav = AppErrorNavigation::global();
  if (!nav.exists()) return;
  if (nav.canPop && nav.pop && nav.canPop()) {
    nav.pop();
  } else {
    nav.resetToDashboard();
  }
}
