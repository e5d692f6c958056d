/*
 * Builds a self-contained error page with a Home and a Go back button. All widgets are made once
 * in the constructor, with colours picked from the platform's brightness at that moment. The
 * buttons act through the process-wide `AppErrorNavigation`, looked up at each click, so a
 * navigator registered after the page was built is still found.
 */
#include "core/shared/widgets/app_error_screen.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/shared/widgets/shared_widgets_process_state.h"
#include "core/theme/system_appearance.h"

#include <QColor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSize>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

// A push button that lays its icon and label out in its own direction. The
// style aligns the label with the painter's direction, which is the app's:
// in a right-to-left app the label of this left-to-right screen would be
// pushed to the far edge, away from its icon.
class ErrorScreenButton final : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    painter.setLayoutDirection(layoutDirection());
    QStyleOptionButton option;
    // Fills in the widget's own direction, which decides the icon's side; the painter's direction,
    // set above, decides the label's alignment.
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButton, option);
  }
};

}  // namespace

// A reference to the shared entry, so what the navigator assigns through it is what later clicks
// read.
AppErrorNavigation& AppErrorNavigation::global() { return SharedWidgetsProcessState::instance().errorNavigation.get(); }

AppErrorScreen::AppErrorScreen(QWidget* parent) : QWidget(parent) {
  // The style sheet below selects the page by this name; renaming one without the other loses the
  // background.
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
  // The second selector reaches through the viewport to the page widget, which would otherwise
  // paint its own background over the chosen one.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }").arg(background));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  // Made without a parent: `setWidget` below hands it to the scroll area, which then owns it.
  auto* page = new QWidget;
  auto* pageLayout = new QHBoxLayout(page);
  auto* content = new QWidget;
  content->setMaximumWidth(420);
  // The stretches on both sides take the room beyond the column's 420 pixels and keep it centred;
  // those in `column` do the same vertically.
  pageLayout->addStretch();
  pageLayout->addWidget(content);
  pageLayout->addStretch();
  scroll->setWidget(page);

  auto* column = new QVBoxLayout(content);
  column->setSpacing(16);
  column->addStretch();

  const QColor accent = QColor::fromString(QLatin1String(accentColor));
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("app-error-icon"));
  icon->setFixedSize(72, 72);
  icon->setAlignment(Qt::AlignCenter);
  // A 40-pixel glyph inside a 72-pixel label, drawn at the screen's pixel ratio so that it stays
  // sharp.
  icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::error, 40, accent, devicePixelRatioF()));
  // A radius of 36 is half the label's side and makes it a circle. 22, 224, 200 is `accentColor`
  // (#16E0C8) in decimal, so the two must change together.
  icon->setStyleSheet(QStringLiteral("border-radius: 36px; background: rgba(22, 224, 200, 0.16);"));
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
  // The design's glyphs in each button's text colour, drawn for left to
  // right whatever the app's direction.
  const auto glyph = [](HalvixGlyph g, const QColor& color) {
    QIcon icon;
    // One picture for ordinary and one for double-density screens; `QIcon` picks the fitting one
    // when painting.
    for (const qreal dpr : {1.0, 2.0}) icon.addPixmap(HalvixGlyphs::pixmap(g, 18, color, dpr, Qt::LeftToRight));
    return icon;
  };
  auto* home = new ErrorScreenButton(glyph(HalvixGlyph::home, accent), QStringLiteral("Home"));
  home->setIconSize(QSize(18, 18));
  home->setObjectName(QStringLiteral("app-error-home"));
  home->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 8px 16px;"
                                     " color: %1; background: transparent; }")
                          .arg(QLatin1String(accentColor)));
  // The glyph repeats the text colour of this button's style sheet, since a style sheet does not
  // recolour a pixmap.
  auto* back = new ErrorScreenButton(glyph(HalvixGlyph::arrowBack, QColor(QStringLiteral("#0A0A0A"))), QStringLiteral("Go back"));
  back->setIconSize(QSize(18, 18));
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
  // A copy, not a reference: the function being run stays alive even if the global entry is
  // replaced while it navigates.
  const auto nav = AppErrorNavigation::global();
  if (!nav.exists()) return;
  nav.resetToDashboard();
}

void AppErrorScreen::goBack() {
  const auto nav = AppErrorNavigation::global();
  if (!nav.exists()) return;
  // `exists` vouches for `resetToDashboard` alone, so the other two are tested before use; calling
  // an empty `std::function` throws. With nothing to go back to, the dashboard opens instead.
  if (nav.canPop && nav.pop && nav.canPop()) {
    nav.pop();
  } else {
    nav.resetToDashboard();
  }
}
