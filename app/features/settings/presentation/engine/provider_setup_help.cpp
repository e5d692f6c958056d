/*
 * Builds the whole help once in the constructor: an optional note, a head and a body for each
 * step, and a download button when the engine has an address. After that only the folding changes.
 * Activating a head goes through setStepExpanded(), the same path outside callers use, which keeps
 * the stored flag, the head, the chevron and the body in agreement.
 */
#include "features/settings/presentation/engine/provider_setup_help.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/settings/presentation/engine/ai_host_text.h"
#include "l10n/keys/ai.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A rounded box tinted and edged in one colour.
class SetupHelpNote final : public QWidget {
public:
  explicit SetupHelpNote(const QColor& tint) : m_tint(tint) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_tint;
    fill.setAlphaF(0.12);
    QColor edge = m_tint;
    edge.setAlphaF(0.45);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

private:
  QColor m_tint;
};

// The fold mark of a tile: along the reading direction while folded, down
// while open.
class SetupHelpChevron final : public QWidget {
public:
  explicit SetupHelpChevron(const QColor& colour) : m_colour(colour) { setFixedSize(18, 18); }
  void setOpen(bool open) {
    m_open = open;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap mark = HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/chevron-right.svg"), 18, m_colour,
                                                 devicePixelRatioF());
    // The origin moves to the centre so that turning and mirroring pivot there, and a mark drawn
    // from -9 to 9 stays within the 18-pixel box.
    p.translate(width() / 2.0, height() / 2.0);
    // A quarter turn makes the right-pointing mark point down in both reading directions, so only
    // the folded mark needs mirroring.
    if (m_open) p.rotate(90);
    else if (isRightToLeft()) p.scale(-1, 1);
    // The source rectangle is in the pixmap's own pixels, so a mark rendered larger for a dense
    // screen still lands on 18 by 18.
    p.drawPixmap(QRectF(-9, -9, 18, 18), mark, QRectF(mark.rect()));
  }

private:
  QColor m_colour;
  bool m_open = false;
};

// Plain text with the body's line height; the command's two blanks on each
// side are kept.
QString setupHelpBodyHtml(const QString& body) {
  // The body is escaped because the label reads its text as HTML: a "<name>" inside a command
  // would otherwise be taken for a tag and vanish.
  return QStringLiteral("<div style=\"line-height:135%; white-space:pre-wrap\">") + body.toHtmlEscaped() +
         QStringLiteral("</div>");
}

}  // namespace

ProviderSetupHelp::ProviderSetupHelp(ProviderSetupHelpOptions options, QWidget* parent)
    : QWidget(parent), m_o(std::move(options)) {
  setObjectName(QStringLiteral("setup-help"));
  const AppLocalizations& t = AppLocalizations::of(parent);
  const HalvixColors c = hv(parent);
  m_steps = providerSetupSteps(m_o.providerId, t);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  if (m_o.detected) {
    auto* note = new SetupHelpNote(c.success);
    note->setObjectName(QStringLiteral("setup-help-detected"));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(10, 8, 10, 8);
    auto* check = new QLabel;
    check->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/check.svg"), 18, c.success));
    row->addWidget(check, 0, Qt::AlignTop);
    QLabel* text = aiHostText(t.text(tx::aiHostSetupDetected), c.text);
    text->setObjectName(QStringLiteral("setup-help-detected-text"));
    row->addWidget(text, 1);
    column->addWidget(note);
  }

  for (int i = 0; i < m_steps.size(); ++i) {
    // Object names count from 1 while tiles and steps are indexed from 0, so the first step is
    // "setup-help-step-1".
    const QString name = QStringLiteral("setup-help-step-") + QString::number(i + 1);
    Tile tile;
    tile.head = new HalvixPressable;
    tile.head->setObjectName(name + QStringLiteral("-head"));
    tile.head->setName(m_steps.at(i).title);
    tile.head->setExpandable(true, false);
    tile.head->setCursor(Qt::PointingHandCursor);
    auto* headRow = new QHBoxLayout(tile.head);
    headRow->setContentsMargins(2, 6, 2, 6);
    headRow->setSpacing(6);
    auto* chevron = new SetupHelpChevron(c.textMuted);
    tile.chevron = chevron;
    headRow->addWidget(chevron, 0, Qt::AlignTop);
    QLabel* title = aiHostText(m_steps.at(i).title, c.text, true);
    title->setObjectName(name + QStringLiteral("-title"));
    headRow->addWidget(title, 1);
    column->addWidget(tile.head);

    tile.body = new QLabel(setupHelpBodyHtml(m_steps.at(i).body));
    tile.body->setObjectName(name + QStringLiteral("-body"));
    tile.body->setTextFormat(Qt::RichText);
    tile.body->setWordWrap(true);
    tile.body->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    tile.body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Names the label by the plain body, so that assistive tools are not handed the markup.
    tile.body->setAccessibleName(m_steps.at(i).body);
    // 26 lines the body up with the title above: the head's margin of 2, the chevron's 18 and the
    // spacing of 6.
    tile.body->setContentsMargins(26, 0, 2, 6);
    QPalette muted = tile.body->palette();
    muted.setColor(QPalette::WindowText, c.textMuted);
    tile.body->setPalette(muted);
    // Matches the folded state given to the head above and the default of Tile::expanded.
    tile.body->setVisible(false);
    column->addWidget(tile.body);

    m_tiles << tile;
    // Captures the index and not the tile, because m_tiles may move its elements as it grows. The
    // state is read at activation, so each one flips what is current.
    tile.head->setOnActivate([this, i] { setStepExpanded(i, !isStepExpanded(i)); });
  }

  // An id without a download address gets no button.
  const QString address = AiHostService::engineDownloadUrl(m_o.providerId);
  if (!address.isEmpty()) {
    auto* open = new HalvixButton(t.text(tx::aiHostSetupOpenDownload, address), m_o.onOpenDownload, HalvixButtonVariant::ghost,
                                  HalvixButtonSize::sm);
    open->setObjectName(QStringLiteral("setup-help-download"));
    // The label holds the whole address, which can be wider than a narrow
    // window: the button gives way down to its smallest and elides the
    // label, which its tooltip then holds whole.
    open->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    open->setToolTip(t.text(tx::aiHostSetupOpenDownload, address));
    open->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/open-in-new.svg"), 18, c.primary, 2.0)));
    column->addWidget(open, 0, Qt::AlignLeading);
  }
}

// An index out of range reads as folded, so callers need no check of their own.
bool ProviderSetupHelp::isStepExpanded(int index) const {
  return index >= 0 && index < m_tiles.size() && m_tiles.at(index).expanded;
}

// Changes one step and leaves the others as they are, so several can be open together. An index
// out of range is ignored.
void ProviderSetupHelp::setStepExpanded(int index, bool expanded) {
  if (index < 0 || index >= m_tiles.size()) return;
  // Must be a reference: a copy would take the new flag and the list would keep the old one.
  Tile& tile = m_tiles[index];
  tile.expanded = expanded;
  tile.head->setExpandable(true, expanded);
  // The cast holds because the constructor stores nothing but a SetupHelpChevron here. A different
  // widget in that field would break it.
  static_cast<SetupHelpChevron*>(tile.chevron)->setOpen(expanded);
  tile.body->setVisible(expanded);
}
