#pragma once

// A search field's lens and clear button at the window's sides: the lens at
// its reading start, where the hint begins, the clear button at its end. The
// query itself reads in its own direction, which turns the field's own, so a
// line edit's actions would cross to the other side with the first Latin
// letter typed into an Arabic window; these are the field's children placed
// by the window's direction instead. The text keeps the same room on both
// sides. Lives as long as the field.

#include <QObject>
#include <QPointer>

class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

class SearchFieldEnds final : public QObject {
public:
  static constexpr int icon = 18;

  // `lens`, a child of `field` that its page draws, may be null: the room
  // stays. `inset` is the ends' distance from the field's edges and `gap`
  // the room between an end and the text. The clear button is named after
  // the field ("<name>-clear").
  SearchFieldEnds(QLineEdit* field, QLabel* lens, int inset, int gap);

  QToolButton* clearButton() const { return m_clear; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The field's own direction follows its text, so the window's is heard from its parent.
  void watchParent();
  void place();

  QLineEdit* m_field;
  QLabel* m_lens;
  QToolButton* m_clear = nullptr;
  QPointer<QWidget> m_parent;
  int m_inset;
};
