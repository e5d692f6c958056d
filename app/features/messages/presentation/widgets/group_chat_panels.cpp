/*
 * Builds the group dialogs and sheets and turns what the user does in them into typed results.
 * Each panel comes as a pair: a build function that lays out the widget and reports through a
 * close callback, and a coroutine that wraps this builder in a presenter request, awaits the
 * answer and converts it. Answers travel as a QVariant, and an invalid one stands for no choice,
 * which becomes nullopt or false. The object name given to a panel is also the name of its
 * request, so the two have to stay the same.
 */
#include "features/messages/presentation/widgets/group_chat_panels.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/common.h"
#include "l10n/keys/group.h"
#include "l10n/keys/msg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

#include <utility>

namespace GroupPanels {
namespace {

const AppLocalizations& panelTexts() { return AppLocalizationScope::instance().current(); }

// Plain text is forced because these labels also show values handed in by callers; left to detect
// the format itself, QLabel would render anything resembling markup as rich text.
QLabel* panelLabel(const QString& text, int weight, qreal size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return label;
}

// The card a panel's content stands on, painted from the tokens: a dialog's
// rounded all round and bordered, a sheet's rounded at the top only.
class PanelCard final : public QWidget {
public:
  explicit PanelCard(bool sheet) : m_sheet(sheet) {
    // Leaves the area outside the rounded corners unfilled, as paintEvent covers only the shape
    // itself.
    setAttribute(Qt::WA_NoSystemBackground);
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }

protected:
  void paintEvent(QPaintEvent*) override {
    // Colours and measures are read at each paint, which is why a bare update() is enough when the
    // theme changes.
    const HalvixColors c = hv(this);
    const HalvixStructure& s = c.s();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_sheet) {
      const qreal r = s.cardRadius + 8;
      p.fillPath(HalvixPaint::roundedRect(QRectF(rect()), r, r, 0, 0), c.surface);
      return;
    }
    // A stroke is centred on its path, so the shape is drawn in by half the border width. With a
    // border of 2 the path runs 1 inside the edge and the stroke covers 0 to 2; without this its
    // outer half would be cut off.
    const qreal bw = s.borderWidth;
    const QPainterPath shape = HalvixPaint::roundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), s.cardRadius + 4);
    p.fillPath(shape, c.surface);
    p.strokePath(shape, QPen(c.border, bw));
  }

private:
  bool m_sheet;
};

// Returns a card without a parent, and hands its layout back through `column`, which the card
// owns. The name picks the shape: only the add-member name gives the sheet form, and every other
// name, the message info's included, gives the bordered card.
QWidget* panelFrame(const QString& name, QVBoxLayout*& column) {
  auto* panel = new PanelCard(name == QLatin1String(addMemberSheet));
  panel->setObjectName(name);
  panel->setMinimumWidth(320);
  column = new QVBoxLayout(panel);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(12);
  return panel;
}

HalvixButton* panelButton(const QString& key, const QString& label, HalvixButtonVariant variant,
                          std::function<void()> onPressed, QWidget* parent) {
  auto* button = new HalvixButton(label, std::move(onPressed), variant, HalvixButtonSize::md, parent);
  button->setObjectName(key);
  return button;
}

// The name and builder are taken by value, so the suspended coroutine owns them and doesn't depend
// on the caller's variables while the panel is open.
QCoro::Task<QVariant> presentPanel(QWidget* context, HalvixOverlayPresenter::Kind kind, QString name,
                                   HalvixOverlayPresenter::Builder build) {
  HalvixOverlayPresenter::Request request;
  request.kind = kind;
  request.name = std::move(name);
  request.build = std::move(build);
  const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  co_return result;
}

}  // namespace

// Each button copies `close` into its own handler, because the reference passed in need not
// outlive this call while the buttons do. Cancel answers with an invalid QVariant, the others with
// the words askDeleteScope looks for.
QWidget* buildDeleteScope(bool canDeleteForEveryone, const std::function<void(const QVariant&)>& close) {
  const AppLocalizations& t = panelTexts();
  const HalvixColors c = hv();
  QVBoxLayout* column = nullptr;
  QWidget* panel = panelFrame(QString::fromLatin1(deleteDialog), column);
  column->addWidget(panelLabel(t.text(tx::groupChatDeleteTitle), 700, 17, c.text, panel));
  column->addWidget(panelLabel(t.text(tx::groupChatDeleteQuestion), 400, 14, c.textMuted, panel));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(panelButton(QStringLiteral("group-delete-cancel"), t.text(tx::commonCancel), HalvixButtonVariant::ghost,
                                 [close] { close(QVariant()); }, panel));
  buttons->addWidget(panelButton(QStringLiteral("group-delete-for-me"), t.text(tx::groupChatDeleteForMe),
                                 HalvixButtonVariant::secondary, [close] { close(QStringLiteral("me")); }, panel));
  // Without this right the button is not created at all, leaving cancel and "me" as the only
  // answers the panel can give.
  if (canDeleteForEveryone)
    buttons->addWidget(panelButton(QStringLiteral("group-delete-for-everyone"), t.text(tx::groupChatDeleteForEveryone),
                                   HalvixButtonVariant::danger, [close] { close(QStringLiteral("all")); }, panel));
  column->addLayout(buttons);
  return panel;
}

QCoro::Task<std::optional<QString>> askDeleteScope(QWidget* context, bool canDeleteForEveryone) {
  const QString name = QString::fromLatin1(deleteDialog);
  HalvixOverlayPresenter::Builder build = [canDeleteForEveryone](const HalvixOverlayPresenter::Close& close) {
    return buildDeleteScope(canDeleteForEveryone, close);
  };
  const QVariant answer = co_await presentPanel(context, HalvixOverlayPresenter::Kind::dialog, name, build);
  // An invalid answer turns into an empty string here, so cancelling fails both comparisons below
  // and ends as nullopt, as does any unexpected word. A new scope needs its button in
  // buildDeleteScope and its word in this test.
  const QString scope = answer.toString();
  if (scope != QLatin1String("me") && scope != QLatin1String("all")) co_return std::nullopt;
  co_return scope;
}

QWidget* buildMessageInfo(const QList<std::pair<QString, QString>>& rows) {
  const AppLocalizations& t = panelTexts();
  const HalvixColors c = hv();
  QVBoxLayout* column = nullptr;
  QWidget* panel = panelFrame(QString::fromLatin1(messageInfo), column);
  column->addWidget(panelLabel(t.text(tx::groupChatInfoTitle), 700, 17, c.text, panel));
  for (const auto& [label, value] : rows) {
    auto* line = new QHBoxLayout;
    QLabel* name = panelLabel(label, 400, 13, c.textMuted, panel);
    // The same width for every name makes the values line up in a second column; the value label
    // takes the remaining width and wraps there.
    name->setFixedWidth(110);
    line->addWidget(name);
    line->addWidget(panelLabel(value, 400, 13, c.text, panel), 1);
    column->addLayout(line);
  }
  column->addWidget(panelLabel(t.text(tx::groupChatInfoReceiptsUnavailable), 400, 12, c.textMuted, panel));
  return panel;
}

QCoro::Task<> showMessageInfo(QWidget* context, QList<std::pair<QString, QString>> rows) {
  const QString name = QString::fromLatin1(messageInfo);
  // The close callback goes unused, since this panel has no button and nothing to answer. The rows
  // are copied into the builder, so it doesn't matter when the presenter calls it.
  HalvixOverlayPresenter::Builder build = [rows](const HalvixOverlayPresenter::Close&) { return buildMessageInfo(rows); };
  (void)co_await presentPanel(context, HalvixOverlayPresenter::Kind::sheet, name, build);
}

// Cancel and save must stay distinguishable: cancel sends an invalid QVariant, while save always
// sends a string, even an empty one.
QWidget* buildRename(const QString& currentName, const std::function<void(const QVariant&)>& close) {
  const AppLocalizations& t = panelTexts();
  const HalvixColors c = hv();
  QVBoxLayout* column = nullptr;
  QWidget* panel = panelFrame(QString::fromLatin1(renameDialog), column);
  column->addWidget(panelLabel(t.text(tx::msgGroupRenameTitle), 700, 17, c.text, panel));
  auto* field = new QLineEdit(currentName, panel);
  field->setObjectName(QStringLiteral("group-rename-field"));
  field->setPlaceholderText(t.text(tx::msgGroupNameLabel));
  // QLineEdit applies the limit to the text it already holds too, so a longer current name is
  // shown cut to 60.
  field->setMaxLength(60);
  column->addWidget(field);
  // The save handler belongs to the button, not the field, so it checks through this pointer that
  // the field still exists and sends an empty string if it doesn't.
  QPointer<QLineEdit> guard(field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(panelButton(QStringLiteral("group-rename-cancel"), t.text(tx::commonCancel), HalvixButtonVariant::ghost,
                                 [close] { close(QVariant()); }, panel));
  // Trimmed after the length limit has applied: "  Team " is sent as "Team", and a field of spaces
  // only is sent as an empty string.
  buttons->addWidget(panelButton(QStringLiteral("group-rename-save"), t.text(tx::commonSave), HalvixButtonVariant::primary,
                                 [close, guard] { close(guard ? guard->text().trimmed() : QString()); }, panel));
  column->addLayout(buttons);
  field->setFocus();
  return panel;
}

QCoro::Task<std::optional<QString>> askRename(QWidget* context, QString currentName) {
  const QString name = QString::fromLatin1(renameDialog);
  HalvixOverlayPresenter::Builder build = [currentName](const HalvixOverlayPresenter::Close& close) {
    return buildRename(currentName, close);
  };
  const QVariant answer = co_await presentPanel(context, HalvixOverlayPresenter::Kind::dialog, name, build);
  // Tests validity rather than emptiness. Cancelling gives nullopt, whereas saving a blank field
  // gives an empty string, which the caller has to handle as a name that was entered.
  if (!answer.isValid()) co_return std::nullopt;
  // Trimmed again because the presenter can be answered by something other than the save button,
  // and the result has to be trimmed either way.
  co_return answer.toString().trimmed();
}

// One tap on a row is the whole choice: it closes with that person's id, and there is no confirm
// or cancel button. An empty list of choices gives just the title above an empty scroll area.
QWidget* buildMemberPicker(const QList<MemberChoice>& choices, const std::function<void(const QVariant&)>& close) {
  const AppLocalizations& t = panelTexts();
  const HalvixColors c = hv();
  QVBoxLayout* column = nullptr;
  QWidget* panel = panelFrame(QString::fromLatin1(addMemberSheet), column);
  column->addWidget(panelLabel(t.text(tx::msgGroupAddMember), 700, 16, c.text, panel));
  // The people scroll: a sheet never grows past the window, and squeezed
  // rows would lie over each other, a tap landing on the wrong person.
  auto* scroll = new QScrollArea(panel);
  scroll->setObjectName(QStringLiteral("group-add-member-list"));
  // Lets the list widget follow the width of the scroll area, so that rows span it fully; with
  // horizontal scrolling off, a wider list couldn't be reached.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // Has no parent until setWidget below, which hands it to the scroll area.
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (const MemberChoice& choice : choices) {
    auto* row = new QPushButton(choice.label, list);
    // The id makes each row's object name distinct, so a single person's row can be found by name.
    row->setObjectName(QStringLiteral("group-add-member-") + choice.userId);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px; color: %1; }").arg(c.text.name()));
    // Copied for the handler, which runs long after the loop variable it came from is gone.
    const QString id = choice.userId;
    QObject::connect(row, &QPushButton::clicked, panel, [close, id] { close(id); });
    rows->addWidget(row);
  }
  // Takes up the spare height when there are few people, keeping the rows together at the top
  // instead of spread out.
  rows->addStretch(1);
  scroll->setWidget(list);
  // The stretch gives the list all height left under the title, so the scroll area and not the
  // title grows with the sheet.
  column->addWidget(scroll, 1);
  return panel;
}

QCoro::Task<std::optional<QString>> pickMember(QWidget* context, QList<MemberChoice> choices) {
  const QString name = QString::fromLatin1(addMemberSheet);
  // On the design's sheet, which draws its surface and handle: the list alone
  // lay bare over the dimmed page.
  const int screenHeight = context && context->window() ? context->window()->height() : 800;
  HalvixOverlayPresenter::Builder build = [choices, screenHeight](const HalvixOverlayPresenter::Close& close) {
    QWidget* picker = buildMemberPicker(choices, close);
    // The picker's own margins are dropped because it now sits inside another panel and would be
    // indented by a further 20 at the sides. The cast guards against a picker whose layout is of
    // another kind.
    if (auto* column = qobject_cast<QVBoxLayout*>(picker->layout())) column->setContentsMargins(0, 0, 0, 0);
    return HalvixBottomSheet::buildPanel(picker, QString(), false, screenHeight);
  };
  const QVariant answer = co_await presentPanel(context, HalvixOverlayPresenter::Kind::sheet, name, build);
  const QString id = answer.toString();
  // Closing without a choice yields an empty string, so an empty id always means nobody and can't
  // be used for a real member.
  if (id.isEmpty()) co_return std::nullopt;
  co_return id;
}

// The owner flag changes the wording only: the object names and the answer `true` are the same in
// both cases. Whether to delete or to leave is therefore up to the caller, who has to act on the
// same flag it passed in.
QWidget* buildLeaveOrDelete(bool owner, const std::function<void(const QVariant&)>& close) {
  const AppLocalizations& t = panelTexts();
  const HalvixColors c = hv();
  QVBoxLayout* column = nullptr;
  QWidget* panel = panelFrame(QString::fromLatin1(leaveDeleteDialog), column);
  column->addWidget(panelLabel(owner ? t.text(tx::msgGroupDeleteTitle) : t.text(tx::msgGroupLeaveTitle), 700, 17, c.text, panel));
  column->addWidget(panelLabel(owner ? t.text(tx::msgGroupDeleteConfirm) : t.text(tx::msgGroupLeaveConfirm), 400, 14, c.textMuted, panel));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(panelButton(QStringLiteral("group-leave-delete-cancel"), t.text(tx::commonCancel),
                                 HalvixButtonVariant::ghost, [close] { close(QVariant()); }, panel));
  buttons->addWidget(panelButton(QStringLiteral("group-leave-delete-confirm"),
                                 owner ? t.text(tx::commonDelete) : t.text(tx::msgGroupLeaveAction), HalvixButtonVariant::danger,
                                 [close] { close(true); }, panel));
  column->addLayout(buttons);
  return panel;
}

QCoro::Task<bool> confirmLeaveOrDelete(QWidget* context, bool owner) {
  const QString name = QString::fromLatin1(leaveDeleteDialog);
  HalvixOverlayPresenter::Builder build = [owner](const HalvixOverlayPresenter::Close& close) {
    return buildLeaveOrDelete(owner, close);
  };
  const QVariant answer = co_await presentPanel(context, HalvixOverlayPresenter::Kind::dialog, name, build);
  // Only an explicit yes counts: cancelling gives an invalid QVariant and so false, which leaves
  // the group untouched by default.
  co_return answer.isValid() && answer.toBool();
}

}  // namespace GroupPanels
