#pragma once

// The frame the voice settings pages share: the dashboard frame under the
// settings' entry, a scrolling column at most 760 wide, and the pieces
// these pages draw again and again.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class DashboardScaffold;
class QFont;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace voice_page {

struct Frame {
  DashboardScaffold* frame = nullptr;
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = nullptr;  // the area the column scrolls in
};

// `owner` filled by the framed page; `actions` sit in the frame's bar.
Frame build(QWidget* owner, const QString& title, const QList<QWidget*>& actions = {});
// Empties the column; the widgets in `keep` are only hidden and taken out.
void clear(QVBoxLayout* column, const QList<QWidget*>& keep = {});
// The centred spinner of a page that is loading.
void showSpinner(QVBoxLayout* column, const QString& name);
// A surface with an icon and a wrapping text.
QWidget* surface(const QString& glyph, const QString& text, const QColor& iconColor, const QColor& textColor,
                 const QString& name);
// A wrapping plain-text label.
QLabel* label(const QString& text, qreal px, int weight, const QColor& color, const QString& name = QString());
// Draws a wrapping label's first `lines` lines at its width, the last cut
// with an ellipsis, from the top of its box; it keeps its whole text, so its
// size hints and what a screen reader reads stay whole.
void clampLines(QLabel* label, int lines);
// What such a label draws of `text` at `width`: the text itself when it fits.
QString clampedText(const QString& text, const QFont& font, int width, int lines);
// A card of the column is never squeezed below its natural height: the
// column scrolls instead.
void keepHeight(QWidget* widget);
// A colour with the given alpha.
QColor tint(QColor color, double alpha);
// A card: a rounded surface holding `content`.
QWidget* card(QWidget* content, const QString& name);
// A group under a header row (title and subtitle): the body is made only
// while `open`; a press on the header calls `onToggle` with the other state.
QWidget* collapsible(const QString& title, const QString& subtitle, const std::function<QWidget*()>& makeBody,
                     const QString& name, bool open, std::function<void(bool)> onToggle);

// A page's test row: the language to test in, upper-cased, and the Test
// button beside it, each named as given. Both reach the page through
// `owner` and do nothing once it is gone; `task` names the test's speech.
struct TestRow {
  QStringList codes;
  QString current;
  std::function<void(const QString& code)> pick;
  std::function<QCoro::Task<bool>()> test;
  QString languageName;
  QString testName;
  QString task;
  bool testEnabled = true;
};
QHBoxLayout* testRow(QWidget* owner, TestRow row);

// Waits for a test's speech and drops whether anything was heard (the
// pages show nothing for a voice that stayed silent).
QCoro::Task<> heard(QCoro::Task<bool> speech);

}  // namespace voice_page
