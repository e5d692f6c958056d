/*
 * Builds the parts of a settings choice list: tinted icons, an info card and a row that runs a
 * callback when clicked or pressed by key. A row draws its icon, texts and check mark in its
 * constructor from the values it is given. Its input handlers only run the callback and redraw
 * nothing, so showing the new choice is up to the code behind that callback.
 */
#include "features/settings/presentation/widgets/settings_choice_rows.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/shared/widgets/nav_glyphs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Writes the alpha too. The plain name() drops it: half-transparent black would become #000000
// instead of #80000000.
QString choiceCss(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* choiceIconTile(const QString& iconName, const HalvixColors& c, QWidget* parent) {
  auto* tile = new QLabel(parent);
  tile->setFixedSize(36, 36);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(SettingsChoiceRows::assetIcon(iconName, 18, c.primary).pixmap(18, 18));
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(choiceCss(c.primarySoft)));
  return tile;
}

}  // namespace

// The bell is drawn by NavGlyphs; other names are file names under assets/icons, so "check" loads
// assets/icons/check.svg.
QIcon SettingsChoiceRows::assetIcon(const QString& name, int size, const QColor& color) {
  if (name == QLatin1String("bell")) return NavGlyphs::icon(QStringLiteral("bell_outlined"), size, color);
  return QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + name + QStringLiteral(".svg"), size, color));
}

// Without AlignAbsolute a label mirrors left and right by its own layout direction, which could
// undo the side chosen here. With no context the application's direction decides.
Qt::Alignment SettingsChoiceRows::readingSide(const QWidget* context) {
  const bool rtl = (context ? context->layoutDirection() : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
  return Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
}

// The context supplies only the colors and the reading side. The card is returned without a
// parent, so the caller has to place it in a layout or own it.
QWidget* SettingsChoiceRows::infoCard(const QString& iconName, const QString& text, QWidget* context) {
  const HalvixColors c = hv(context);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("settings-info-card"));
  // Selecting by object name keeps the background and the rounded corners off the labels inside
  // the card.
  card->setStyleSheet(QStringLiteral("#settings-info-card { background: %1; border-radius: 12px; }")
                          .arg(choiceCss(c.primarySoft)));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  auto* icon = new QLabel;
  icon->setPixmap(assetIcon(iconName, 18, c.primary).pixmap(18, 18));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(readingSide(context));
  QFont f = label->font();
  f.setPointSizeF(10);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(choiceCss(c.textMuted)));
  row->addWidget(label, 1);
  return card;
}

SettingsChoiceRow::SettingsChoiceRow(const QString& key, const QString& iconName, const QString& label,
                                     const QString& description, bool selected, std::function<void()> onTap,
                                     QWidget* parent)
    : QWidget(parent), m_selected(selected), m_label(label), m_onTap(std::move(onTap)) {
  setObjectName(key);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(label);
  const HalvixColors c = hv(parent ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  row->addWidget(choiceIconTile(iconName, c, this));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(label);
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(SettingsChoiceRows::readingSide(parent ? parent : this));
  QFont tf = title->font();
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  title->setStyleSheet(QStringLiteral("color: %1;").arg(choiceCss(c.text)));
  texts->addWidget(title);
  // No label is made for an empty description, so the title stands alone in the middle of the
  // row's height.
  if (!description.isEmpty()) {
    auto* desc = new QLabel(description);
    desc->setTextFormat(Qt::PlainText);
    desc->setWordWrap(true);
    desc->setAlignment(SettingsChoiceRows::readingSide(parent ? parent : this));
    QFont df = desc->font();
    df.setPointSizeF(9);
    desc->setFont(df);
    desc->setStyleSheet(QStringLiteral("color: %1;").arg(choiceCss(c.textMuted)));
    texts->addWidget(desc);
  }
  row->addLayout(texts, 1);
  // The check mark exists only in a selected row, and its object name is derived from the row's:
  // key "dark" gives "dark-check".
  if (selected) {
    auto* check = new QLabel;
    check->setObjectName(key + QStringLiteral("-check"));
    check->setPixmap(SettingsChoiceRows::assetIcon(QStringLiteral("check"), 20, c.primary).pixmap(20, 20));
    row->addWidget(check);
  }
}

void SettingsChoiceRow::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left button released inside the row counts; dragging out before the release cancels. A
  // row without a callback stays inert.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

void SettingsChoiceRow::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap) {
    m_onTap();
    // Returns without the base class, so a handled key isn't passed on to the parent.
    return;
  }
  QWidget::keyPressEvent(event);
}
