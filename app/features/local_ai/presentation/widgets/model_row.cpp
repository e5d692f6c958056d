/*
 * Builds the card of a single catalogue model and keeps its action area in step with the model's
 * install state. The constructor lays out the name, marks, description and fact chips once, then
 * ties two triggers, the notifier's changed signal and a theme change, to renderActions(), which
 * discards the old action widgets and builds new ones for the current state. Buttons start an
 * install or a removal on the notifier without waiting, and the row redraws when the notifier
 * signals again. The first show queues one refresh of the notifier. Button callbacks that reach
 * back into the row hold guarded pointers, because the row can be deleted before they run.
 */
#include "features/local_ai/presentation/widgets/model_row.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/utils/number_text.h"
#include "features/local_ai/domain/model_meta.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/services/model_manager.h"
#include "l10n/keys/local.h"

#include <QHBoxLayout>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace localai {

namespace {

// Fixed colour of the mark on remote entries; it does not follow the theme.
const QColor kRowMuted(0x60, 0x7D, 0x8B);

// Takes a whole style sheet, unlike rowTextLabel(), so it is kept to the few labels of the failure
// box. The plain text format matters there: a failure message may hold angle brackets, which
// automatic detection could render as markup.
QLabel* rowPlainLabel(const QString& text, const QString& objectName, const QString& style) {
  auto* label = new QLabel(text);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(style);
  return label;
}

// Wrapped plain text in a font of `pixels` and `weight`; its colour comes
// from the theme, in the palette: a style sheet each would give every row's
// labels a style of their own to build.
QLabel* rowTextLabel(const QString& text, const QString& objectName, int pixels, int weight) {
  auto* label = new HalvixPlainLabel(text);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPixelSize(pixels);
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  return label;
}

// Sets both text roles, and leaves early when both already hold the colour, because setPalette()
// makes Qt process a palette change and repaint the label even where nothing would look different.
void rowTint(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  if (p.color(QPalette::WindowText) == colour && p.color(QPalette::Text) == colour) return;
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::Text, colour);
  label->setPalette(p);
}

// Draws the pixmap for the pixel ratio of `on`, so it stays sharp on a scaled screen; with a null
// `on` the ratio is 1.0. The colour is baked into the pixmap, so a theme change does not recolour
// it.
QLabel* rowGlyph(HalvixGlyph glyph, int size, const QColor& color, const QWidget* on) {
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::pixmap(glyph, size, color, on ? on->devicePixelRatioF() : 1.0));
  return icon;
}

// A small rounded box with a 12-point icon and an 11-point label. Painted,
// not styled: a row holds several, and a style sheet each made the list's
// first paint several times slower.
class RowChip final : public QWidget {
protected:
  // Uses fixed light colours in place of theme ones, which is why rowChip() gives its text a fixed
  // dark colour too.
  void paintEvent(QPaintEvent*) override {
    // The edge and the inside as two fills: a stroked outline costs the
    // raster engine several times as much, for every chip of every row.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xCF, 0xD8, 0xDC));
    p.drawRoundedRect(QRectF(rect()), 8.5, 8.5);
    p.setBrush(QColor(0xEC, 0xEF, 0xF1));
    // The inside is inset by 1 pixel and its radius is 1 smaller than the edge's (7.5 against
    // 8.5), so the visible edge stays evenly 1 pixel wide round the corners.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7.5, 7.5);
  }
};

// The text label is named after the chip with "-text" added, so a chip called
// "model-row-chip-size" holds "model-row-chip-size-text". The result has no parent until the
// caller adds it to a layout.
QWidget* rowChip(const QString& text, HalvixGlyph glyph, const QString& objectName) {
  auto* chip = new RowChip;
  chip->setObjectName(objectName);
  auto* line = new QHBoxLayout(chip);
  line->setContentsMargins(6, 3, 8, 3);
  line->setSpacing(4);
  line->addWidget(rowGlyph(glyph, 12, QColor(0x45, 0x5A, 0x64), nullptr));
  auto* label = new HalvixPlainLabel(text);
  label->setObjectName(objectName + QStringLiteral("-text"));
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPixelSize(11);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0x37, 0x47, 0x4F));
  label->setPalette(palette);
  line->addWidget(label);
  return chip;
}

// The hint's address, underlined; a click opens it.
class RowLinkLabel final : public QLabel {
public:
  RowLinkLabel(const QString& text, QUrl url) : QLabel(text), m_url(std::move(url)) {}

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    (void)openModelLink(m_url);
  }

private:
  // Kept apart from the label's text, which the failure box may shorten; a click needs the full
  // address.
  QUrl m_url;
};

// One fact chip before it becomes a widget. The key ends up in the chip's object name and is not
// shown to the user.
struct RowChipSpec {
  QString key;
  QString text;
  HalvixGlyph glyph;
};

// Decides which facts are shown and in what order. Both the card and chipTexts() read this list,
// so a change here alters both together. Size and publisher are unconditional; the other chips
// depend on the entry.
QList<RowChipSpec> rowChipSpecs(const ModelEntry& entry, std::optional<qint64> measured, const AppLocalizations& t) {
  QList<RowChipSpec> chips;
  chips.append({QStringLiteral("size"), ModelRow::formatSize(entry.sizeMb), HalvixGlyph::list});
  // A measured figure wins even when it is 0: a measured 0 gives ram 0 and drops the chip, without
  // falling back to the estimate. The estimate is used only when nothing was measured, and then
  // carries its own wording.
  const qint64 ram = measured ? *measured : entry.estimatedRuntimeMb();
  if (ram >= 1)
    chips.append({QStringLiteral("memory"),
                  measured ? t.text(tx::localAiRowRam, ModelRow::formatSize(ram)) : t.text(tx::localAiRowRamEstimate, ModelRow::formatSize(ram)),
                  HalvixGlyph::memory});
  // The context length is read out of the name and the id joined by a space. The space keeps
  // digits at the end of the name from running into digits at the start of the id. An empty result
  // means no chip.
  const QString context = formatContext(t, contextTokensFromName(entry.name + QLatin1Char(' ') + entry.id));
  if (!context.isEmpty()) chips.append({QStringLiteral("context"), context, HalvixGlyph::info});
  chips.append({QStringLiteral("publisher"), entry.publisher, HalvixGlyph::person});
  if (entry.gated) chips.append({QStringLiteral("gated"), t.text(tx::localAiModelGated), HalvixGlyph::lock});
  if (entry.modalities.contains(ModelModality::image))
    chips.append({QStringLiteral("image"), t.text(tx::localAiModalityImage), HalvixGlyph::search});
  if (entry.modalities.contains(ModelModality::audio))
    chips.append({QStringLiteral("audio"), t.text(tx::localAiModalityAudio), HalvixGlyph::spatialAudioOff});
  if (entry.modalities.contains(ModelModality::functionCalling))
    chips.append({QStringLiteral("tools"), t.text(tx::localAiModalityTools), HalvixGlyph::add});
  return chips;
}

}  // namespace

// Does nothing when `from` is null or stands in no navigator. The push runs as a detached task, so
// the caller returns without waiting for the new page or its result.
void openOnward(QWidget* from, const QString& screen) {
  const QPointer<Navigator> nav(from ? Navigator::of(from) : nullptr);
  if (!nav) return;
  RouteTarget target;
  target.screen = screen;
  // The navigator and the target are passed as parameters, not captured. A coroutine copies its
  // parameters into its own frame, while captures live in the lambda object, which is gone at the
  // end of this statement, perhaps with the coroutine still suspended.
  fireAndForget([](QPointer<Navigator> to, RouteTarget where) -> QCoro::Task<> {
    if (!to) co_return;
    std::unique_ptr<Route> route = AppRoutes::build(where);
    (void)co_await to->pushRoute(std::move(route));
  }(nav, target), QStringLiteral("localAi.onward"));
}

// The notifier is looked up with m_entry.id, not entry.id, since `entry` has been moved from by
// then. This relies on m_entry being declared before m_notifier in the class, because members are
// initialised in declaration order.
ModelRow::ModelRow(ModelEntry entry, bool isActive, std::function<void()> onSelect,
                   std::optional<qint64> measuredRuntimeMb, LocalAiScope& scope, QWidget* parent)
    : QWidget(parent),
      m_entry(std::move(entry)),
      m_active(isActive),
      m_onSelect(std::move(onSelect)),
      m_measured(measuredRuntimeMb),
      m_notifier(scope.installStatus(m_entry.id)) {
  setObjectName(QStringLiteral("model-row-") + m_entry.id);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(6);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  m_name = rowTextLabel(m_entry.name, QStringLiteral("model-row-name"), 15, 800);
  // The stretch of 1 gives the name the spare width, which pushes the marks to the card's far
  // edge.
  header->addWidget(m_name, 1);
  if (m_active) {
    QLabel* check = rowGlyph(HalvixGlyph::checkCircle, 18, QColor(0x2E, 0x7D, 0x32), this);
    check->setObjectName(QStringLiteral("model-row-active"));
    header->addWidget(check);
  }
  if (m_entry.source == CatalogSource::remote) {
    QLabel* cloud = rowGlyph(HalvixGlyph::systemUpdate, 18, kRowMuted, this);
    cloud->setObjectName(QStringLiteral("model-row-remote"));
    header->addWidget(cloud);
  }
  column->addLayout(header);
  // Without a description no label is made and m_description stays null, so later code has to test
  // it before use.
  if (!m_entry.description.isEmpty()) {
    m_description = rowTextLabel(m_entry.description, QStringLiteral("model-row-description"), 12, QFont::Normal);
    column->addWidget(m_description);
  }

  // The chips are built once, from the memory figure given to the constructor. Neither a change of
  // install state nor a change of theme rebuilds them.
  auto* chips = new QWidget;
  chips->setObjectName(QStringLiteral("model-row-chips"));
  auto* flow = new HalvixFlowLayout(6, 6, chips);
  flow->setContentsMargins(0, 2, 0, 2);
  for (const RowChipSpec& chip : rowChipSpecs(m_entry, m_measured, t))
    flow->addWidget(rowChip(chip.text, chip.glyph, QStringLiteral("model-row-chip-") + chip.key));
  column->addWidget(chips);

  // A lasting container whose contents are replaced by renderActions(). It must exist before the
  // two handlers below are connected, since both end in renderActions(), which uses its layout at
  // once.
  m_actions = new QWidget;
  m_actions->setObjectName(QStringLiteral("model-row-actions"));
  new QVBoxLayout(m_actions);
  m_actions->layout()->setContentsMargins(0, 4, 0, 0);
  column->addWidget(m_actions);
  connect(m_notifier, &InstallStatusNotifier::changed, this, [this] { renderActions(); });
  // The constructor does not call renderActions() directly; it runs from this handler and from the
  // changed signal. The actions are rebuilt here, not just repainted, because their builders read
  // theme colours into palettes and style sheets. The update() redraws the card, whose colours are
  // read while painting.
  HalvixContext::onThemeChanged(this, [this] {
    const HalvixColors c = HalvixContext::hv(this);
    rowTint(m_name, c.text);
    if (m_description) rowTint(m_description, c.textMuted);
    renderActions();
    update();
  });
}

ModelRow::~ModelRow() = default;

QString ModelRow::formatSize(qint64 mb) {
  // The figure in the digits and decimal sign of the language in effect.
  const QString locale = QLocale().name();
  if (mb < 1024) return NumberText::decimal(locale, double(mb), 0) + QStringLiteral(" MB");
  const double gb = static_cast<double>(mb) / 1024.0;
  if (gb < 10) return NumberText::decimal(locale, gb, 1) + QStringLiteral(" GB");
  return NumberText::decimal(locale, double(std::lround(gb)), 0) + QStringLiteral(" GB");
}

// Needs no row: the localizations are looked up without a widget, and the texts come from the same
// list that the card's chips are made of.
QStringList ModelRow::chipTexts(const ModelEntry& entry, std::optional<qint64> measuredRuntimeMb) {
  QStringList out;
  for (const RowChipSpec& chip : rowChipSpecs(entry, measuredRuntimeMb, AppLocalizations::of(nullptr)))
    out.append(chip.text);
  return out;
}

void ModelRow::paintEvent(QPaintEvent*) {
  // A white card with a thin border, as the border's fill with the card's
  // inside over it: a stroked outline costs the raster engine several times
  // as much for a card as wide as the list.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = HalvixContext::hv(this);
  p.setPen(Qt::NoPen);
  p.setBrush(c.border);
  p.drawRoundedRect(QRectF(rect()), 12.5, 12.5);
  p.setBrush(c.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11.5, 11.5);
}

void ModelRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag is set before the refresh is queued, so hiding and showing the row again, even before
  // the queued call has run, does not queue another.
  if (m_refreshed) return;
  m_refreshed = true;
  // After the first frame: what is on disk now.
  const QPointer<InstallStatusNotifier> notifier(m_notifier);
  const ModelEntry entry = m_entry;
  // With `this` as the context object, Qt drops the queued call if the row is destroyed first. The
  // lambda works on copies and a guarded pointer, so it does not touch the row's members and copes
  // with a notifier that has gone.
  QMetaObject::invokeMethod(
      this,
      [notifier, entry] {
        if (notifier) fireAndForget(notifier->refresh(entry), QStringLiteral("localAi.row.refresh"));
      },
      Qt::QueuedConnection);
}

// Serves both Download and Retry. Nothing here waits for the outcome or changes the buttons; the
// row redraws when the notifier emits changed.
void ModelRow::install() {
  fireAndForget(m_notifier->install(m_entry), QStringLiteral("localAi.row.install"));
}

void ModelRow::remove() {
  fireAndForget(m_notifier->remove(m_entry), QStringLiteral("localAi.row.delete"));
}

// Rebuilds the action area from scratch, so the widgets built here need no update code of their
// own. The status is read once into a local, and text, branch and progress therefore describe the
// same moment. Exactly one widget is added to the emptied layout on the paths below.
void ModelRow::renderActions() {
  QLayout* layout = m_actions->layout();
  // takeAt() hands the layout item to the caller, and deleting the item leaves its widget alive,
  // so the two are released separately. The widget goes through deleteLater() because this can run
  // inside the click of one of these very buttons, when a notifier signals during install().
  // Hiding it first keeps the old actions from showing beside the new ones until then.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const InstallStatus status = m_notifier->status();
  const QPointer<ModelRow> self(this);
  auto* line = new QWidget;
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Tested ahead of the install state, so a model that cannot run here shows the notice whatever
  // its status says. The prepared line has no parent yet and must be deleted by hand; its row
  // layout goes with it.
  if (!ModelManager::runsOnThisComputer(m_entry)) {
    // Said before anyone tries: no Download and no Retry, and the ways
    // that work from here.
    delete line;
    layout->addWidget(buildNotHere());
    return;
  }
  switch (status.state) {
    case InstallStatus::State::notInstalled: {
      auto* download = new HalvixButton(t.text(tx::localAiDownload), [self] {
        if (self) self->install();
      }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
      download->setObjectName(QStringLiteral("model-row-download"));
      download->setIcon(HalvixGlyphs::icon(HalvixGlyph::systemUpdate));
      row->addWidget(download);
      row->addStretch(1);
      // A missing address and an empty one are treated alike: no License button. The click handler
      // holds its own copy of the URL and does not depend on the row.
      if (m_entry.licenseUrl && !m_entry.licenseUrl->isEmpty()) {
        const QUrl url(*m_entry.licenseUrl);
        auto* license = new HalvixButton(t.text(tx::localAiLicense), [url] { (void)openModelLink(url); },
                                         HalvixButtonVariant::ghost, HalvixButtonSize::sm);
        license->setObjectName(QStringLiteral("model-row-license"));
        row->addWidget(license);
      }
      layout->addWidget(line);
      break;
    }
    case InstallStatus::State::downloading:
      delete line;
      layout->addWidget(buildProgress(status));
      break;
    case InstallStatus::State::installed: {
      // The button starts without an action. Only an inactive row gets one below, so pressing "In
      // use" on the task's current model does not select it again.
      auto* use = new HalvixButton(m_active ? t.text(tx::localAiInUse) : t.text(tx::localAiUse), {}, HalvixButtonVariant::primary,
                                   HalvixButtonSize::sm);
      use->setObjectName(QStringLiteral("model-row-use"));
      use->setIcon(HalvixGlyphs::icon(HalvixGlyph::power));
      if (!m_active)
        use->setOnPressed([self] {
          // Tests the row first and the callback second, since a row may have been built with an
          // empty onSelect.
          if (self && self->m_onSelect) self->m_onSelect();
        });
      row->addWidget(use);
      const EntryKind kind = ModelManager::kindOf(m_entry);
      // Entries of the platform kind can be used but offer no Delete.
      if (kind != EntryKind::platform) {
        auto* del = new HalvixButton(t.text(tx::localAiDelete), [self] {
          if (self) self->remove();
        }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
        del->setObjectName(QStringLiteral("model-row-delete"));
        del->setIcon(HalvixGlyphs::icon(HalvixGlyph::bin));
        row->addWidget(del);
      }
      row->addStretch(1);
      layout->addWidget(line);
      break;
    }
    case InstallStatus::State::installFailed:
      delete line;
      layout->addWidget(buildFailure(status));
      break;
  }
}

QWidget* ModelRow::buildNotHere() { return notHere(this); }

// Static, so the notice can stand outside a row. `owner` supplies the language, the colours and
// the navigator for the two buttons. The box is returned without a parent, and the caller has to
// place it in a layout. Its colours are set at build time; within a row, a theme change replaces
// the whole box.
QWidget* ModelRow::notHere(QWidget* owner) {
  const AppLocalizations& t = AppLocalizations::of(owner);
  const HalvixColors c = HalvixContext::hv(owner);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("model-row-not-here"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  QLabel* title = rowTextLabel(t.text(tx::localAiNotOnThisComputer), QStringLiteral("model-row-not-here-title"), 12, 600);
  rowTint(title, c.warning);
  column->addWidget(title);
  QLabel* hint = rowTextLabel(t.text(tx::localAiNotOnThisComputerHint), QStringLiteral("model-row-not-here-hint"), 12, 400);
  rowTint(hint, c.textMuted);
  column->addWidget(hint);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  // The buttons guard the owner, not the box: after the owner's deletion a press does nothing.
  const QPointer<QWidget> self(owner);
  auto* engines = new HalvixButton(t.text(tx::localAiOpenLocalEngines), [self] {
    if (self) openOnward(self, QStringLiteral("OnDeviceLlmHubScreen"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  engines->setObjectName(QStringLiteral("model-row-local-engines"));
  line->addWidget(engines);
  auto* cloud = new HalvixButton(t.text(tx::localAiOpenCloudAi), [self] {
    if (self) openOnward(self, QStringLiteral("AiHubScreen"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  cloud->setObjectName(QStringLiteral("model-row-cloud-ai"));
  line->addWidget(cloud);
  line->addStretch(1);
  column->addLayout(line);
  return box;
}

QWidget* ModelRow::buildProgress(const InstallStatus& status) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("model-row-progress"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* line = new QHBoxLayout;
  auto* spinner = new QProgressBar;
  // Equal minimum and maximum put a QProgressBar in its busy state, so this small bar moves
  // without a value whatever the percentage is.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(14, 4);
  line->addWidget(spinner);
  auto* text = new QLabel(status.percent > 0 ? t.text(tx::localAiDownloadingPercent, status.percent) : t.text(tx::localAiStartingDownload));
  text->setObjectName(QStringLiteral("model-row-progress-text"));
  text->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(HalvixContext::hv(this).primary.name()));
  line->addWidget(text, 1);
  column->addLayout(line);
  auto* bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("model-row-progress-bar"));
  bar->setTextVisible(false);
  bar->setFixedHeight(4);
  // At 0 percent the bar is busy and the text says the download is starting; from 1 percent on it
  // shows a figure. The clamp matters because QProgressBar ignores values outside its range: 130
  // becomes 100 and fills the bar, where an unclamped 130 would leave it unchanged.
  if (status.percent > 0) {
    bar->setRange(0, 100);
    bar->setValue(std::clamp(status.percent, 0, 100));
  } else {
    bar->setRange(0, 0);
  }
  column->addWidget(bar);
  return box;
}

// The failure message and Retry are shown in every case. When classify403() recognises the
// message, a banner with an explanation and a link is put above them, and a second button opening
// the same address is put beside Retry.
QWidget* ModelRow::buildFailure(const InstallStatus& status) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("model-row-failed"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const std::optional<AccessHint> hint = classify403(status.message, m_entry);
  // Picks between the two kinds of advice: a licence still to be accepted, or else a token lacking
  // a permission. It is false without a hint, and then nothing below reads it.
  const bool license = hint && hint->kind == AccessHintKind::license;
  if (hint) {
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("model-row-hint"));
    banner->setAttribute(Qt::WA_StyledBackground, true);
    // The rule is tied to the banner's object name, so its background and border do not spread to
    // the labels inside. Renaming the banner without changing the rule would lose the styling.
    banner->setStyleSheet(
        QStringLiteral("#model-row-hint { background: #FFF8E1; border: 1px solid #FFCA28; border-radius: 8px; }"));
    auto* inner = new QVBoxLayout(banner);
    inner->setContentsMargins(10, 8, 10, 8);
    inner->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->addWidget(rowGlyph(license ? HalvixGlyph::lock : HalvixGlyph::lockOpen, 16, QColor(0xB2, 0x6A, 0x00), this));
    title->addWidget(rowPlainLabel(license ? t.text(tx::localAiAccessNotGrantedTitle) : t.text(tx::localAiTokenPermMissingTitle),
                                   QStringLiteral("model-row-hint-title"),
                                   QStringLiteral("font-weight: 700; color: #6D4C00; border: none;")),
                     1);
    inner->addLayout(title);
    inner->addWidget(rowPlainLabel(license ? t.text(tx::localAiAccessNotGrantedBody) : t.text(tx::localAiTokenPermMissingBody),
                                   QStringLiteral("model-row-hint-body"),
                                   QStringLiteral("font-size: 12px; color: #6D4C00; border: none;")));
    QString shown = hint->url.toString();
    // Caps the visible address at 120 characters: a 200-character one is cut to its first 119 plus
    // an ellipsis. The link still opens the full address, which is passed separately.
    if (shown.size() > 120) shown = shown.left(119) + QChar(0x2026);
    auto* link = new RowLinkLabel(shown, hint->url);
    link->setObjectName(QStringLiteral("model-row-hint-link"));
    link->setTextFormat(Qt::PlainText);
    link->setWordWrap(true);
    link->setStyleSheet(QStringLiteral("font-size: 12px; color: #0E4AC0; text-decoration: underline; border: none;"));
    // Limits the link to about two lines of its font, so a long wrapped address cannot stretch the
    // banner.
    link->setMaximumHeight(link->fontMetrics().lineSpacing() * 2 + 2);
    link->setCursor(Qt::PointingHandCursor);
    column->addWidget(banner);
    inner->addWidget(link);
  }
  column->addWidget(rowPlainLabel(status.message, QStringLiteral("model-row-error"),
                                  QStringLiteral("font-size: 12px; color: #C62828; border: none;")));
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  const QPointer<ModelRow> self(this);
  auto* retry = new HalvixButton(t.text(tx::localAiRetry), [self] {
    if (self) self->install();
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  retry->setObjectName(QStringLiteral("model-row-retry"));
  retry->setIcon(HalvixGlyphs::icon(HalvixGlyph::restart));
  line->addWidget(retry);
  if (hint) {
    // Copied out of the hint because the hint is a local that ends with this method, while the
    // button can be pressed long afterwards.
    const QUrl url = hint->url;
    auto* open = new HalvixButton(license ? t.text(tx::localAiRequestAccess) : t.text(tx::localAiOpenTokenSettings),
                                  [url] { (void)openModelLink(url); }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    open->setObjectName(QStringLiteral("model-row-hint-open"));
    line->addWidget(open);
  }
  line->addStretch(1);
  column->addLayout(line);
  return box;
}

}  // namespace localai
