/*
 * Shows a centred column of icon, title and message, followed by a detail line, action widgets and
 * a retry button where the options supply them. The constructor fixes the texts and the structure
 * once, while restyle() sets the icon, fonts and colours from the theme and runs again when it
 * changes. m_detail is set only when there is detail text, so code that uses it has to check for
 * null.
 */
#include "core/widgets/company/space_message_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/dashboard.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel* spaceMessageLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text keeps Qt from reading markup in the given text: "<b>" appears as typed.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}
}  // namespace

// The icon name is kept because restyle() draws the icon anew for each theme; the other options
// are used up here.
SpaceMessageView::SpaceMessageView(SpaceMessageViewOptions options, QWidget* parent)
    : QWidget(parent), m_iconName(options.icon) {
  setObjectName(QStringLiteral("space-message"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 28, 24, 28);
  // With no automatic spacing, each gap is added by hand next to the part it belongs to, so an
  // absent part leaves no empty space.
  column->setSpacing(0);
  column->setAlignment(Qt::AlignCenter);
  m_icon = new QLabel(this);
  m_icon->setObjectName(QStringLiteral("space-message-icon"));
  m_icon->setFixedSize(56, 56);
  m_icon->setAlignment(Qt::AlignCenter);
  column->addWidget(m_icon, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  m_title = spaceMessageLabel(options.title, this);
  m_title->setObjectName(QStringLiteral("space-message-title"));
  column->addWidget(m_title);
  column->addSpacing(6);
  m_message = spaceMessageLabel(options.message, this);
  m_message->setObjectName(QStringLiteral("space-message-text"));
  column->addWidget(m_message);
  // Detail made only of spaces counts as none and creates no label.
  if (!options.detail.trimmed().isEmpty()) {
    column->addSpacing(8);
    m_detail = spaceMessageLabel(options.detail.trimmed(), this);
    m_detail->setObjectName(QStringLiteral("space-message-detail"));
    column->addWidget(m_detail);
  }
  // Under the message, each only when given: the actions, centred and
  // wrapped 10 apart, then "Try again".
  if (!options.actions.isEmpty()) {
    column->addSpacing(16);
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("space-message-actions"));
    auto* flow = new HalvixFlowLayout(10, 10, row);
    for (QWidget* action : options.actions) flow->addWidget(action);
    column->addWidget(row, 0, Qt::AlignHCenter);
  }
  if (options.onRetry) {
    // The gap depends on what stands above: 16 below the message or detail, 10 below the actions,
    // the same as between the actions themselves.
    column->addSpacing(options.actions.isEmpty() ? 16 : 10);
    auto* retry = new HalvixButton(AppLocalizations::of(this).text(tx::dashboardTryAgain), options.onRetry,
                                   HalvixButtonVariant::secondary, HalvixButtonSize::sm, this);
    retry->setObjectName(QStringLiteral("space-message-retry"));
    retry->setIcon(NavGlyphs::icon(QStringLiteral("refresh"), 16, hv(this).text));
    column->addWidget(retry, 0, Qt::AlignHCenter);
  }
  // Connected after the labels are built, since restyle() uses the icon, title and message labels
  // without checking them.
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

QString SpaceMessageView::titleText() const { return m_title->text(); }
QString SpaceMessageView::messageText() const { return m_message->text(); }
// Gives an empty string when no detail label was made.
QString SpaceMessageView::detailText() const { return m_detail ? m_detail->text() : QString(); }

void SpaceMessageView::restyle() {
  const HalvixColors c = hv(this);
  // The theme colour is drawn into the pixmap, so a new theme needs a new one. An empty name falls
  // back to the bell. The glyph is 40 wide in a 56 box, and the pixel ratio is passed along for
  // dense screens.
  m_icon->setPixmap(NavGlyphs::pixmap(m_iconName.isEmpty() ? QStringLiteral("bell") : m_iconName, 40, c.textMuted,
                                      devicePixelRatioF()));
  HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 700, 17), c.text);
  HalvixPaint::styleLabel(m_message, HalvixPaint::font(QStringLiteral("Inter"), 400, 13.5), c.textMuted);
  if (m_detail) HalvixPaint::styleLabel(m_detail, HalvixPaint::font(QStringLiteral("Inter"), 400, 11.5), c.textMuted);
}
