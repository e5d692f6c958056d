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
// strong character) and alignment to match. Lives as long as the field.
class AutoDirectionInput : public QObject {
public:
  static AutoDirectionInput* attach(QWidget* field);

  Qt::LayoutDirection direction() const { return m_direction; }
  Qt::Alignment alignment() const;
  // Re-reads the text and the ambient direction.
  void apply();

private:
  explicit AutoDirectionInput(QWidget* field);
  bool eventFilter(QObject* watched, QEvent* event) override;
  QString currentText() const;
  Qt::LayoutDirection ambient() const;

  QPointer<QWidget> m_field;
  Qt::LayoutDirection m_direction = Qt::LeftToRight;
};
