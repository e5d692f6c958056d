/*
 * Builds the shared frame of the voice settings pages and the pieces placed in it. A page calls
 * build once for its column, then fills that column again on every redraw after clear has emptied
 * it. The pieces keep no page state: a collapsible or a test row gets its state as arguments and
 * reports presses through callbacks, so a change shows once the page draws them anew. Long labels
 * are cut at paint time, where a filter set by clampLines asks clampedText what to draw.
 */
#include "features/settings/presentation/voice/voice_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/settings.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

// The header of a collapsed group: a press opens or closes the group.
class VoiceGroupHeader final : public QWidget {
public:
  explicit VoiceGroupHeader(std::function<void()> onTap) : m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  // The callback comes last because it may make the page redraw and discard this header; nothing
  // here touches the header afterwards.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

}  // namespace

namespace voice_page {

// With the Minimum policy the size hint is the lower bound of the height, while a layout may still
// give the widget more.
void keepHeight(QWidget* widget) {
  widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// Puts a layout on the owner, so call it once per owner and only on one without a layout: Qt
// refuses a second.
Frame build(QWidget* owner, const QString& title, const QList<QWidget*>& actions) {
  auto* content = new QWidget;
  content->setMaximumWidth(760);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(12);
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  // When the window is larger than the column, the alignment keeps it centred and at the top
  // instead of stretching it.
  centring->addWidget(content, 1, Qt::AlignHCenter | Qt::AlignTop);
  auto* scroll = new QScrollArea;
  // Lets the content follow the width of the viewport; without it the wrapping texts would not
  // adapt when the window is resized.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(centre);

  DashboardScaffoldOptions options;
  options.title = title;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = scroll;
  options.showBack = true;
  options.actions = actions;
  auto* frame = new DashboardScaffold(std::move(options));
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  return {frame, column, scroll};
}

// Hides each widget at once because deleteLater removes it only when control is back in the event
// loop, and until then it would stay visible among the new ones. The delay is needed since a
// redraw can start in the click handler of a widget being removed. `keep` is checked for widgets
// placed directly in the column, not for those in a nested layout.
void clear(QVBoxLayout* column, const QList<QWidget*>& keep) {
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      if (keep.contains(w)) {
        w->hide();
      } else {
        w->hide();
        w->deleteLater();
      }
    } else if (QLayout* inner = item->layout()) {
      // Deleting a layout does not delete the widgets it arranges, so those of a nested row, such
      // as one from testRow, are taken out first.
      while (QLayoutItem* sub = inner->takeAt(0)) {
        if (QWidget* w = sub->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete sub;
      }
    }
    // takeAt hands the item over, so it must be deleted here; for a nested layout this is the
    // layout itself, by now empty.
    delete item;
  }
}

// The two equal stretches centre the spinner vertically, which works only in a column that was
// emptied before.
void showSpinner(QVBoxLayout* column, const QString& name) {
  auto* spinner = new HalvixSpinner(28);
  spinner->setObjectName(name);
  column->addStretch(1);
  column->addWidget(spinner, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

QLabel* label(const QString& text, qreal px, int weight, const QColor& color, const QString& name) {
  QLabel* l = use_ai_parts::text(text, px, weight, color, name);
  // QLabel would otherwise guess the format, and a text containing something like <b> could be
  // drawn as markup.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}

QWidget* surface(const QString& glyph, const QString& text, const QColor& iconColor, const QColor& textColor,
                 const QString& name) {
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  line->addWidget(use_ai_parts::icon(glyph, 20, iconColor), 0, Qt::AlignTop);
  line->addWidget(label(text, 13, 400, textColor, name + QStringLiteral("-text")), 1);
  auto* panel = new HvSurface(inner);
  panel->setObjectName(name);
  keepHeight(panel);
  return panel;
}

// Takes the colour by value, so the caller's own stays as it was; alpha runs from 0, invisible, to
// 1, opaque.
QColor tint(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

QWidget* card(QWidget* content, const QString& name) {
  auto* panel = new HvSurface(content);
  panel->setObjectName(name);
  keepHeight(panel);
  return panel;
}

QWidget* collapsible(const QString& title, const QString& subtitle, const std::function<QWidget*()>& makeBody,
                     const QString& name, bool open, std::function<void(bool)> onToggle) {
  auto* inner = new QWidget;
  const HalvixColors c = hv(inner);
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  // The state is captured by value: a group built closed calls onToggle(true) on each press until
  // the page builds it again with `open` set.
  auto* head = new VoiceGroupHeader([onToggle, open] {
    if (onToggle) onToggle(!open);
  });
  head->setObjectName(name + QStringLiteral("-header"));
  auto* headLine = new QHBoxLayout(head);
  headLine->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(label(title, 14, 600, c.text, name + QStringLiteral("-title")));
  texts->addWidget(label(subtitle, 12, 400, c.textMuted, name + QStringLiteral("-subtitle")));
  headLine->addLayout(texts, 1);
  headLine->addWidget(use_ai_parts::icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 20,
                                         c.textMuted));
  col->addWidget(head);
  if (open) col->addWidget(makeBody());
  auto* panel = new HvSurface(inner);
  panel->setObjectName(name);
  keepHeight(panel);
  return panel;
}

// The returned layout has no parent yet; adding it to the page's layout gives its widgets theirs.
// `pick` and `test` must both be set, since calling an empty std::function throws.
QHBoxLayout* testRow(QWidget* owner, TestRow row) {
  const AppLocalizations& t = AppLocalizations::of(owner);
  const HalvixColors c = hv(owner);
  const QPointer<QWidget> self(owner);
  auto* line = new QHBoxLayout;
  QStringList shown;
  for (const QString& code : row.codes) shown << code.toUpper();
  // A language that is not among the codes gives -1, and the dropdown then starts with nothing
  // selected.
  const int index = int(row.codes.indexOf(row.current));
  const QStringList codes = row.codes;
  auto* dropdown = new HalvixDropdown(shown, index >= 0 ? std::optional<int>(index) : std::nullopt,
                                      [self, codes, pick = std::move(row.pick)](int i) {
    // The dropdown shows upper-cased texts, so the index leads back to the code as given: with en
    // and de, choosing DE at index 1 passes "de".
    if (self && i >= 0 && i < codes.size()) pick(codes[i]);
  }, t.text(tx::settingsLanguage));
  dropdown->setObjectName(row.languageName);
  line->addWidget(dropdown, 1);
  auto* test = new HalvixButton(t.text(tx::settingsVoiceTest), [self, run = std::move(row.test), task = row.task] {
    if (!self) return;
    QCoro::Task<bool> speech = run();
    fireAndForget(heard(std::move(speech)), task);
  });
  test->setObjectName(row.testName);
  test->setIcon(use_ai_parts::buttonIcon(QStringLiteral("volume_up"), 16, c.onPrimary));
  test->setEnabled(row.testEnabled);
  line->addWidget(test, 0, Qt::AlignBottom);
  return line;
}

// Takes the task by value so that the coroutine's own frame holds it while it waits; a reference
// could dangle once the click handler returns.
QCoro::Task<> heard(QCoro::Task<bool> speech) { (void)co_await std::move(speech); }

}  // namespace voice_page

namespace {

// Clipped by a height alone, a label in the middle of its box showed half a
// line above and half a line below.
class LineClamp final : public QObject {
public:
  // The label is the parent, so the filter is deleted with it and needs no other owner.
  LineClamp(QLabel* label, int lines) : QObject(label), m_label(label), m_lines(lines) {
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != m_label || event->type() != QEvent::Paint) return false;
    const QRect area = m_label->contentsRect();
    // Worked out at every paint, so a new text, font or width needs no extra call.
    const QString shown = voice_page::clampedText(m_label->text(), m_label->font(), area.width(), m_lines);
    if (shown == m_label->text()) return false;
    QPainter painter(m_label);
    painter.setFont(m_label->font());
    painter.setPen(m_label->palette().color(m_label->foregroundRole()));
    const Qt::Alignment align = QStyle::visualAlignment(m_label->layoutDirection(), Qt::AlignLeading | Qt::AlignTop);
    painter.drawText(area, int(align) | Qt::TextWordWrap, shown);
    // Swallows the paint event, or the label would draw its full text over the shortened one;
    // returning false above leaves the drawing to the label.
    return true;
  }

private:
  QLabel* m_label;
  int m_lines;
};

}  // namespace

// The height comes from the font the label has now, so set the font first. With a line spacing of
// 17 and two lines the limit is 36. Each call adds another filter, so call it once per label.
void voice_page::clampLines(QLabel* label, int lines) {
  new LineClamp(label, lines);
  label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
}

QString voice_page::clampedText(const QString& text, const QFont& font, int width, int lines) {
  if (width <= 0 || lines <= 0) return text;
  QString laidOut = text;
  // QTextLayout breaks lines at this separator, not at a newline. One character replaces one, so
  // positions in the layout are valid in `text` too.
  laidOut.replace(u'\n', QChar::LineSeparator);
  QTextLayout layout(laidOut, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int count = 0;
  int lastStart = 0;
  int lastLength = 0;
  // Runs on past the last wanted line, because only the full count tells whether anything is cut.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (++count == lines) {
      lastStart = line.textStart();
      lastLength = line.textLength();
    }
  }
  layout.endLayout();
  if (count <= lines) return text;
  // The last line drawn says that more follows, also when it ends at a break.
  const QFontMetrics metrics(font);
  const QString ellipsis(QChar(0x2026));
  // For "one\ntwo\nthree" on a wide label with two lines, the second line starts at 4 and trimming
  // drops its newline, which gives "one\ntwo…".
  const QString last = text.mid(lastStart, lastLength).trimmed();
  if (metrics.horizontalAdvance(last + ellipsis) <= width) return text.left(lastStart) + last + ellipsis;
  // No room for the ellipsis after the whole line, so the remaining text is cut to the width;
  // newlines become spaces to keep it on one line.
  QString rest = text.mid(lastStart);
  rest.replace(u'\n', u' ');
  return text.left(lastStart) + metrics.elidedText(rest, Qt::ElideRight, width);
}
