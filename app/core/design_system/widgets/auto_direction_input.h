#pragma once

// Text fields that read in the direction of the first strong character typed,
// so Persian or Arabic input and Latin input each read naturally whatever the
// interface language.

#include <QObject>
#include <QPointer>
#include <QStringView>
#include <QWidget>

enum class BidiStrength { rtl, ltr, neutral };

BidiStrength bidiStrengthOfRune(char32_t codePoint);
// The direction of the first strong code point; `fallback` when there is none.
Qt::LayoutDirection resolveInputTextDirection(QStringView text, Qt::LayoutDirection fallback);

// Keeps a QLineEdit or QPlainTextEdit in step with its own text: direction
// from the text (the ambient direction of its parent when the text has no
// strong character), so a Latin address reads left to right in an Arabic
// window and Arabic reads right to left in an English one. Lives as long as
// the field, and follows its parent's direction when that changes.
class AutoDirectionInput : public QObject {
public:
  // Which edge the text stands at.
  enum class Placement {
    // The edge its own direction starts from: a composer, whose text is a
    // message read on its own.
    followsText,
    // The window's reading start: a form or search field, whose label, hint
    // and caret stand there before anything is typed and whose text should
    // not jump to the other edge with its first letter.
    followsWindow,
  };
  // A field has one: attaching again returns the one it has, placement and all.
  static AutoDirectionInput* attach(QWidget* field, Placement placement = Placement::followsText);

  Qt::LayoutDirection direction() const { return m_direction; }
  Qt::Alignment alignment() const;
  // Re-reads the text and the ambient direction.
  void apply();

private:
  AutoDirectionInput(QWidget* field, Placement placement);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void watchParent();
  QString currentText() const;
  Qt::LayoutDirection ambient() const;

  QPointer<QWidget> m_field;
  QPointer<QWidget> m_parent;
  Placement m_placement;
  Qt::LayoutDirection m_direction = Qt::LeftToRight;
};
