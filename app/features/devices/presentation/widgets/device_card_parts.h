#pragma once

// Pieces the device page's setting cards share: plain-text labels in the
// card's type sizes, the switch row with title and subtitle, and the Save
// button row at the card's end.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class HalvixButton;
class HalvixTextField;
class HalvixSwitch;
class QLabel;
class QVBoxLayout;

namespace DeviceCardParts {

QLabel* label(const char* objectName, QWidget* parent);
// Size in pixels; weight as QFont::Weight.
void tint(QLabel* label, const QColor& color, int pixelSize, int weight);

// A title over a subtitle, a switch at the end.
class ToggleRow : public QWidget {
public:
  ToggleRow(const QString& objectName, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  // `titleSize` 0 keeps the body size; `bold` for a card header.
  void render(const QString& title, const QString& subtitle, bool value, bool enabled, int titleSize = 0,
              bool bold = false);
  HalvixSwitch* toggle() const { return m_switch; }

private:
  QLabel* m_title;
  QLabel* m_subtitle;
  HalvixSwitch* m_switch;
};

// A pill-shaped choice chip; without an action it does not react.
class Chip : public QWidget {
public:
  explicit Chip(const QString& objectName, QWidget* parent = nullptr);
  void render(const QString& label, bool selected, std::function<void()> onTap);
  bool isSelected() const { return m_selected; }
  QString text() const { return m_label; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QFont chipFont() const;
  QString m_label;
  bool m_selected = false;
  std::function<void()> m_onTap;
};

// A text field with its label above, both re-rendered in place. The text is
// set only when it differs, so typing is never rewritten.
class LabeledField : public QWidget {
public:
  LabeledField(const QString& objectName, Qt::InputMethodHints hints, std::function<void(const QString&)> onChanged,
               QWidget* parent = nullptr);
  void render(const QString& label, const QString& text, const QString& caption = {}, const QString& hint = {});
  HalvixTextField* field() const { return m_field; }

private:
  QLabel* m_label;
  HalvixTextField* m_field;
};

// The card's small primary Save button, 16 below the rest and aligned to the end.
HalvixButton* addSaveRow(QVBoxLayout* column, const char* objectName, QWidget* parent);
// Calls `render` now and again after every change of language or theme, while `card` lives.
void keepRendered(QWidget* card, const std::function<void()>& render);
void renderSave(HalvixButton* button, const QString& label, bool loading, bool enabled, std::function<void()> onSave);

}  // namespace DeviceCardParts
