/*
 * Turns a static table of questions and two buttons into a draggable sheet, and its outcome into a
 * bool. show() measures the window and hands the overlay a builder; build() stacks a drag handle
 * above a scrolling column of expandable rows. The handle and the sheet share one thing, the
 * sheet's fixed height, which every drag rewrites within limits set when the sheet is built. A
 * choice travels back as text through `close`, and only "call" makes show() answer true.
 */
#include "features/support/presentation/widgets/support_help_sheet.h"

#include "core/config/build_settings.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/keys/support.h"
#include "platform/url_launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Plain pointers to string literals, so the table can be constexpr. helpRow() decodes them as
// UTF-8, which the arrow and the long dash in the texts need.
struct HelpEntry {
  const char* question;
  const char* answer;
};

// The frequent questions are the same in every language.
constexpr std::array<HelpEntry, 5> helpEntries{{
    {"How do I add a new device?",
     "Open Devices → Add and follow the on-screen pairing steps. New devices self-announce on your network."},
    {"My device shows offline — what now?",
     "Check it has power and Wi-Fi, then refresh. If it persists, re-pair the device or contact us with the device name."},
    {"How do I reset my password?",
     "Use 'Forgot password' on the login screen. You'll receive a secure email link to set a new one."},
    {"Where can I see what I've purchased?",
     "Open Products (or Wallet). Active subscriptions and packs show there with start and expiry dates."},
    {"Is my camera footage private?",
     "Yes. Detection runs on-device and streams flow over an encrypted channel. Cloud recording is optional and opt-in."},
}};

// The strip under the sheet's own handle: dragging it up grows the sheet to its
// largest height, down back to where it opened.
class HelpDragHandle final : public QWidget {
public:
  // minHeight must not be above maxHeight, or std::clamp in the move handler is undefined. The
  // handle gets no parent here; the sheet's layout adopts it.
  HelpDragHandle(QWidget* sheet, int minHeight, int maxHeight)
      : m_sheet(sheet), m_min(minHeight), m_max(maxHeight) {
    setObjectName(QStringLiteral("support-help-handle"));
    setFixedHeight(20);
    setCursor(Qt::SizeVerCursor);
  }

protected:
  // The position is taken in global coordinates because the handle itself moves as the sheet
  // grows; a local position would shift under a resting pointer.
  void mousePressEvent(QMouseEvent* e) override {
    m_from = e->globalPosition().y();
    m_start = m_sheet->height();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    // Measured from the press, not from the last move, so overshoot past a limit does not add up.
    // Global y grows downwards, so dragging up is positive: from height 560, 100 pixels up gives
    // 660. With a window 800 high, 300 pixels up would give 860 and is held at 736.
    const int wanted = m_start + static_cast<int>(m_from - e->globalPosition().y());
    m_sheet->setFixedHeight(std::clamp(wanted, m_min, m_max));
  }

private:
  // Not owned: the sheet becomes this widget's parent through the layout and so outlives it.
  QWidget* m_sheet;
  int m_min, m_max;
  qreal m_from = 0;
  int m_start = 0;
};

// Returns the row without a parent; the layout it is added to takes ownership. Question and answer
// are children of the row, so the pointers held by the toggle's lambda live as long as the
// connection.
QWidget* helpRow(const HelpEntry& entry, int index) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("support-help-question-%1").arg(index));
  // The questions are English in every language: they read left to right,
  // their question marks at the end, also in a right-to-left sheet. The
  // marks hold the order where a painter takes the app's direction.
  row->setLayoutDirection(Qt::LeftToRight);
  const QString leftToRightMark(QChar(0x200E));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 4, 0, 4);
  auto* question = new QToolButton;
  question->setObjectName(QStringLiteral("support-help-toggle-%1").arg(index));
  question->setText(leftToRightMark + QString::fromUtf8(entry.question) + leftToRightMark);
  question->setCheckable(true);
  question->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  question->setArrowType(Qt::RightArrow);
  question->setAutoRaise(true);
  question->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* answer = new QLabel(leftToRightMark + QString::fromUtf8(entry.answer) + leftToRightMark);
  answer->setObjectName(QStringLiteral("support-help-answer-%1").arg(index));
  // Stops QLabel from guessing the format, so a text that looks like markup still shows as
  // written.
  answer->setTextFormat(Qt::PlainText);
  answer->setWordWrap(true);
  answer->setContentsMargins(24, 0, 8, 6);
  // Hidden explicitly, so showing the sheet later does not reveal the answer along with its
  // parents; only the toggle opens it.
  answer->setVisible(false);
  QObject::connect(question, &QToolButton::toggled, answer, [question, answer](bool open) {
    answer->setVisible(open);
    question->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  });
  column->addWidget(question);
  column->addWidget(answer);
  return row;
}

}  // namespace

QString SupportHelpSheet::mailLink() {
  // Blanks around the configured address are cut, as they would end up inside the link. An empty
  // setting still gives a link, only without a recipient. The subject is already percent-encoded.
  return QStringLiteral("mailto:") + BuildSettings::instance().string(QLatin1String(emailSetting)).trimmed() +
         QStringLiteral("?subject=Halvix%20support");
}

// The returned sheet has no parent, so the caller must take it over. windowHeight is used once:
// resizing the window later changes neither the opening height nor the drag limits.
QWidget* SupportHelpSheet::build(int windowHeight, std::function<void(const QString& result)> close) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // Both heights are cut to whole pixels: a window of 799 opens at 559 and grows to 735 at most.
  // The opening height is also the lower drag limit.
  const int openHeight = static_cast<int>(windowHeight * openShare);
  const int maxHeight = static_cast<int>(windowHeight * maxShare);

  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("support-help-sheet"));
  sheet->setFixedHeight(openHeight);
  auto* outer = new QVBoxLayout(sheet);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new HelpDragHandle(sheet, openHeight, maxHeight));

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 0, 16, 16);
  auto* title = new QLabel(t.text(tx::supportHelpFaq));
  title->setObjectName(QStringLiteral("support-help-title"));
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  titleFont.setBold(true);
  title->setFont(titleFont);
  column->addWidget(title);
  for (int i = 0; i < static_cast<int>(helpEntries.size()); ++i) column->addWidget(helpRow(helpEntries[i], i));
  auto* still = new QLabel(t.text(tx::supportStillNeedHelp));
  still->setObjectName(QStringLiteral("support-help-still"));
  QFont stillFont = still->font();
  stillFont.setBold(true);
  still->setFont(stillFont);
  column->addSpacing(12);
  column->addWidget(still);

  auto* buttons = new QHBoxLayout;
  // Opening the mail link does not call `close`, so the sheet stays up behind the mail program,
  // and whether the link could be opened is ignored.
  auto* email = new HalvixButton(
      t.text(tx::supportEmailUs), [] { (void)UrlLauncher::instance().openExternal(QUrl(mailLink())); },
      HalvixButtonVariant::secondary);
  email->setObjectName(QStringLiteral("support-help-email"));
  // `close` is copied into the button, since build() has returned long before the click.
  auto* call = new HalvixButton(t.text(tx::supportCallSupport), [close] { close(QStringLiteral("call")); });
  call->setObjectName(QStringLiteral("support-help-call"));
  // One callback, tied to the e-mail button, recolours both icons. That holds because the two
  // buttons live and die in the same sheet.
  HalvixContext::onThemeChanged(email, [email, call] {
    const HalvixColors c = HalvixContext::hv(email);
    email->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/message.svg"), 18, c.text)));
    call->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/call.svg"), 18, c.onPrimary)));
  });
  buttons->addWidget(email, 1);
  buttons->addWidget(call, 1);
  column->addLayout(buttons);
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  column->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the viewport's width, which the word-wrapped answers need, as sideways
  // scrolling is off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after setWidget(), which switches the content's background fill on.
  content->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);
  return sheet;
}

QCoro::Task<bool> SupportHelpSheet::show(QWidget* context) {
  // Without a context or window the height counts as 800, so the sheet opens at 560 and stops at
  // 736.
  const int windowHeight = context && context->window() ? context->window()->height() : 800;
  // Captures the height by value, as the overlay decides when the builder runs; `context` is not
  // needed by then.
  HalvixBottomSheet::ContentBuilder builder = [windowHeight](const HalvixOverlayPresenter::Close& close) {
    return build(windowHeight, [close](const QString& result) { close(QVariant(result)); });
  };
  const std::optional<QVariant> result = co_await HalvixBottomSheet::show(context, std::move(builder), QString(), true);
  // A sheet closed without a result counts as no call.
  co_return result && result->toString() == QLatin1String("call");
}
