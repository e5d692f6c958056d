#include "features/settings/presentation/widgets/account_ui.h"

#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_secret_edit.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>

namespace AccountUi {

QLabel* label(const QString& text, const QColor& color, qreal points, bool bold, QWidget* parent) {
  // Measured once per text, font and width, as QLabel measures it.
  auto* l = new HalvixPlainLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPointSizeF(points);
  f.setBold(bold);
  l->setFont(f);
  setLabelColor(l, color);
  return l;
}

void setLabelColor(QLabel* label, const QColor& color) {
  // In the palette: a style sheet of its own would restyle the label, and
  // lay it out again, each time the page is put together.
  QPalette p = label->palette();
  if (p.color(QPalette::WindowText) == color && p.color(QPalette::Text) == color) return;
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  label->setPalette(p);
}

void addPasswordToggle(HalvixTextField* field, const QString& objectName) {
  auto* secret = qobject_cast<HalvixSecretEdit*>(field->editor());
  if (!secret) return;
  QPointer<HalvixSecretEdit> edit(secret);
  QPointer<HalvixTextField> owner(field);
  // The button shows what a press does, so it is made again for the other state.
  auto make = [edit, owner, objectName](auto& self) -> void {
    if (!edit || !owner) return;
    if (auto* old = owner->findChild<HalvixIconButton*>(objectName)) {
      old->hide();
      old->setObjectName(QString());
      old->deleteLater();
    }
    const bool hidden = !edit->isRevealed();
    const AppLocalizations& t = AppLocalizations::of(owner);
    HalvixIconButtonOptions options;
    options.icon = HalvixGlyphs::icon(hidden ? HalvixGlyph::lockOpen : HalvixGlyph::lock);
    options.size = 32;
    options.tooltip = hidden ? t.text(tx::commonShowPassword) : t.text(tx::commonHidePassword);
    options.onPressed = [edit, owner, self]() mutable {
      if (!edit) return;
      edit->setRevealed(!edit->isRevealed());
      self(self);
    };
    auto* button = new HalvixIconButton(options);
    button->setObjectName(objectName);
    owner->setSuffix(button);
  };
  make(make);
}

QWidget* statusLine(HalvixGlyph glyph, const QString& text, const QColor& color, const QString& objectName) {
  auto* row = new QWidget;
  row->setObjectName(objectName);
  auto* box = new QHBoxLayout(row);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(6);
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::pixmap(glyph, 16, color, row->devicePixelRatioF()));
  box->addWidget(icon, 0, Qt::AlignTop);
  auto* words = label(text, color, 13);
  words->setObjectName(objectName + QStringLiteral("-text"));
  box->addWidget(words, 1);
  return row;
}

}  // namespace AccountUi
