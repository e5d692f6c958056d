/*
 * Builds a searchable sheet of AI models, pinned ones first and then one collapsible group per
 * provider, and hands the picked answer back to a waiting coroutine. The constructor makes the
 * pinned rows and group headers; the rows of a group come later, on demand. Typing and header
 * clicks change only the query or the set of open groups, and one refilter pass then brings
 * visibility, arrows and descriptions in line with them. Row and header widgets are matched to the
 * model lists by index, so those lists must keep their order and length while the sheet lives.
 * Locked models can be picked too, and their answer carries a marker instead of the key.
 */
#include "core/widgets/ai/ai_model_picker_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

// Colours go through the palette: a style sheet per label would make the
// first paint of a few hundred rows several times slower. The texts keep
// the process's measures: every open shows the same names and captions.
QLabel* pickerText(const QString& text, qreal px, int weight, const QColor& color) {
  auto* label = new HalvixPlainLabel(text);
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  return label;
}

// Each glyph is drawn once per colour and size for the whole sheet.
QPixmap pickerGlyph(const QString& name, int size, const QColor& color, qreal dpr) {
  static QHash<QString, QPixmap> drawn;
  // Whatever changes the pixels has to be in the key, alpha and device pixel ratio included: a
  // half-transparent locked icon and a solid one of the same name are separate entries.
  const QString key = name + u'|' + QString::number(size) + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(dpr);
  auto it = drawn.find(key);
  if (it == drawn.end()) {
    const QString asset = QStringLiteral("assets/icons/") + name + QStringLiteral(".svg");
    it = drawn.insert(key, NavGlyphs::knows(name) ? NavGlyphs::pixmap(name, size, color, dpr)
                                                  : HalvixGlyphs::svg(asset, size, color, dpr));
  }
  // Returned by value: QPixmap shares its data, so the copy is cheap and stays good when a later
  // insert moves the hash's entries.
  return *it;
}

// The box is 4 px larger than the glyph (18 gives 22 × 22) and is the same for the text fallback,
// so rows line up whichever of the two is shown.
QLabel* pickerIcon(const QString& name, int size, const QColor& color, const QString& fallback) {
  auto* label = new QLabel;
  label->setFixedSize(size + 4, size + 4);
  label->setAlignment(Qt::AlignCenter);
  if (NavGlyphs::knows(name) || HalvixGlyphs::hasAsset(QStringLiteral("assets/icons/") + name + QStringLiteral(".svg"))) {
    label->setPixmap(pickerGlyph(name, size, color, label->devicePixelRatioF()));
  } else {
    label->setText(fallback);
    HalvixPaint::styleLabel(label, label->font(), color);
  }
  return label;
}

// Cloud leaves the switch for the shared return, which also covers a value outside the
// enumerators.
QString pickerIconName(AiModelIcon icon) {
  switch (icon) {
    case AiModelIcon::autoPick:
      return QStringLiteral("bolt");
    case AiModelIcon::device:
      return QStringLiteral("devices");
    case AiModelIcon::cloud:
      break;
  }
  return QStringLiteral("cloud");
}

}  // namespace

// The arguments are moved into the members first, so the body must read m_groups and m_pinned; the
// parameters are no longer usable there.
AiModelPickerSheet::AiModelPickerSheet(QList<AiProviderGroup> groups, QList<AiModelChoice> pinned,
                                       std::function<void(QString)> onPick, QWidget* parent)
    : QWidget(parent), m_groups(std::move(groups)), m_pinned(std::move(pinned)), m_onPick(std::move(onPick)) {
  setObjectName(QStringLiteral("ai-model-picker"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The group of the current selection starts open, all others closed.
  for (const AiProviderGroup& g : m_groups)
    if (g.selectedModel()) m_open.insert(g.id);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  QLabel* title = pickerText(t.text(tx::msgChooseModelTitle), 16, 800, c.text);
  title->setObjectName(QStringLiteral("ai-model-picker-title"));
  column->addWidget(title);
  QLabel* hint = pickerText(t.text(tx::msgModelsEntitledHint), 12, 400, c.textMuted);
  hint->setWordWrap(true);
  column->addWidget(hint);
  column->addSpacing(8);
  m_search = new HalvixSearchField(t.text(tx::msgSearchModelsHint));
  m_search->setObjectName(QStringLiteral("ai-model-picker-search"));
  m_search->setOnChanged([this](const QString& text) { setQuery(text); });
  column->addWidget(m_search);
  column->addSpacing(6);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ai-model-picker-list"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The list takes the viewport's width, so long captions wrap rather than run off the side, where
  // no scroll bar would reach them.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  m_list = new QVBoxLayout(body);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(2);
  for (const AiModelChoice& p : m_pinned) {
    QWidget* row = buildRow(p, false);
    m_pinnedRows.append(row);
    m_list->addWidget(row);
  }
  // A group's rows are made when it first shows one (opened, or searched
  // for): most groups stay closed.
  m_views.reserve(m_groups.size());
  // Appended in step with m_groups, so m_views[i] belongs to m_groups[i]. The later methods index
  // both lists with one number.
  for (const AiProviderGroup& g : m_groups) {
    GroupView view;
    m_list->addWidget(buildHeader(g, view));
    m_views.append(view);
  }
  m_list->addSpacing(8);
  // Takes up the spare height, so a short or filtered list stays at the top instead of spreading
  // out.
  m_list->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  // Has to come last: it indexes the pinned rows and views filled above. It also gives the headers
  // their first arrows and builds the rows of the group that starts open.
  refilter();
}

// Fills in the view's header and expander pointers for refilter; the expander's text stays empty
// until that pass. The caption is the selected model's name, or the number of models when none is
// selected.
QWidget* AiModelPickerSheet::buildHeader(const AiProviderGroup& group, GroupView& view) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* header = new HalvixPressable;
  header->setObjectName(QStringLiteral("ai-picker-group-") + group.id);
  header->setName(group.name);
  // The callback keeps its own copy of the id and so doesn't depend on the group reference after
  // this call.
  const QString id = group.id;
  header->setOnActivate([this, id] { toggleGroup(id); });
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(6, 8, 8, 8);
  line->setSpacing(8);
  view.expander = pickerText(QString(), 14, 700, c.textMuted);
  view.expander->setFixedWidth(18);
  line->addWidget(view.expander);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  const bool locked = group.isLocked();
  QLabel* name = pickerText(group.name, 14, 700, locked ? c.textMuted : c.text);
  texts->addWidget(name);
  const std::optional<AiModelChoice> selected = group.selectedModel();
  QLabel* under = selected ? pickerText(selected->label, 11.5, 700, c.primary)
                           : pickerText(t.text(tx::msgModelsCountLabel, static_cast<int>(group.models.size())), 11.5, 400,
                                        c.textMuted);
  texts->addWidget(under);
  line->addLayout(texts, 1);
  // The lock goes before the tick: a locked group that holds the selection shows only the chip.
  if (locked) {
    line->addWidget(lockChip(group.lockReason()));
  } else if (selected) {
    line->addWidget(pickerIcon(QStringLiteral("check"), 18, c.primary, QStringLiteral("✓")));
  }
  view.header = header;
  return header;
}

// Only "needs_upgrade" gives the upgrade chip; a missing reason or any other gives the one for
// adding a key.
QWidget* AiModelPickerSheet::lockChip(const std::optional<QString>& reason) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool upgrade = reason && *reason == u"needs_upgrade";
  // Its padding comes from the style sheet, which QLabel's own measures follow.
  auto* chip = new QLabel(upgrade ? t.text(tx::msgUpgrade) : t.text(tx::msgAddKey));
  HalvixPaint::styleLabel(chip, HalvixPaint::font(QStringLiteral("Inter"), 600, 11.5), upgrade ? c.primary : c.textMuted);
  chip->setObjectName(QStringLiteral("ai-picker-lock-chip"));
  chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 3px 10px;")
                          .arg((upgrade ? c.primary : c.textMuted).name(QColor::HexArgb),
                               (upgrade ? c.primarySoft : c.surfaceAlt).name(QColor::HexArgb)));
  return chip;
}

// Locked rows stay clickable and report through the same callback. The answer is worked out now
// and copied into the callback, so the row needs nothing from the choice afterwards.
QWidget* AiModelPickerSheet::buildRow(const AiModelChoice& choice, bool indented) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool locked = !choice.available;
  auto* row = new HalvixPressable;
  row->setObjectName(QStringLiteral("ai-picker-row-") + choice.key);
  row->setName(choice.label);
  row->setSelected(choice.selected);
  const QString answer = answerFor(choice);
  row->setOnActivate([this, answer] {
    // Calling an empty std::function would throw, so a sheet without a callback ignores the click.
    if (m_onPick) m_onPick(answer);
  });
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(indented ? 18 : 6, 6, 8, 6);
  line->setSpacing(10);
  QColor iconColor = choice.selected ? c.primary : c.textMuted;
  if (locked) iconColor.setAlphaF(0.5);
  line->addWidget(pickerIcon(pickerIconName(choice.icon), 18, iconColor, QStringLiteral("•")));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  texts->addWidget(pickerText(choice.label, 14, choice.selected ? 700 : 500, locked ? c.textMuted : c.text));
  // A subtitle that is present but empty counts as given: the source label isn't used and the row
  // has no second line.
  const QString second = choice.subtitle ? *choice.subtitle : sourceLabel(t, choice);
  if (!second.isEmpty()) {
    QLabel* sub = pickerText(second, 12, 400, c.textMuted);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->setAccessibleDescription(second);
  }
  line->addLayout(texts, 1);
  if (locked)
    line->addWidget(lockChip(choice.lockReason));
  else if (choice.selected)
    line->addWidget(pickerIcon(QStringLiteral("check"), 18, c.primary, QStringLiteral("✓")));
  return row;
}

void AiModelPickerSheet::buildRows(qsizetype group) {
  GroupView& view = m_views[group];
  // Rows are built once and then only shown or hidden, so calling this on each refilter is cheap.
  if (!view.rows.isEmpty()) return;
  // The place is looked up now because groups opened earlier have shifted the layout. With the
  // header at 5, the rows go in at 6, 7, 8 and so on, in the order of the models.
  int at = m_list->indexOf(view.header) + 1;
  QWidget* before = view.header;
  for (const AiModelChoice& m : m_groups[group].models) {
    QWidget* row = buildRow(m, true);
    view.rows.append(row);
    // Inserting gives the row its parent, which the tab order below needs: both widgets must be in
    // the same window.
    m_list->insertWidget(at++, row);
    // Made late, the row would otherwise come last in the tab order.
    QWidget::setTabOrder(before, row);
    before = row;
  }
}

void AiModelPickerSheet::setQuery(const QString& text) {
  // The query is stored trimmed and in lower case, which hit() relies on. " GPT " becomes "gpt",
  // and typing a further space changes nothing and skips the refilter.
  const QString q = text.trimmed().toLower();
  if (q == m_query) return;
  m_query = q;
  refilter();
}

void AiModelPickerSheet::toggleGroup(const QString& id) {
  if (m_open.contains(id))
    m_open.remove(id);
  else
    m_open.insert(id);
  refilter();
}

bool AiModelPickerSheet::isExpanded(const AiProviderGroup& group) const {
  // A search opens groups without touching m_open, so clearing the query brings back the open and
  // closed state held there.
  return m_open.contains(group.id) || !m_query.isEmpty();
}

// An empty query hits any text, so without a search all groups and pinned rows pass.
bool AiModelPickerSheet::hit(const QString& text) const { return m_query.isEmpty() || text.toLower().contains(m_query); }

bool AiModelPickerSheet::matches(const AiProviderGroup& group) const {
  if (hit(group.name)) return true;
  for (const AiModelChoice& m : group.models)
    if (hit(m.label)) return true;
  return false;
}

QList<AiModelChoice> AiModelPickerSheet::visibleModels(const AiProviderGroup& group) const {
  // A hit on the group's own name keeps all its models, even those whose labels don't match. The
  // refilter pass applies the same rule row by row, so the two must change together.
  if (m_query.isEmpty() || hit(group.name)) return group.models;
  QList<AiModelChoice> out;
  for (const AiModelChoice& m : group.models)
    if (hit(m.label)) out.append(m);
  return out;
}

// The lock is checked before the source, so a locked model says what it needs and not where it
// would run. An unknown source gives an empty string, which buildRow takes as no second line.
QString AiModelPickerSheet::sourceLabel(const AppLocalizations& t, const AiModelChoice& choice) {
  if (!choice.available)
    return choice.lockReason && *choice.lockReason == u"needs_upgrade" ? t.text(tx::msgNotInYourPlan) : t.text(tx::msgNeedsOwnKey);
  if (choice.source == u"managed") return t.text(tx::settingsAiPriorityViaHalvix);
  if (choice.source == u"byo") return t.text(tx::settingsAiPriorityYourKey);
  if (choice.source == u"local") return t.text(tx::settingsAiPriorityLocal);
  return {};
}

QString AiModelPickerSheet::answerFor(const AiModelChoice& choice) {
  // A locked model reason "needs_upgrade" answers "__locked__|needs_upgrade"; without a reason the
  // part after the bar is empty. Callers must check for the prefix before using the answer as a
  // key.
  if (!choice.available) return QStringLiteral("__locked__|") + choice.lockReason.value_or(QString());
  return choice.key;
}

void AiModelPickerSheet::refilter() {
  const AppLocalizations& t = AppLocalizations::of(this);
  for (qsizetype i = 0; i < m_pinned.size(); ++i) m_pinnedRows[i]->setVisible(hit(m_pinned[i].label));
  for (qsizetype g = 0; g < m_groups.size(); ++g) {
    const AiProviderGroup& group = m_groups[g];
    GroupView& view = m_views[g];
    const bool shown = matches(group);
    const bool expanded = isExpanded(group);
    view.header->setVisible(shown);
    view.header->setExpandable(true, expanded);
    view.header->setAccessibleDescription(expanded ? t.text(tx::msgHideProviderModels) : t.text(tx::msgShowProviderModels));
    view.expander->setText(expanded ? QStringLiteral("⌄") : (layoutDirection() == Qt::RightToLeft ? QStringLiteral("‹")
                                                                                                    : QStringLiteral("›")));
    const bool allRows = m_query.isEmpty() || hit(group.name);
    // Must run before the loop below, which sees only rows that exist. All the group's rows are
    // made, even those the search hides, so that r means the same model in both lists.
    if (shown && expanded) buildRows(g);
    for (qsizetype r = 0; r < view.rows.size(); ++r)
      view.rows[r]->setVisible(shown && expanded && (allRows || hit(group.models[r].label)));
  }
}

QStringList AiModelPickerSheet::visibleRowKeys() const {
  QStringList out;
  // Asks isHidden, not isVisible: the latter is false for any row until the sheet itself is on
  // screen. Groups that were never opened have no rows and add nothing.
  for (qsizetype i = 0; i < m_pinned.size(); ++i)
    if (!m_pinnedRows[i]->isHidden()) out << m_pinned[i].key;
  for (qsizetype g = 0; g < m_groups.size(); ++g)
    for (qsizetype r = 0; r < m_views[g].rows.size(); ++r)
      if (!m_views[g].rows[r]->isHidden()) out << m_groups[g].models[r].key;
  return out;
}

QStringList AiModelPickerSheet::visibleGroupIds() const {
  QStringList out;
  for (qsizetype g = 0; g < m_groups.size(); ++g)
    if (!m_views[g].header->isHidden()) out << m_groups[g].id;
  return out;
}

QCoro::Task<std::optional<QString>> showAiModelPicker(QWidget* context, QList<AiProviderGroup> groups,
                                                      QList<AiModelChoice> pinned) {
  const int screenHeight = context && context->window() ? context->window()->height() : 800;
  // Groups and pinned models are captured by value, so the builder doesn't depend on this
  // coroutine's own copies.
  const HalvixBottomSheet::ContentBuilder build =
      [groups, pinned, screenHeight](const HalvixOverlayPresenter::Close& close) -> QWidget* {
        auto* sheet = new AiModelPickerSheet(groups, pinned, [close](QString key) { close(QVariant(key)); });
        // At most 85 % of the screen, the sheet's own frame included.
        sheet->setMaximumHeight(qMax(240, int(screenHeight * 0.85) - 80));
        // A window 800 high gives a minimum of 420 and a maximum of 600. At 500 both come to 345,
        // so the minimum gives way on small windows rather than exceed the maximum.
        sheet->setMinimumHeight(qMin(420, int(screenHeight * 0.85) - 80));
        return sheet;
      };
  const QString noTitle;
  const std::optional<QVariant> answer = co_await HalvixBottomSheet::show<QVariant>(context, build, noTitle, true);
  // Closing without a pick gives nullopt. A locked pick is still a value here, with its marker.
  if (!answer || !answer->isValid()) co_return std::nullopt;
  co_return answer->toString();
}
