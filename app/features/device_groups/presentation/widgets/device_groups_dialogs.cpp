/*
 * Asks the manager's questions with modal overlays, each in a coroutine that waits until its
 * overlay closes. Both name questions share askName, which builds its own request so that a blank
 * name can be refused; the delete question uses a ready dialog, and the two lists are bottom
 * sheets around a SheetBody. The name dialog and the sheets hand back a QVariant, where an invalid
 * one means that nothing was chosen and becomes a null optional. With the context widget already
 * gone, a question ends at once with null or false.
 */
#include "features/device_groups/presentation/widgets/device_groups_dialogs.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "core/shared/models/device_type.h"
#include "l10n/keys/common.h"
#include "l10n/keys/ext.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QSizePolicy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

// A sheet's content, built again in place when the language, the theme or the
// reading direction changes while it is open; what the user chose lives
// outside it and stays.
class SheetBody final : public QWidget {
public:
  using Build = std::function<void(QWidget* body, QVBoxLayout* column, const AppLocalizations& t,
                                   const HalvixColors& c)>;
  // The outer layout stays for the widget's life while rebuild() exchanges its single child, so
  // the sheet keeps holding the same widget. The first build is made here, without waiting for a
  // change.
  SheetBody(const QString& name, Build build) : m_build(std::move(build)) {
    setObjectName(name);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    new QueuedRebuild(this, [this] { rebuild(); });
    rebuild();
  }

private:
  void rebuild() {
    // The old content goes first, taking its buttons, their connections and its place in the
    // layout with it, so two generations never stand side by side. On the first build the pointer
    // is null and the delete does nothing.
    delete m_content;
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    // Words and colours are looked up at each build and passed in, so that the stored function
    // does not hold on to those of an earlier language or theme.
    m_build(m_content, column, AppLocalizations::of(this), hv(this));
    static_cast<QVBoxLayout*>(layout())->addWidget(m_content);
  }

  Build m_build;
  QPointer<QWidget> m_content;
};

// Gives the name field the keyboard as soon as its dialog is on screen, after
// the dialog has taken it for itself.
class FocusWhenShown final : public QObject {
public:
  // The field is both the watched object and the parent, so the filter goes with the field and the
  // caller need not keep a pointer to it.
  explicit FocusWhenShown(HalvixTextField* field) : QObject(field), m_field(field) { field->installEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_field && event->type() == QEvent::Show) {
      QPointer<HalvixTextField> field(m_field);
      // A zero timer fires only after control is back in the event loop, so this focus comes after
      // any that is set while the dialog is being shown.
      QTimer::singleShot(0, this, [field] {
        if (field) field->editor()->setFocus(Qt::OtherFocusReason);
      });
    }
    return QObject::eventFilter(watched, event);
  }

private:
  HalvixTextField* m_field;
};

// One entry of the options sheet: its icon and its words, Delete in the error colour.
QToolButton* optionRow(QWidget* parent, DeviceGroupsPrompt::GroupAction action, const AppLocalizations& t,
                       const HalvixColors& c) {
  using Action = DeviceGroupsPrompt::GroupAction;
  QString label;
  QPixmap icon;
  const qreal dpr = parent->devicePixelRatioF();
  const int size = 22;
  const QColor ink = action == Action::remove ? c.alert : c.text;
  switch (action) {
  case Action::assignDevices:
    label = t.text(tx::extGroupsAssignDevices);
    icon = HalvixGlyphs::svg(QStringLiteral("assets/icons/device.svg"), size, ink, dpr);
    break;
  case Action::turnAllOn:
    label = t.text(tx::extGroupsTurnAllOn);
    icon = HalvixGlyphs::pixmap(HalvixGlyph::power, size, ink, dpr);
    break;
  case Action::turnAllOff:
    label = t.text(tx::extGroupsTurnAllOff);
    icon = HalvixGlyphs::pixmap(HalvixGlyph::powerOff, size, ink, dpr);
    break;
  case Action::editName:
    label = t.text(tx::extGroupsEditName);
    icon = HalvixGlyphs::pixmap(HalvixGlyph::edit, size, ink, dpr);
    break;
  case Action::remove:
    label = t.text(tx::commonDelete);
    icon = HalvixGlyphs::pixmap(HalvixGlyph::bin, size, ink, dpr);
    break;
  }
  // The gap between icon and words lies inside the icon, on the words' side.
  const int gap = 12;
  // The pixmap is sized in device pixels but painted in logical ones once its ratio is set: at a
  // ratio of 2, 34 by 22 becomes 68 by 44 pixels. It is filled because a new QPixmap starts with
  // undefined content.
  QPixmap spaced(QSize(size + gap, size) * dpr);
  spaced.setDevicePixelRatio(dpr);
  spaced.fill(Qt::transparent);
  {
    QPainter p(&spaced);
    // Left to right, the icon sits at x 0 and the 12 free units follow it. Right to left, it
    // starts at x 12, which leaves them on the left, where the words are.
    p.drawPixmap(parent->isRightToLeft() ? gap : 0, 0, icon);
  }
  auto* row = new QToolButton(parent);
  row->setObjectName(QStringLiteral("device-groups-option-%1").arg(static_cast<int>(action)));
  row->setText(label);
  row->setIcon(QIcon(spaced));
  row->setIconSize(QSize(size + gap, size));
  row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  row->setAutoRaise(true);
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->setMinimumHeight(48);
  row->setCursor(Qt::PointingHandCursor);
  QPalette pal = row->palette();
  pal.setColor(QPalette::ButtonText, ink);
  row->setPalette(pal);
  QFont font = row->font();
  font.setWeight(QFont::Medium);
  row->setFont(font);
  return row;
}

}  // namespace

// The answer is the text as typed, neither trimmed nor compared with the old name; the controller
// does both. Null covers a missing context as well as a cancelled or dismissed dialog.
QCoro::Task<std::optional<QString>> DeviceGroupsDialogs::askName(QString title, QString text, bool withHint,
                                                                 QString confirm) {
  QPointer<QWidget> context = m_context;
  if (!context) co_return std::nullopt;
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("device-groups-name");
  request.build = [context, title, text, withHint, confirm](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    const AppLocalizations& t = AppLocalizations::of(context);
    HalvixTextFieldOptions options;
    options.label = t.text(tx::extGroupsNameLabel);
    if (withHint) options.hint = t.text(tx::extGroupsNameHint);
    auto* field = new HalvixTextField(options);
    field->setObjectName(QStringLiteral("device-groups-name-field"));
    field->setText(text);
    new FocusWhenShown(field);
    field->setOnChanged([field](const QString& value) {
      if (!value.trimmed().isEmpty()) field->setErrorText(std::nullopt);
    });
    // The panel's own callback closes with an invalid variant whichever bool it gets, so a name
    // can leave the dialog only through the handler put on the confirm button below.
    QWidget* panel = HalvixDialog::buildPanel(title, field, confirm, HalvixDialogOptions(),
                                              [close](bool) { close(QVariant()); });
    // A blank name keeps the dialog open and says why under the field.
    if (auto* ok = panel->findChild<HalvixButton*>(QStringLiteral("halvix-dialog-confirm"))) {
      const QString required = t.text(tx::extGroupsNameRequired);
      ok->setOnPressed([field, close, required] {
        const QString name = field->text();
        if (name.trimmed().isEmpty()) {
          field->setErrorText(required);
          return;
        }
        // Trimming served the test only: " Attic " is handed over with its spaces.
        close(QVariant(name));
      });
    }
    return panel;
  };
  const QVariant answer = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // Cancelling gives an invalid variant, whose type is not QString. Testing the type and not the
  // text keeps a cancel apart from an answer.
  if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return answer.toString();
}

QCoro::Task<std::optional<QString>> DeviceGroupsDialogs::askNewGroupName() {
  if (!m_context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(m_context);
  const std::optional<QString> name = co_await askName(t.text(tx::extGroupsNewTitle), QString(), true, t.text(tx::extGroupsCreate));
  co_return name;
}

QCoro::Task<std::optional<QString>> DeviceGroupsDialogs::askGroupName(QString current) {
  if (!m_context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(m_context);
  const std::optional<QString> name = co_await askName(t.text(tx::extGroupsEditTitle), current, false, t.text(tx::commonSave));
  co_return name;
}

QCoro::Task<bool> DeviceGroupsDialogs::confirmDelete(QString groupName) {
  QPointer<QWidget> context = m_context;
  if (!context) co_return false;
  const AppLocalizations& t = AppLocalizations::of(context);
  auto* text = new QLabel(t.text(tx::extGroupsDeleteConfirm, groupName));
  // Plain text stops QLabel from guessing the format: a group name that looks like HTML is shown
  // as it is written.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  HalvixDialogOptions options;
  options.confirmVariant = HalvixButtonVariant::danger;
  const std::optional<bool> answer =
      co_await HalvixDialog::show<bool>(context, t.text(tx::extGroupsDeleteTitle), text, t.text(tx::commonDelete), options);
  // A missing answer counts as a refusal, so dismissing the dialog deletes nothing.
  co_return answer.value_or(false);
}

QCoro::Task<std::optional<DeviceGroupsPrompt::GroupAction>> DeviceGroupsDialogs::chooseGroupAction(
    DeviceGroup group, QList<GroupAction> offered) {
  QPointer<QWidget> context = m_context;
  if (!context) co_return std::nullopt;
  auto build = [offered](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    // The sheet's builder only wraps a second one, which SheetBody keeps and runs again at each
    // rebuild; offered and close are copied into it for that reason.
    return new SheetBody(QStringLiteral("device-groups-options"),
                         [offered, close](QWidget* body, QVBoxLayout* column, const AppLocalizations& t,
                                          const HalvixColors& c) {
                           column->setContentsMargins(0, 0, 0, 8);
                           column->setSpacing(0);
                           for (const GroupAction action : offered) {
                             auto* entry = optionRow(body, action, t, c);
                             // The entry is also the context of the connection, so the closure and
                             // its copy of close go when a rebuild deletes the button.
                             QObject::connect(entry, &QToolButton::clicked, entry,
                                              [close, action] { close(static_cast<int>(action)); });
                             column->addWidget(entry);
                           }
                         });
  };
  const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(context, build, group.name);
  // The action arrives as an int and assignDevices is 0, so the answer is judged by the variant's
  // validity and not by its number.
  if (!picked || !picked->isValid()) co_return std::nullopt;
  co_return static_cast<GroupAction>(picked->toInt());
}

QCoro::Task<std::optional<QSet<QString>>> DeviceGroupsDialogs::chooseDevices(DeviceGroup group,
                                                                             QList<GroupDeviceOption> options,
                                                                             QSet<QString> selection) {
  QPointer<QWidget> context = m_context;
  if (!context) co_return std::nullopt;
  // The selection under edit is shared by the checkboxes and this coroutine and lives outside the
  // widgets, so ticks survive a rebuild. Ids without an option are never touched: starting from a
  // and x with options a and b, unticking a and ticking b leaves x and b.
  auto chosen = std::make_shared<QSet<QString>>(selection);
  auto build = [chosen, options, group](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new SheetBody(QStringLiteral("device-groups-devices"), [chosen, options, group, close](
                                                                      QWidget*, QVBoxLayout* column,
                                                                      const AppLocalizations& t, const HalvixColors& c) {
      auto* heading = new QHBoxLayout;
      auto* title = new QLabel(t.text(tx::extGroupsDevicesInGroup, group.name));
      title->setTextFormat(Qt::PlainText);
      title->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(c.text.name()));
      // The count covers the whole set, ids without a checkbox included, so it can be higher than
      // the number of ticked rows.
      auto* count = new QLabel(t.text(tx::extGroupsSelectedCount, chosen->size()));
      count->setObjectName(QStringLiteral("device-groups-selected"));
      count->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
      heading->addWidget(title, 1);
      heading->addWidget(count);
      column->addLayout(heading);
      // A long list scrolls inside the sheet; each row keeps its own height.
      auto* scroll = new QScrollArea;
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      auto* rows = new QWidget;
      rows->setAutoFillBackground(false);
      auto* rowsColumn = new QVBoxLayout(rows);
      rowsColumn->setContentsMargins(0, 0, 0, 0);
      for (const GroupDeviceOption& option : options) {
        const QString id = option.id;
        // The family as the user reads it; a family without a label keeps its name.
        const std::optional<DeviceType> type = DeviceTypes::fromLowerWord(option.kind.toLower());
        const QString kind = type ? DeviceTypes::label(*type, t) : option.kind;
        QPointer<QLabel> counter(count);
        // The box shows only what it is given: each tap gives it the new selection.
        auto shown = std::make_shared<QPointer<HalvixCheckbox>>();
        // The callback needs the very box it is passed to, which does not exist yet. It captures a
        // shared slot that is filled right after construction; the slot holds a QPointer and so
        // does not own the box.
        auto* box = new HalvixCheckbox(chosen->contains(id), [chosen, id, counter, shown](bool on) {
          if (on) chosen->insert(id);
          else chosen->remove(id);
          if (*shown) (*shown)->setValue(chosen->contains(id));
          if (counter) counter->setText(AppLocalizations::of(counter).text(tx::extGroupsSelectedCount, chosen->size()));
        }, option.name + QStringLiteral(" · ") + kind);
        *shown = box;
        box->setObjectName(QStringLiteral("device-groups-device-") + id);
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        rowsColumn->addWidget(box);
      }
      // The stretch takes the spare height, so a few rows stay together at the top.
      rowsColumn->addStretch(1);
      scroll->setWidget(rows);
      scroll->viewport()->setAutoFillBackground(false);
      column->addWidget(scroll, 1);
      auto* buttons = new QHBoxLayout;
      auto* cancel = new HalvixButton(t.text(tx::commonCancel), [close] { close(QVariant()); }, HalvixButtonVariant::secondary);
      // Save sends only a marker, as the selection is already in the shared set; cancel sends an
      // invalid variant, and the edits are dropped with the set.
      auto* save = new HalvixButton(t.text(tx::commonSave), [close] { close(true); });
      save->setObjectName(QStringLiteral("device-groups-devices-save"));
      buttons->addWidget(cancel);
      buttons->addWidget(save);
      column->addLayout(buttons);
    });
  };
  const std::optional<QVariant> saved = co_await HalvixBottomSheet::show<QVariant>(context, build, QString(), true);
  if (!saved || !saved->isValid()) co_return std::nullopt;
  co_return QSet<QString>(*chosen);
}
