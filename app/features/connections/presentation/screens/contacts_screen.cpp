/*
 * Draws the contacts page and runs its dialogs. The constructor starts the controller's load and
 * builds the page; later changes in the controller reach render() through m_rebuild, which
 * replaces the whole view. Rows are drawn by hand and made step by step, and their text
 * measurements and laid-out lines are kept per account, so that measuring and painting a row share
 * one result. Each edit, delete or add runs as a coroutine that shows a dialog, waits for the
 * answer, checks that the page still exists and then calls the controller.
 */
#include "features/connections/presentation/screens/contacts_screen.h"

#include "core/app_root/account_kept.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/di/layer_port.h"
#include "core/i18n/message_format.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/lazy_rows.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/connections/presentation/controller/contacts_controller.h"
#include "features/connections/services/contact_badges.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStaticText>
#include <QStyle>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Counts rows over both lists together, since the page's LazyRows numbers the Google contacts and
// the own contacts in one run.
constexpr qsizetype kContactRowsPerStep = 20;

// Runs `check` each time the sheet's content shows (in its dialog by then).
class OnShown final : public QObject {
public:
  // The watched widget is also the parent, so the filter goes when the widget goes and the caller
  // need not hold it.
  OnShown(QWidget* watched, std::function<void()> check) : QObject(watched), m_check(std::move(check)) {
    watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event is passed on, not swallowed, so the widget still handles its own show.
    if (event->type() == QEvent::Show) m_check();
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> m_check;
};

// The parent may be null: the confirm dialogs make their body this way and hand it to the dialog.
HalvixTextLabel* contactText(const QString& text, int weight, int size, const QColor& colour, QWidget* parent) {
  auto* l = new HalvixTextLabel(text, parent);
  l->setWordWrap(true);
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), colour);
  return l;
}

HalvixButton* contactButton(const QString& name, const QString& label, HalvixButtonVariant variant,
                            std::function<void()> press, QWidget* parent) {
  auto* b = new HalvixButton(label, std::move(press), variant, HalvixButtonSize::sm, parent);
  b->setObjectName(name);
  return b;
}

// Texts the rows draw, as a wrapped label of the page would show them: the
// sizes a label gives its text, and the lines laid out once for the process
// for each text, font and width. A label lays a wrapped text out again on
// every paint, and a long book's rows are made and painted each time the
// page opens. A font is known by its place among the few fonts the rows
// use: comparing fonts costs less than the name QFont::key() builds.
struct ContactTextKey {
  QString text;
  // An index into ContactTextsKept::m_fonts, not a font, so a key means something only as long as
  // that list is not cleared.
  int font;
  // The wrapping width in pixels, or -1 for hints, which try several widths of their own.
  int width;
  // Set for laid-out lines alone; sizes and heights do not depend on the side the text is aligned
  // to, so their keys hold false.
  bool rtl;
  bool operator==(const ContactTextKey&) const = default;
};
// Has to cover the same fields as operator==, or equal keys could land in different places and be
// laid out again.
size_t qHash(const ContactTextKey& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.width, k.rtl); }

// Three tables (hints, heights, laid-out lines) whose keys share the font indexes of m_fonts,
// which is why all four are emptied together.
class ContactTextsKept {
public:
  // The live account's, forgotten when the fonts change; the next account
  // starts without them.
  static ContactTextsKept& current() {
    // A function-local static runs its initialiser once, so however many rows ask for the texts,
    // the font signal is connected a single time.
    static const bool forgets = [] {
      if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] {
          // The handler looks for an existing table and does nothing if there is none, so a font
          // change does not create one just to empty it.
          if (AccountKept* kept = AccountKept::currentIfAny())
            if (ContactTextsKept* texts = kept->find<ContactTextsKept>()) texts->forget();
        });
      return true;
    }();
    (void)forgets;
    return AccountKept::current().table<ContactTextsKept>();
  }

  // A wrapped label's preferred size (about 80 characters wide, narrower for
  // a short text) and least size (its longest word, one line high).
  std::pair<QSize, QSize> hints(const QString& text, const QFont& font) {
    // The key is built, and fontId() run, before the table is searched, so a clearing inside
    // fontId() cannot pull an entry away during the lookup.
    return remembered(m_hints, ContactTextKey{text, fontId(font), -1, false}, [&] {
      const QFontMetrics fm(font);
      const int w = fm.averageCharWidth() * 80;
      QRect br = box(text, font, w);
      // With an average character 7 pixels wide, w is 560. A one-line text 200 wide passes this
      // test by, as 200 is not over 280, but is measured again at 140 by the next, where its words
      // can wrap. One 120 wide keeps its single line.
      if (br.height() < 4 * fm.lineSpacing() && br.width() > w / 2) br = box(text, font, w / 2);
      if (br.height() < 2 * fm.lineSpacing() && br.width() > w / 4) br = box(text, font, w / 4);
      // Width 0 breaks at every chance, so the box is as wide as the longest word; the largest
      // widget width leaves a text without line breaks on one line, which gives the height.
      QSize least(box(text, font, 0).width(), box(text, font, QWIDGETSIZE_MAX).height());
      if (br.height() < least.height()) least.setHeight(br.height());
      return std::pair(br.size(), least);
    });
  }
  // Wraps by the same rule as lines(); if the two differed, a row would reserve a height that its
  // painted text does not fill or overruns.
  int height(const QString& text, const QFont& font, int width) {
    return remembered(m_heights, ContactTextKey{text, fontId(font), width, false},
                      [&] { return box(text, font, width).height(); });
  }
  // The lines at `width`, in the text's own direction, from the page's start edge.
  const QStaticText& lines(const QString& text, const QFont& font, int width, bool rtl) {
    // The reference points into m_lines and holds until that table is next added to or cleared, so
    // use it at once and do not store it.
    return remembered(m_lines, ContactTextKey{text, fontId(font), width, rtl}, [&] {
      // Side and reading direction are separate: a Latin name on a right-to-left page stands at
      // the right edge but still reads left to right.
      QTextOption option(rtl ? Qt::AlignRight : Qt::AlignLeft);
      option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
      option.setWrapMode(QTextOption::WordWrap);
      QStaticText laidOut(text);
      // QStaticText guesses the format by default, so a name that looks like markup would be drawn
      // as rich text, while box() measures it as plain text.
      laidOut.setTextFormat(Qt::PlainText);
      laidOut.setTextOption(option);
      laidOut.setTextWidth(width);
      // Does the layout now, for this font. The painter has to be set to the same font when
      // drawing, or the text is laid out afresh.
      laidOut.prepare(QTransform(), font);
      return laidOut;
    });
  }

private:
  static QRect box(const QString& text, const QFont& font, int width) {
    return QFontMetrics(font).boundingRect(0, 0, width, 2000, Qt::TextWordWrap | Qt::AlignLeft, text);
  }
  int fontId(const QFont& font) {
    // A linear search is enough for a list held to 64 fonts.
    for (size_t i = 0; i < m_fonts.size(); ++i)
      if (m_fonts[i] == font) return int(i);
    // The indexes are the keys' font field, so dropping the fonts alone would let an old key match
    // a new font. With 64 fonts held, the next new one empties everything and becomes index 0.
    if (m_fonts.size() >= 64) forget();
    m_fonts.push_back(font);
    return int(m_fonts.size()) - 1;
  }
  void forget() {
    m_hints.clear();
    m_heights.clear();
    m_lines.clear();
    m_fonts.clear();
  }
  template <typename T, typename Make>
  static const T& remembered(QHash<ContactTextKey, T>& table, ContactTextKey key, Make make) {
    // A hit costs one lookup and no layout. A miss runs make() and keeps its result.
    if (auto it = table.constFind(key); it != table.constEnd()) return *it;
    // A full table is emptied whole rather than trimmed entry by entry; what is still shown is
    // laid out again when next asked for.
    if (table.size() >= 2048) table.clear();
    return *table.insert(std::move(key), make());
  }

  QHash<ContactTextKey, std::pair<QSize, QSize>> m_hints;
  QHash<ContactTextKey, int> m_heights;
  QHash<ContactTextKey, QStaticText> m_lines;
  std::vector<QFont> m_fonts;
};

// One text of a row, with the room above and below that the page's labels
// give Arabic-script glyphs, which reach past the Latin line box.
struct ContactLine {
  // The room is a fifth of the font's pixel size, rounded up: at 14 pixels, 2.8 becomes 3, above
  // and below, so heightFor() adds 6. Text without right-to-left script gets 0.
  ContactLine(QString shown, const QFont& inFont, const QColor& inColour)
      : text(std::move(shown)), font(inFont), colour(inColour),
        room(HalvixScriptText::usesRtlScript(text) ? int(std::ceil(QFontInfo(font).pixelSize() * 0.2)) : 0) {}
  // The room is added here and in hints(), and taken off again in paint(), so the stored
  // measurements stay those of the bare text.
  int heightFor(int width) const { return ContactTextsKept::current().height(text, font, width) + 2 * room; }
  std::pair<QSize, QSize> hints() const {
    auto [preferred, least] = ContactTextsKept::current().hints(text, font);
    return std::pair(preferred + QSize(0, 2 * room), least + QSize(0, 2 * room));
  }
  // In the middle of `box`, from the start edge, as a label stands.
  void paint(QPainter& p, const QRect& box, bool rtl) const {
    if (text.isEmpty()) return;
    // The wrapping width is untouched, so the lines painted are those heightFor() measured at this
    // width.
    const QRect area = box.adjusted(0, room, 0, -room);
    const QStaticText& lines = ContactTextsKept::current().lines(text, font, area.width(), rtl);
    p.setFont(font);
    p.setPen(colour);
    // drawStaticText() takes the top left corner and has no vertical alignment, so the middle is
    // worked out here from the laid-out height.
    p.drawStaticText(QPointF(area.left(), area.top() + (area.height() - lines.size().height()) / 2), lines);
  }

  QString text;
  QFont font;
  QColor colour;
  // Declared last because its initialiser reads text and font, and members are initialised in the
  // order they are declared.
  int room;
};

// A contact as one widget: the name and what reaches them drawn, wrapped to
// the room the trailing parts leave, then the person's missed-call mark and
// the edit and delete buttons, the only widgets of their own; in the user's
// own list a line under it. A long book is made row by row as the page
// scrolls, so a row is three widgets, not seven in four layouts. The parts
// stand where the row's layout used to put them.
class ContactRow final : public QWidget {
public:
  // resolve(font()) fills in what the named font leaves unset from the font the row has under its
  // parent. This happens once, at construction, so the parent has to be given then.
  ContactRow(QString name, QString subtitle, const HalvixColors& c, bool ruled, QWidget* parent)
      : QWidget(parent),
        m_name(std::move(name), HalvixPaint::font(QStringLiteral("Inter"), 600, 14).resolve(font()), c.text),
        m_subtitle(std::move(subtitle), HalvixPaint::font(QStringLiteral("Inter"), 400, 12).resolve(font()), c.textMuted),
        m_rule(c.border), m_ruled(ruled) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The texts are painted, not labels, so without these two calls assistive tools would find no
    // name or details on the row.
    setAccessibleName(m_name.text);
    setAccessibleDescription(m_subtitle.text);
  }
  // The trailing parts in reading order: the mark (none when the program
  // has none), then the buttons.
  void setTrailing(QWidget* badge, QList<QWidget*> buttons) {
    // Both the mark and the buttons have to be children of this row already, since place() sets
    // their positions in the row's coordinates.
    m_badge = badge;
    m_buttons = std::move(buttons);
    // The mark comes and goes with the person's missed calls.
    if (m_badge) m_badge->installEventFilter(this);
    // An invalid size means "measure again"; it has to be reset before place(), which otherwise
    // would use the sizes of the former parts.
    m_measured = QSize();
    place();
  }

  bool hasHeightForWidth() const override { return true; }
  // Two buttons 50 and 60 wide, 28 high, and no mark take 6 + 50 + 6 + 60 = 122, so a row 322 wide
  // leaves its texts 200. With a name 17 high and a subtitle 15 high, the texts need 38, and a
  // ruled row is 12 + 38 + 1 = 51 high. A row narrower than its parts counts as 0 for the texts.
  int heightForWidth(int width) const override {
    return 2 * margin + std::max(textsHeight(std::max(0, width - trailingWidth())), partsHeight()) + (m_ruled ? 1 : 0);
  }
  // Uses the texts' preferred wrapping, so the height belongs to this width; for another width the
  // layout asks heightForWidth().
  QSize sizeHint() const override {
    const QSize name = m_name.hints().first;
    const QSize subtitle = m_subtitle.hints().first;
    const int texts = name.height() + spacing + subtitle.height();
    return {std::max(name.width(), subtitle.width()) + trailingWidth(),
            2 * margin + std::max(texts, partsHeight()) + (m_ruled ? 1 : 0)};
  }
  // The texts may shrink to their longest word, but the trailing parts keep their full width.
  QSize minimumSizeHint() const override {
    const QSize name = m_name.hints().second;
    const QSize subtitle = m_subtitle.hints().second;
    const int texts = name.height() + spacing + subtitle.height();
    return {std::max(name.width(), subtitle.width()) + trailingWidth(),
            2 * margin + std::max(texts, partsHeight()) + (m_ruled ? 1 : 0)};
  }

protected:
  void resizeEvent(QResizeEvent* event) override {
    // The row has no layout, so the parts move only when place() is called. The texts need nothing
    // here, because paintEvent() works from the current width.
    QWidget::resizeEvent(event);
    place();
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // Positions are mirrored when they are set, so a change of direction needs them set again; the
    // measured sizes stay valid.
    if (event->type() == QEvent::LayoutDirectionChange) {
      place();
      update();
    }
  }
  bool event(QEvent* event) override {
    // A part that asks for another size is measured again.
    if (event->type() == QEvent::LayoutRequest) partsChanged();
    return QWidget::event(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The ToParent events come when the mark itself is shown or hidden, even while the page is not
    // on screen, which matches the isHidden() test in parts().
    if (watched == m_badge && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
      partsChanged();
      // The text width depends on the mark, and the row may keep its own size, so the repaint is
      // asked for here.
      update();
    }
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Has to be the same sum as in heightForWidth(), or the texts would wrap to more lines than
    // the row has room for.
    const int textWidth = std::max(0, width() - trailingWidth());
    const int inner = rowHeight() - 2 * margin;
    const int nameHeight = m_name.heightFor(textWidth);
    const int subtitleHeight = m_subtitle.heightFor(textWidth);
    // The two texts share out what room the trailing parts leave them.
    const int extra = std::max(0, inner - (nameHeight + spacing + subtitleHeight));
    // If 5 pixels are left over, the name gets 5 / 2 = 2 and the subtitle 5 - 2 = 3, so the two
    // add up to the whole even when it is odd.
    const QRect name(0, margin, textWidth, nameHeight + extra / 2);
    // QRect::bottom() is the last row of pixels inside the name, hence the + 1 before the gap.
    const QRect subtitle(0, name.bottom() + 1 + spacing, textWidth, subtitleHeight + extra - extra / 2);
    // The rectangles are worked out from the start edge; visualRect() mirrors them within the row
    // for a right-to-left page.
    m_name.paint(p, QStyle::visualRect(layoutDirection(), rect(), name), rtl);
    m_subtitle.paint(p, QStyle::visualRect(layoutDirection(), rect(), subtitle), rtl);
    // Drawn in the one pixel that rowHeight() leaves out, so neither the texts nor the parts lie
    // over it.
    if (m_ruled) p.fillRect(QRect(0, height() - 1, width(), 1), m_rule);
  }

private:
  static constexpr int margin = 6;   // above and below the row's parts
  static constexpr int spacing = 6;  // between the parts, and between the two texts
  static constexpr int markGap = 6;  // more room after the mark's place

  // The trailing parts that show, with the room before each, and after the
  // mark's place whether it shows or not; and the tallest of them. Kept
  // until a part changes: a layout asks for the row's height at many widths.
  int trailingWidth() const { return measured().width(); }
  int partsHeight() const { return measured().height(); }
  QSize measured() const {
    // A default QSize is invalid, while a row with no parts measures 0 by 0, which is valid and so
    // is not measured again.
    if (m_measured.isValid()) return m_measured;
    // With a mark 20 wide and buttons 50 and 60 wide, the sum is 6 + 26 + 56 + 66 = 154. With the
    // mark hidden it is 128, and in a row that has no mark 122.
    int width = m_badge ? markGap : 0;
    int height = 0;
    m_sizes.clear();
    for (const QWidget* part : parts()) {
      const QSize size = part->sizeHint();
      m_sizes.insert(part, size);
      width += spacing + size.width();
      height = std::max(height, size.height());
    }
    m_measured = QSize(width, height);
    return m_measured;
  }
  void partsChanged() {
    // The old total is held back for comparison, so a request that leaves it as it was does not
    // set off another layout of the whole list.
    const QSize before = m_measured;
    m_measured = QSize();
    if (measured() == before) return;
    // Puts the parts right at the present size first; updateGeometry() then tells the list's
    // layout, which may give the row a new height and so place them once more.
    place();
    updateGeometry();
  }
  int textsHeight(int width) const { return m_name.heightFor(width) + spacing + m_subtitle.heightFor(width); }
  int rowHeight() const { return height() - (m_ruled ? 1 : 0); }
  QList<QWidget*> parts() const {
    QList<QWidget*> shown;
    // isHidden() rather than isVisible(), because before the page is on screen nothing is visible
    // and the mark would be left out of the measurement.
    if (m_badge && !m_badge->isHidden()) shown.append(m_badge);
    for (QWidget* button : m_buttons) shown.append(button);
    return shown;
  }
  // From the trailing end: the buttons, the mark's room, the mark; each in
  // the middle of the row's height.
  void place() {
    const int inner = rowHeight() - 2 * margin;
    int end = width();
    // Called for its effect: it fills m_sizes, which put() reads below.
    measured();
    // In a row 322 wide with buttons 50 and 60 wide, the last button starts at 262 and the first
    // at 206, which leaves end at 200, the text width that paintEvent() works out on its own. A
    // change here has to be made in measured() too.
    const auto put = [&](QWidget* part) {
      const QSize size = m_sizes.value(part);
      end -= size.width();
      part->setGeometry(QStyle::visualRect(layoutDirection(), rect(),
                                           QRect(end, margin + (inner - size.height()) / 2, size.width(), size.height())));
      end -= spacing;
    };
    for (qsizetype i = m_buttons.size() - 1; i >= 0; --i) put(m_buttons.at(i));
    if (m_badge) {
      // Taken off whether the mark shows or not, as measured() counts it, so the gap does not come
      // and go with the mark.
      end -= markGap;
      if (!m_badge->isHidden()) put(m_badge);
    }
  }

  ContactLine m_name;
  ContactLine m_subtitle;
  QColor m_rule;
  bool m_ruled = false;
  // Null when the row has no mark; the code tests for this before each use.
  QWidget* m_badge = nullptr;
  QList<QWidget*> m_buttons;
  // Mutable because the const size functions fill it on first use.
  mutable QSize m_measured;
  // Filled together with m_measured and valid just as long.
  mutable QHash<const QWidget*, QSize> m_sizes;
};

}  // namespace

ContactsScreen::ContactsScreen(QWidget* parent) : QWidget(parent), m_controller(new ContactsController(this)) {
  setObjectName(QStringLiteral("contacts"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Made without a parent and handed to the scaffold in its options; render() later puts each view
  // into its layout.
  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* add = new HalvixButton(t.text(tx::commConnAddContactOption), [this] { showAddOptions(); }, HalvixButtonVariant::primary,
                               HalvixButtonSize::md, this);
  add->setObjectName(QStringLiteral("contacts-add"));
  add->setToolTip(t.text(tx::commConnAddContactOption));
  DashboardScaffoldOptions options;
  options.titleText = tx::commConnContactsTitle;
  options.currentRoute = QStringLiteral("/dashboard/contacts");
  options.body = body;
  options.floatingActionButton = add;
  layout->addWidget(new DashboardScaffold(std::move(options)));
  // The load starts first: what it has at once (the kept copy of the book)
  // is in the page's first build, which is not built again for it.
  connect(m_controller, &ContactsController::message, this, [](const QString& text) { MessageService::show(text); });
  // The message signal is connected before this, so what load() reports before it first waits is
  // shown as well.
  fireAndForget(m_controller->load(), QStringLiteral("contacts.load"));
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &ContactsController::changed, this, [this] { m_rebuild->schedule(); });
  render();
}

void ContactsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ContactsScreen; });
}

QWidget* ContactsScreen::contactRow(const Contact& contact, bool divider, QWidget* list) {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Empty details are left out, so the dot stands between two details and not beside a single one.
  QStringList bits;
  if (contact.email && !contact.email->isEmpty()) bits << *contact.email;
  // A number is shown in the language's digits, like every other number on the page.
  if (contact.phone && !contact.phone->isEmpty()) bits << MessageFormat::localDigits(t.localeName(), *contact.phone);
  // Made in its list, so it is styled once.
  auto* row = new ContactRow(contact.name, bits.join(QStringLiteral(" \u2022 ")), hv(this), divider, list);
  row->setObjectName(QStringLiteral("contact-row-") + contact.id.value_or(QString()));
  // May be null, which setTrailing() accepts. A contact without a user id or an e-mail passes an
  // empty string.
  QWidget* badge = LayerPort<ContactBadges>::current<NoContactBadges>().make(contact.userId.value_or(QString()),
                                                                              contact.email.value_or(QString()), row);
  QPointer<ContactsScreen> self(this);
  // The buttons outlive this call, so they hold their own copy of the contact rather than the
  // reference.
  const Contact held = contact;
  // The pointer passed on press points into the button's own callback; addOrEdit() copies the
  // contact before it waits, so the pointer is not used after a rebuild has removed the row.
  auto* edit = contactButton(QStringLiteral("contact-edit"), t.text(tx::commonEdit), HalvixButtonVariant::ghost,
                             [self, held] { if (self) self->addOrEdit(&held); }, row);
  edit->setToolTip(t.text(tx::commonEdit));
  // Every row has the same two words on its buttons, so the spoken name adds whose contact it is.
  edit->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commonEdit), contact.name));
  auto* del = contactButton(QStringLiteral("contact-delete"), t.text(tx::commonDelete), HalvixButtonVariant::ghost,
                            [self, held] { if (self) self->confirmDelete(held); }, row);
  del->setToolTip(t.text(tx::commonDelete));
  del->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commonDelete), contact.name));
  row->setTrailing(badge, {edit, del});
  return row;
}

void ContactsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_view) {
    // deleteLater() waits for the event loop, so until then the old view would stand beside the
    // new one; a hidden widget takes no room in the layout.
    m_view->hide();
    m_view->deleteLater();
  }
  // The spinner is for an empty book only. While a reload runs over known contacts, they stay on
  // the page.
  if (m_controller->loading() && m_controller->items().isEmpty()) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("contacts-loading"));
    auto* l = new QVBoxLayout(holder);
    l->addWidget(new HalvixSpinner(28, holder), 0, Qt::AlignCenter);
    m_view = holder;
    m_bodyLayout->addWidget(holder);
    return;
  }
  QPointer<ContactsScreen> self(this);
  QPointer<ContactsController> controller(m_controller);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);

  // Taken once, so that the count, the remove button and the rows below agree with each other.
  const QList<Contact> google = m_controller->googleContacts();
  auto* panel = new HvSurface(nullptr, content);
  panel->setObjectName(QStringLiteral("contacts-google"));
  auto* panelInner = new QWidget(panel);
  auto* pv = new QVBoxLayout(panelInner);
  pv->setContentsMargins(12, 10, 12, 10);
  pv->addWidget(contactText(t.text(tx::commConnGoogleContacts), 700, 15, c.text, panelInner));
  auto* hint = contactText(google.isEmpty() ? t.text(tx::commConnImportGoogleHint)
                                            : t.text(tx::commConnGoogleContactsImported, static_cast<int>(google.size())),
                           400, 13, c.textMuted, panelInner);
  hint->setObjectName(QStringLiteral("contacts-google-count"));
  pv->addWidget(hint);
  // The two buttons wrap onto a second line where their words are long.
  auto* buttonRow = new QWidget(panelInner);
  auto* buttons = new HalvixFlowLayout(8, 8, buttonRow);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(contactButton(QStringLiteral("contacts-sync-google"), t.text(tx::commConnSyncGoogle), HalvixButtonVariant::primary,
                                   [controller] { if (controller) fireAndForget(controller->syncGoogle(), QStringLiteral("contacts.sync")); },
                                   panelInner));
  if (!google.isEmpty())
    buttons->addWidget(contactButton(QStringLiteral("contacts-remove-all-google"), t.text(tx::commConnRemoveAllGoogle),
                                     HalvixButtonVariant::danger, [self] { if (self) self->confirmRemoveAll(true); }, panelInner));
  pv->addWidget(buttonRow);
  // Left empty here; the LazyRows callback adds the rows, which keeps them under the panel's
  // buttons.
  auto* googleRows = new QVBoxLayout;
  pv->addLayout(googleRows);
  panel->setChild(panelInner);
  column->addWidget(panel);

  const QList<Contact> own = m_controller->ownContacts();
  auto* header = new QHBoxLayout;
  header->addWidget(contactText(t.text(tx::commConnMyContacts), 700, 15, c.text, content), 1);
  if (!own.isEmpty())
    header->addWidget(contactButton(QStringLiteral("contacts-remove-all"), t.text(tx::commConnRemoveAll), HalvixButtonVariant::ghost,
                                    [self] { if (self) self->confirmRemoveAll(false); }, content));
  column->addLayout(header);
  if (own.isEmpty()) {
    auto* none = contactText(t.text(tx::commConnNoContactsYet), 400, 13, c.textMuted, content);
    none->setObjectName(QStringLiteral("contacts-empty"));
    column->addWidget(none);
  }
  auto* ownList = new QWidget(content);
  ownList->setObjectName(QStringLiteral("contacts-own"));
  auto* ol = new QVBoxLayout(ownList);
  ol->setContentsMargins(0, 0, 0, 0);
  // The rows bring their own margins and line, so spacing here would part the line from the next
  // row.
  ol->setSpacing(0);
  column->addWidget(ownList);
  // Takes up the spare height, so a short book stays at the top rather than being spread over the
  // page.
  column->addStretch(1);
  // Made in the page, and the rows in their lists, so that each is styled once.
  QScrollArea* scroll = clearScrollArea(content, m_bodyLayout->parentWidget());
  // Rows are made about a screenful at a time as the page nears the end of
  // what is made, the panel's first and then the page's own, so a long
  // cached book shows at once.
  new LazyRows(scroll, google.size() + own.size(), [self, panelInner, googleRows, ownList, ol, google, own](qsizetype i) -> QWidget* {
    if (!self) return nullptr;
    // With 3 Google and 5 own contacts, indexes 0 to 2 are google[0] to google[2], and 3 to 7 are
    // own[0] to own[4]. Both lists are held by value, so the indexes stay right even if the
    // controller's contacts change before the next rebuild.
    if (i < google.size()) {
      QWidget* row = self->contactRow(google[i], false, panelInner);
      googleRows->addWidget(row);
      return row;
    }
    QWidget* row = self->contactRow(own[i - google.size()], true, ownList);
    ol->addWidget(row);
    return row;
  }, kContactRowsPerStep);
  m_view = scroll;
  m_bodyLayout->addWidget(scroll);
}

void ContactsScreen::addOrEdit(const Contact* contact) {
  // Null means a new contact. The contact is copied here because the caller's pointer need not
  // last until the dialog is answered.
  const std::optional<Contact> editing = contact ? std::optional<Contact>(*contact) : std::nullopt;
  // The lambda captures nothing and takes all it needs as parameters: those are kept with the
  // coroutine, while captures would be lost with the temporary lambda at the first wait. The other
  // coroutines on this page follow the same rule.
  fireAndForget([](QPointer<ContactsScreen> page, std::optional<Contact> held) -> QCoro::Task<> {
    const AppLocalizations& t = AppLocalizations::of(page);
    const ContactSheet sheet = ContactsScreen::contactSheet(held ? &*held : nullptr, page);
    QWidget* content = sheet.content;
    const QPointer<HalvixTextField> name(sheet.name), email(sheet.email), phone(sheet.phone);
    // Shared by the callback and the coroutine. The texts are copied out on confirm, since the
    // fields may be gone with the dialog by the time the wait ends.
    auto fields = std::make_shared<ContactFields>();
    HalvixDialogOptions options;
    options.onConfirm = [fields, name, email, phone] {
      if (name) fields->name = name->text().trimmed();
      if (email) fields->email = email->text().trimmed();
      if (phone) fields->phone = phone->text().trimmed();
    };
    const QString title = held ? t.text(tx::commConnEditContact) : t.text(tx::commConnAddContact);
    const QString saveLabel = t.text(tx::commonSave);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(page, title, content, saveLabel, options);
    // Three ways to stop: the page went away, the dialog closed without an answer, or the answer
    // was no.
    if (!page || !yes || !*yes) co_return;
    if (held)
      co_await page->controller()->edit(*held, *fields);
    else
      co_await page->controller()->add(*fields);
  }(QPointer<ContactsScreen>(this), editing), QStringLiteral("contacts.add_or_edit"));
}

// The content comes without a parent and goes to the dialog; the three field pointers point into
// it, so callers that wait have to guard them.
ContactsScreen::ContactSheet ContactsScreen::contactSheet(const Contact* held, const QWidget* context) {
  const AppLocalizations& t = AppLocalizations::of(context);
  ContactSheet sheet;
  sheet.content = new QWidget;
  sheet.content->setObjectName(QStringLiteral("contact-sheet"));
  auto* col = new QVBoxLayout(sheet.content);
  auto field = [&](const char* name, const QString& label, const QString& value) {
    HalvixTextFieldOptions o;
    o.label = label;
    auto* f = new HalvixTextField(o, sheet.content);
    f->setObjectName(QString::fromLatin1(name));
    f->setText(value);
    col->addWidget(f);
    return f;
  };
  sheet.name = field("contact-field-name", t.text(tx::commConnName), held ? held->name : QString());
  sheet.email = field("contact-field-email", t.text(tx::commAuthEmail), held ? held->email.value_or(QString()) : QString());
  sheet.phone = field("contact-field-phone", t.text(tx::commAuthPhone), held ? held->phone.value_or(QString()) : QString());
  // Save waits for something to keep: a name, an e-mail or a phone (any of
  // them may stay empty, not all three).
  const QPointer<QWidget> content(sheet.content);
  const QPointer<HalvixTextField> name(sheet.name), email(sheet.email), phone(sheet.phone);
  // The Save button belongs to the dialog, not to this content, so it is looked up through the
  // parent on each run. Before the dialog has taken the content there is no parent, and the check
  // does nothing.
  const auto gate = [content, name, email, phone] {
    QWidget* panel = content ? content->parentWidget() : nullptr;
    QWidget* save = panel ? panel->findChild<QWidget*>(QStringLiteral("halvix-dialog-confirm")) : nullptr;
    if (!save) return;
    ContactFields typed;
    if (name) typed.name = name->text();
    if (email) typed.email = email->text();
    if (phone) typed.phone = phone->text();
    save->setEnabled(ContactsController::worthSaving(typed));
  };
  // Connected after the fields have their starting text, so filling them in does not run the
  // check.
  for (HalvixTextField* f : {sheet.name, sheet.email, sheet.phone})
    if (auto* edit = qobject_cast<QLineEdit*>(f->editor())) QObject::connect(edit, &QLineEdit::textChanged, edit, gate);
  // Gives Save its first state: typing has not yet happened, and the button cannot be reached
  // earlier.
  new OnShown(sheet.content, gate);
  return sheet;
}

void ContactsScreen::confirmDelete(const Contact& contact) {
  // Takes the contact by value, so the one removed is the one the question named, even if the list
  // is rebuilt while the dialog is open.
  fireAndForget([](QPointer<ContactsScreen> page, Contact held) -> QCoro::Task<> {
    const AppLocalizations& t = AppLocalizations::of(page);
    auto* body = contactText(t.text(tx::commConnDeleteContactBody, held.name), 400, 14, hv(page).text, nullptr);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    const QString title = t.text(tx::commConnDeleteContact);
    const QString deleteLabel = t.text(tx::commonDelete);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(page, title, body, deleteLabel, options);
    if (!page || !yes || !*yes) co_return;
    co_await page->controller()->remove(held);
  }(QPointer<ContactsScreen>(this), contact), QStringLiteral("contacts.delete"));
}

// True removes the Google contacts, false the user's own. The one flag picks both the wording and
// the call after the answer, so the two cannot differ.
void ContactsScreen::confirmRemoveAll(bool google) {
  fireAndForget([](QPointer<ContactsScreen> page, bool googleOnes) -> QCoro::Task<> {
    const AppLocalizations& t = AppLocalizations::of(page);
    auto* body = contactText(googleOnes ? t.text(tx::commConnRemoveGoogleBody) : t.text(tx::commConnRemoveContactsBody), 400, 14,
                             hv(page).text, nullptr);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    const QString title = googleOnes ? t.text(tx::commConnRemoveGoogleTitle) : t.text(tx::commConnRemoveContactsTitle);
    const QString removeLabel = t.text(tx::commConnRemoveAll);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(page, title, body, removeLabel, options);
    if (!page || !yes || !*yes) co_return;
    if (googleOnes)
      co_await page->controller()->removeAllGoogle();
    else
      co_await page->controller()->removeAllUser();
  }(QPointer<ContactsScreen>(this), google), QStringLiteral("contacts.remove_all"));
}

void ContactsScreen::showAddOptions() {
  fireAndForget([](QPointer<ContactsScreen> page) -> QCoro::Task<> {
    const AppLocalizations& t = AppLocalizations::of(page);
    const QString title = t.text(tx::commConnAddToContacts);
    // Captures the address of the localisation object itself, not of the local reference, so the
    // builder does not depend on this coroutine's variables.
    const HalvixBottomSheet::ContentBuilder build = [t = &t](const HalvixOverlayPresenter::Close& close) -> QWidget* {
          auto* box = new QWidget;
          auto* v = new QVBoxLayout(box);
          auto* contact = new HalvixButton(t->text(tx::commConnAddContactOption), [close] { close(QStringLiteral("contact")); },
                                           HalvixButtonVariant::secondary, HalvixButtonSize::md, box);
          contact->setObjectName(QStringLiteral("contacts-option-contact"));
          contact->setFullWidth(true);
          auto* connection = new HalvixButton(t->text(tx::commConnAddConnection), [close] { close(QStringLiteral("connection")); },
                                              HalvixButtonVariant::secondary, HalvixButtonSize::md, box);
          connection->setObjectName(QStringLiteral("contacts-option-connection"));
          connection->setFullWidth(true);
          v->addWidget(contact);
          v->addWidget(connection);
          return box;
        };
    const std::optional<QVariant> choice = co_await HalvixBottomSheet::show<QVariant>(page, build, title);
    // No choice means the sheet was closed without pressing either button.
    if (!page || !choice) co_return;
    // These words have to match the ones the two buttons pass to close(); the next dialog opens
    // after the wait for this sheet has ended.
    if (choice->toString() == u"contact") page->addOrEdit(nullptr);
    if (choice->toString() == u"connection") page->showConnectionSheet();
  }(QPointer<ContactsScreen>(this)), QStringLiteral("contacts.add_options"));
}

void ContactsScreen::showConnectionSheet() {
  // Guarded on its own, because the sheet's callbacks work with the controller and not with the
  // page.
  QPointer<ContactsController> controller(m_controller);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  fireAndForget(
      [](QPointer<ContactsScreen> page, QString title, HalvixBottomSheet::ContentBuilder build) -> QCoro::Task<> {
        (void)co_await HalvixBottomSheet::show<QVariant>(page, std::move(build), title, true);
      }(QPointer<ContactsScreen>(this), t.text(tx::commConnAddAConnection),
        [controller, t = &t, c](const HalvixOverlayPresenter::Close& close) -> QWidget* {
          auto* box = new QWidget;
          box->setObjectName(QStringLiteral("connection-sheet"));
          auto* v = new QVBoxLayout(box);
          auto* search = new HalvixSearchField(t->text(tx::commConnSearchEmailPhone), box);
          search->setObjectName(QStringLiteral("connection-sheet-search"));
          v->addWidget(search);
          auto* results = new QWidget(box);
          auto* rl = new QVBoxLayout(results);
          rl->setContentsMargins(0, 0, 0, 0);
          v->addWidget(results, 1);
          // The answer to a search can come after the sheet has closed, so the results area and
          // the field are guarded.
          QPointer<QWidget> resultsGuard(results);
          QPointer<HalvixSearchField> field(search);
          // One action for both the Enter key and the search button. The text is read on each run,
          // so it is what stands in the field at that moment.
          auto run = [controller, resultsGuard, field, t, c, close] {
            if (!controller || !field) return;
            fireAndForget([](QPointer<ContactsController> state, QPointer<QWidget> area, QString q,
                             const AppLocalizations* texts, HalvixColors colours,
                             HalvixOverlayPresenter::Close done) -> QCoro::Task<> {
              const auto found = co_await state->searchUsers(q);
              // A search that gives no list leaves the earlier results in place, as the clearing
              // comes after this.
              if (!area || !found) co_return;
              auto* layout = area->layout();
              // takeAt() hands over the layout item but not its widget, so the item is deleted
              // here and the widget separately, hidden first so that old rows do not show among
              // the new.
              while (QLayoutItem* item = layout->takeAt(0)) {
                if (QWidget* w = item->widget()) {
                  w->hide();
                  w->deleteLater();
                }
                delete item;
              }
              if (found->isEmpty())
                layout->addWidget(contactText(texts->text(tx::commConnNoUsersFound), 400, 13, colours.textMuted, area));
              int index = 0;
              for (const ConnectionSearchResult& r : *found) {
                auto* row = new QWidget(area);
                row->setObjectName(QStringLiteral("connection-sheet-result-%1").arg(index++));
                auto* line = new QHBoxLayout(row);
                line->addWidget(contactText(r.displayName(), 600, 14, colours.text, row), 1);
                const QString email = r.email.value_or(QString());
                auto* connectButton = new HalvixButton(texts->text(tx::commConnConnect), {}, HalvixButtonVariant::ghost,
                                                       HalvixButtonSize::sm, row);
                connectButton->setObjectName(QStringLiteral("connection-sheet-connect"));
                if (!email.isEmpty())
                  connectButton->setOnPressed([state, email, done] {
                    if (!state) return;
                    fireAndForget([](QPointer<ContactsController> s, QString e, HalvixOverlayPresenter::Close d) -> QCoro::Task<> {
                      const bool sent = co_await s->requestConnection(e);
                      // The sheet closes when the request was sent; otherwise it stays open with
                      // its results for another try. The value passed is dropped by the coroutine
                      // that opened the sheet.
                      if (sent) d(QVariant(true));
                    }(state, email, done), QStringLiteral("contacts.request"));
                  });
                line->addWidget(connectButton);
                layout->addWidget(row);
              }
            }(controller, resultsGuard, field->text(), t, c, close), QStringLiteral("contacts.search"));
          };
          QObject::connect(search->editor(), &QLineEdit::returnPressed, box, run);
          auto* go = new HalvixButton(t->text(tx::commConnSearch), run, HalvixButtonVariant::primary, HalvixButtonSize::sm, box);
          go->setObjectName(QStringLiteral("connection-sheet-search-button"));
          go->setFullWidth(true);
          // The button needs run and so is made last; index 1 puts it between the search field and
          // the results.
          v->insertWidget(1, go);
          return box;
        }),
      QStringLiteral("contacts.connection_sheet"));
}
