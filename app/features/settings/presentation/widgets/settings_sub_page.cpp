/*
 * Builds the shell the settings pages share: a dashboard scaffold with a back button is laid edge
 * to edge into the owner, and the scrolling variant wraps a padded column in a scroll area and
 * sends it through the same frame. Callers add their own widgets to the column they get back.
 */
#include "features/settings/presentation/widgets/settings_sub_page.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

DashboardScaffold* settings_sub_page::frame(QWidget* owner, const QString& title, QWidget* body) {
  DashboardScaffoldOptions options;
  options.title = title;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = body;
  options.showBack = true;
  auto* framed = new DashboardScaffold(std::move(options));
  // The layout installs itself on the owner, which must not have one yet.
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(framed);
  return framed;
}

settings_sub_page::Scrolling settings_sub_page::scrolling(QWidget* owner, const QString& title, int spacing) {
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(spacing);
  auto* scroll = new QScrollArea;
  // Lets the content follow the viewport's width, so wrapped labels reflow instead of forcing a
  // sideways scroll.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  return {frame(owner, title, scroll), column};
}

QLabel* settings_sub_page::label(const QString& text, qreal px, int weight, const QColor& color, const QString& name,
                                 bool wrap) {
  auto* made = new HalvixTextLabel;
  made->setTextFormat(Qt::PlainText);
  made->setWordWrap(wrap);
  made->setText(text);
  made->setObjectName(name);
  HalvixPaint::styleLabel(made, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  return made;
}
