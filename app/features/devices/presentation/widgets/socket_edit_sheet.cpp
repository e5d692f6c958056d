/*
 * Builds the socket form from top to bottom and keeps two pieces of state that decide how the icon
 * grid looks: the current query and the chosen icon. Typing in the search field and tapping an
 * icon both change one of these and then rebuild the whole grid, so no choice is ever updated in
 * place. Saving and deleting report through the close callback, and the form does not close
 * itself. A save with nothing to report shows an error on the name field instead, which the next
 * edit of the name takes away.
 */
#include "features/devices/presentation/widgets/socket_edit_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/devices/presentation/widgets/device_config_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Side of the square icon box. It fills the choice's width exactly: 64 less the 3 pixel margins on
// both sides.
constexpr int kChoiceBox = 58;

// One icon of the catalogue: the tinted icon in a rounded box over its label.
class IconChoice : public QWidget {
public:
  // The selected look is fixed here, icon tint and label weight included, so a change of selection
  // needs a new IconChoice.
  IconChoice(const QString& key, bool selected, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), m_selected(selected), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("socket-icon-") + key);
    setFixedWidth(64);
    setCursor(Qt::PointingHandCursor);
    const HalvixColors c = hv(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 0, 3, 0);
    column->setSpacing(4);
    m_box = new QWidget(this);
    m_box->setFixedSize(kChoiceBox, kChoiceBox);
    auto* boxLayout = new QHBoxLayout(m_box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(
        DeviceConfigParts::iconLabel(hvIotIconAsset(key), 26, selected ? c.primary : c.textMuted, m_box), 0,
        Qt::AlignCenter);
    column->addWidget(m_box, 0, Qt::AlignHCenter);
    QLabel* text = DeviceConfigParts::label(SocketEditSheet::iconLabel(key), 11, selected ? 700 : 500,
                                            selected ? c.primary : c.textMuted, this);
    text->setAlignment(Qt::AlignHCenter);
    // The text's own width hint is ignored, so a long label gets the 58 pixels of the column and
    // does not ask for more.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(text);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame is painted by the choice itself, beneath its child m_box. The 0.8 inset is half of
    // the 1.6 pen, which keeps the selected outline from spilling over the box's edge.
    const QRectF box = QRectF(m_box->geometry()).adjusted(0.8, 0.8, -0.8, -0.8);
    if (m_selected) {
      p.setPen(QPen(c.primary, 1.6));
      p.setBrush(DeviceConfigParts::faint(c.primary, 0.12));
    } else {
      p.setPen(QPen(c.border, 1));
      p.setBrush(c.surfaceAlt);
    }
    p.drawRoundedRect(box, 14, 14);
    if (m_selected) {
      // A 14 pixel disc that starts 16 left of the frame's right edge, which leaves 2 pixels there
      // and 2 at the top.
      const QRectF check(box.right() - 16, box.top() + 2, 14, 14);
      p.setPen(Qt::NoPen);
      p.setBrush(c.primary);
      p.drawEllipse(check);
      p.setPen(QPen(c.onPrimary, 1.6));
      p.drawLine(QPointF(check.left() + 3.5, check.center().y()), QPointF(check.center().x() - 1, check.bottom() - 4));
      p.drawLine(QPointF(check.center().x() - 1, check.bottom() - 4), QPointF(check.right() - 3, check.top() + 4));
    }
  }
  // Acts on release, and only while the pointer is still over the choice, so sliding off before
  // letting go cancels the tap.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  bool m_selected;
  std::function<void()> m_onTap;
  QWidget* m_box = nullptr;
};

}  // namespace

const QList<SocketIconGroup>& SocketEditSheet::iconCatalogue() {
  static const QList<SocketIconGroup> groups = {
      {QStringLiteral("Lighting"), {"lamp-table", "lamp-wall", "lamp-pendant", "light-strip"}},
      {QStringLiteral("Climate"), {"fan", "air-conditioner", "radiator", "humidifier"}},
      {QStringLiteral("Kitchen"), {"kettle", "coffee-maker", "toaster", "blender", "juicer"}},
      {QStringLiteral("Security"), {"lock", "camera"}},
      {QStringLiteral("Other"), {"icon_default", "radio", "power", "switch"}},
  };
  return groups;
}

QString SocketEditSheet::iconLabel(const QString& key) {
  if (key == u"icon_default") return QStringLiteral("Default");
  QStringList parts = key.split(u'-');
  // A doubled or trailing "-" gives an empty part, which has no first character to change.
  // "light-strip" becomes "Light Strip".
  for (QString& part : parts)
    if (!part.isEmpty()) part[0] = part[0].toUpper();
  return parts.join(u' ');
}

bool SocketEditSheet::matches(const QString& key, const QString& query) {
  if (query.isEmpty()) return true;
  // Label and key are both tried: "lamp t" finds "lamp-table" by its label, "lamp-t" by its key.
  if (iconLabel(key).toLower().contains(query)) return true;
  return key.toLower().contains(query);
}

// A socket with no icon, or with "default", marks the "icon_default" choice, since neither value
// is a key in the catalogue.
bool SocketEditSheet::isSelected(const QString& key, const QString& selected) {
  if (key == selected) return true;
  return key == u"icon_default" && (selected.isEmpty() || selected == u"default");
}

// m_initialIcon copies the icon before m_icon moves it away. Members are initialised in the order
// the class declares them, so swapping those declarations would copy from a moved-from string.
SocketEditSheet::SocketEditSheet(QString initialName, QString initialIcon, Close close, QWidget* parent)
    : QWidget(parent), m_initialIcon(initialIcon), m_icon(std::move(initialIcon)), m_close(std::move(close)) {
  setObjectName(QStringLiteral("socket-edit-sheet"));
  const AppLocalizations& t = AppLocalizations::of(parent);
  const HalvixColors c = hv(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(12);

  QLabel* title = DeviceConfigParts::label(t.text(tx::devicesConfigEditSocket), 18, 700, c.text, this);
  column->addWidget(title);

  HalvixTextFieldOptions nameOptions;
  nameOptions.label = t.text(tx::devicesConfigSocketNameField);
  m_name = new HalvixTextField(nameOptions, this);
  m_name->setObjectName(QStringLiteral("socket-edit-name"));
  m_name->setText(initialName);
  m_name->setOnChanged([this](const QString&) {
    if (!m_errorShown) return;
    m_errorShown = false;
    m_name->setErrorText(std::nullopt);
  });
  column->addWidget(m_name);

  column->addWidget(DeviceConfigParts::label(t.text(tx::devicesSocketIconLabel), 13, 600, c.textMuted, this));
  auto* search = new HalvixSearchField(t.text(tx::devicesConfigSearchIcons), this);
  search->setObjectName(QStringLiteral("socket-edit-search"));
  search->setOnChanged([this](const QString& text) { setQuery(text); });
  column->addWidget(search);

  // The groups get a container of their own, so a rebuild can empty its layout without touching
  // the fields and buttons. It must exist before buildIconGroups() runs.
  m_groups = new QWidget(this);
  m_groupsLayout = new QVBoxLayout(m_groups);
  m_groupsLayout->setContentsMargins(0, 0, 0, 0);
  m_groupsLayout->setSpacing(6);
  column->addWidget(m_groups);
  buildIconGroups();

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* remove = new HalvixButton(
      t.text(tx::commonDelete),
      [this] {
        if (m_close) m_close(SocketEdit::deletion());
      },
      HalvixButtonVariant::danger, HalvixButtonSize::md, this);
  remove->setObjectName(QStringLiteral("socket-edit-delete"));
  remove->setFullWidth(true);
  auto* saveButton =
      new HalvixButton(t.text(tx::commonSave), [this] { save(); }, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  saveButton->setObjectName(QStringLiteral("socket-edit-save"));
  saveButton->setFullWidth(true);
  buttons->addWidget(remove, 1);
  buttons->addWidget(saveButton, 2);
  column->addLayout(buttons);
}

// Trimming comes before the comparison, so a blank typed after "lamp" leaves the grid as it is.
void SocketEditSheet::setQuery(const QString& text) {
  const QString q = text.trimmed().toLower();
  if (q == m_query) return;
  m_query = q;
  buildIconGroups();
}

void SocketEditSheet::selectIcon(const QString& key) {
  m_icon = key;
  buildIconGroups();
}

void SocketEditSheet::save() {
  const QString name = m_name->text().trimmed();
  // An empty name passes when the icon has changed, and the edit then carries that empty name.
  // Icons are compared as plain strings, so going from "" to "icon_default" counts as a change.
  if (!name.isEmpty() || m_icon != m_initialIcon) {
    if (m_close) m_close(SocketEdit{name, m_icon, false});
    return;
  }
  m_errorShown = true;
  m_name->setErrorText(AppLocalizations::of(this).text(tx::devicesSocketEnterName));
}

void SocketEditSheet::buildIconGroups() {
  while (QLayoutItem* item = m_groupsLayout->takeAt(0)) {
    // Deletion has to wait for the event loop: a tap arrives here through selectIcon() while the
    // tapped IconChoice and its callback are still running. Each wrap takes its choices with it.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const HalvixColors c = hv(this);
  bool any = false;
  for (const SocketIconGroup& group : iconCatalogue()) {
    QStringList kept;
    for (const QString& key : group.keys)
      if (matches(key, m_query)) kept << key;
    // A group without a match is left out together with its title.
    if (kept.isEmpty()) continue;
    any = true;
    m_groupsLayout->addWidget(DeviceConfigParts::sectionTitle(group.name, std::nullopt, m_groups));
    auto* wrap = new QWidget(m_groups);
    auto* flow = new HalvixFlowLayout(10, 10, wrap);
    // The callback holds its own copy of the key, because `kept` is gone after this pass of the
    // loop.
    for (const QString& key : kept)
      flow->addWidget(new IconChoice(key, isSelected(key, m_icon), [this, key] { selectIcon(key); }, wrap));
    m_groupsLayout->addWidget(wrap);
  }
  if (!any) {
    QLabel* none =
        DeviceConfigParts::label(AppLocalizations::of(this).text(tx::devicesConfigNoIconsMatch, m_query), 13, 500, c.textMuted,
                                 m_groups);
    none->setObjectName(QStringLiteral("socket-edit-no-match"));
    m_groupsLayout->addWidget(none);
  }
}
