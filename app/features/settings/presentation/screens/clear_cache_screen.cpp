#include "features/settings/presentation/screens/clear_cache_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/widgets/installed_models_section.h"
#include "features/settings/presentation/widgets/settings_choice_rows.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Coloured by its palette, not a style sheet of its own, and measured as the
// process keeps its texts' measures: the page is built again on every answer.
QLabel* clearText(const QString& text, const QColor& color, qreal points, int weight = QFont::Normal, QWidget* parent = nullptr) {
  auto* label = new HalvixPlainLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // The application's label font, whatever the parent's.
  QFont f = QApplication::font(label);
  f.setPointSizeF(points);
  f.setWeight(QFont::Weight(weight));
  HalvixPaint::styleLabel(label, f, color);
  return label;
}

// A category's icon centred on its soft rounded square, painted: a style
// sheet of its own would have it styled anew on every build of the page.
class ClearIconTile final : public QWidget {
public:
  ClearIconTile(QPixmap icon, QColor fill, QWidget* parent) : QWidget(parent), m_icon(std::move(icon)), m_fill(fill) {
    setFixedSize(36, 36);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const QSizeF icon = m_icon.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - icon.width()) / 2, (height() - icon.height()) / 2), m_icon);
  }

private:
  QPixmap m_icon;
  QColor m_fill;
};

QString clearKeyOf(CacheKind kind) { return CacheMaintenanceService::kindName(kind).mid(10); }

QLabel* clearSectionLabel(const QString& text, const QColor& color, const QString& key, bool spaced, QWidget* parent) {
  auto* label = clearText(text, color, 8.5, QFont::Bold, parent);
  label->setObjectName(key);
  // Spaced capitals; a joined script (Arabic, Persian) keeps its letters together.
  if (spaced) {
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(f);
  }
  return label;
}

}  // namespace

void ClearCacheScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("ClearCacheScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ClearCacheScreen; });
}

ClearCacheScreen::ClearCacheScreen(ClearCachePorts ports, InstalledModelsPorts modelPorts, QWidget* parent)
    : QWidget(parent), m_modelPorts(std::move(modelPorts)) {
  setObjectName(QStringLiteral("clear-cache-screen"));
  QPointer<ClearCacheScreen> self(this);
  if (!ports.confirm)
    ports.confirm = [self](QString title, QString message, QString label) -> QCoro::Task<bool> {
      if (!self) co_return false;
      const AppLocalizations& t = AppLocalizations::of(self);
      auto* text = clearText(message, hv(self).textMuted, 10);
      HalvixDialogOptions options;
      options.confirmVariant = HalvixButtonVariant::danger;
      options.cancelLabel = t.text(tx::commonCancel);
      const std::optional<bool> answer = co_await HalvixDialog::show<bool>(self, title, text, label, options);
      co_return answer.value_or(false);
    };
  if (!ports.showMessage)
    ports.showMessage = [self](const QString& text) {
      if (self) HalvixSnackbar::show(self, text);
    };
  m_controller = new ClearCacheController(std::move(ports), this);
  m_rebuild = new QueuedRebuild(this, [this] {
    if (!m_built) return;
    m_scaffold->setTitle(AppLocalizations::of(this).text(tx::settingsClearCacheTitle));
    rebuild();
  });
  // Until the page is made its state needs no rebuild: it is made from it.
  connect(m_controller, &ClearCacheController::changed, this, [this] {
    if (m_built) m_rebuild->schedule();
  });
  fireAndForget(m_controller->loadSizes(), QStringLiteral("cache.sizes"));
  if (parentWidget()) ensureBuilt();
}

bool ClearCacheScreen::event(QEvent* event) {
  // Made once the page stands where it is shown: a page made on its own and
  // then put into the window is styled again, widget by widget, as it moves.
  if (!m_built && (event->type() == QEvent::Polish || (event->type() == QEvent::ParentChange && parentWidget())))
    ensureBuilt();
  return QWidget::event(event);
}

void ClearCacheScreen::ensureBuilt() {
  if (m_built) return;
  m_built = true;
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsClearCacheTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.makeBody = [this](QWidget* frame) -> QWidget* {
    m_body = new QStackedWidget(frame);
    auto* spinnerPage = new QWidget(m_body);
    spinnerPage->setObjectName(QStringLiteral("clear-cache-loading"));
    auto* spin = new QVBoxLayout(spinnerPage);
    spin->addStretch(1);
    spin->addWidget(new HalvixSpinner(28, spinnerPage), 0, Qt::AlignCenter);
    spin->addStretch(1);
    m_body->addWidget(spinnerPage);
    m_list = new QScrollArea(m_body);
    m_list->setObjectName(QStringLiteral("clear-cache-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_list->viewport());
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 16, 16, 24);
    m_column->setSpacing(12);
    m_column->addStretch(1);
    m_list->setWidget(content);
    // The frame's background shows through: the scroll area would fill the
    // whole list with the same colour again on every paint.
    content->setAutoFillBackground(false);
    m_body->addWidget(m_list);
    return m_body;
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  rebuild();
}

ClearCacheScreen::~ClearCacheScreen() = default;

QWidget* ClearCacheScreen::categoryTile(const CacheCategory& category, QWidget* parent) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString key = clearKeyOf(category.kind);
  const std::optional<qint64> size = m_controller->sizeOf(category.kind);
  const bool busy = m_controller->isBusy(category.kind);
  const bool empty = size && *size <= 0;

  auto* surface = new HvSurface(nullptr, parent);
  surface->setObjectName(QStringLiteral("clear-cache-tile-") + key);
  auto* inner = new QWidget(surface);
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* icon = new ClearIconTile(SettingsChoiceRows::assetIcon(category.icon, 18, c.primary).pixmap(18, 18), c.primarySoft, inner);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* head = new QHBoxLayout;
  const Qt::Alignment side = SettingsChoiceRows::readingSide(this);
  auto* title = clearText(category.title, c.text, 10.5, QFont::DemiBold, inner);
  title->setAlignment(side);
  head->addWidget(title, 1);
  auto* sizeLabel =
      clearText(CacheMaintenanceService::humanSize(size, t.text(tx::settingsClearCacheEmpty)), c.textMuted, 10, QFont::DemiBold, inner);
  sizeLabel->setObjectName(QStringLiteral("clear-cache-size-") + key);
  sizeLabel->setWordWrap(false);
  head->addWidget(sizeLabel);
  texts->addLayout(head);
  auto* description = clearText(category.description, c.textMuted, 9, QFont::Normal, inner);
  description->setAlignment(side);
  texts->addWidget(description);
  QPointer<ClearCacheScreen> self(this);
  const CacheKind kind = category.kind;
  auto* clear = new HalvixButton(empty ? t.text(tx::settingsClearCacheEmpty) : t.text(tx::settingsClearCacheClear), [self, kind] {
    if (self) fireAndForget(self->m_controller->clearOne(kind), QStringLiteral("cache.clear_one"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm, inner);
  clear->setObjectName(QStringLiteral("clear-cache-clear-") + key);
  clear->setIcon(SettingsChoiceRows::assetIcon(QStringLiteral("trash"), 16, c.text));
  clear->setLoading(busy);
  clear->setEnabled(!busy && !empty);
  texts->addWidget(clear, 0, Qt::AlignLeading);
  row->addLayout(texts, 1);
  surface->setChild(inner);
  return surface;
}

void ClearCacheScreen::rebuild() {
  m_body->setCurrentIndex(m_controller->isLoading() ? 0 : 1);
  if (m_controller->isLoading()) return;
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_top) {
    m_column->removeWidget(m_top);
    m_top->hide();
    m_top->deleteLater();
  }
  // Made in the page, so that each part is styled once.
  m_top = new QWidget(m_column->parentWidget());
  auto* top = new QVBoxLayout(m_top);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(12);

  auto* header = new HvSurface(nullptr, m_top);
  header->setObjectName(QStringLiteral("clear-cache-header"));
  auto* headerInner = new QWidget(header);
  auto* headerRow = new QHBoxLayout(headerInner);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(12);
  auto* headerIcon = new QLabel(headerInner);
  headerIcon->setPixmap(SettingsChoiceRows::assetIcon(QStringLiteral("sparkle"), 24, c.primary).pixmap(24, 24));
  headerRow->addWidget(headerIcon, 0, Qt::AlignTop);
  auto* headerTexts = new QVBoxLayout;
  headerTexts->addWidget(clearText(t.text(tx::settingsClearCacheHeaderTitle), c.text, 11.5, QFont::Bold, headerInner));
  headerTexts->addWidget(clearText(t.text(tx::settingsClearCacheHeaderSubtitle), c.textMuted, 9.5, QFont::Normal, headerInner));
  headerRow->addLayout(headerTexts, 1);
  header->setChild(headerInner);
  header->setBackground(c.primarySoft);
  top->addWidget(header);

  auto* bar = new HvSurface(nullptr, m_top);
  auto* barInner = new QWidget(bar);
  auto* barRow = new QHBoxLayout(barInner);
  barRow->setContentsMargins(0, 0, 0, 0);
  auto* barTexts = new QVBoxLayout;
  barTexts->addWidget(clearText(t.text(tx::settingsClearCacheAllCacheLabel), c.textMuted, 9.5, QFont::Normal, barInner));
  auto* total = clearText(CacheMaintenanceService::humanSize(m_controller->total(), t.text(tx::settingsClearCacheEmpty)), c.text,
                          14, QFont::Bold, barInner);
  total->setObjectName(QStringLiteral("clear-cache-total"));
  barTexts->addWidget(total);
  barRow->addLayout(barTexts, 1);
  QPointer<ClearCacheScreen> self(this);
  auto* clearAll = new HalvixButton(t.text(tx::settingsClearCacheClearAllButton), [self] {
    if (self) fireAndForget(self->m_controller->clearAll(), QStringLiteral("cache.clear_all"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::sm, barInner);
  clearAll->setObjectName(QStringLiteral("clear-cache-clear-all"));
  clearAll->setIcon(SettingsChoiceRows::assetIcon(QStringLiteral("trash"), 16, c.onPrimary));
  clearAll->setLoading(m_controller->isClearingAll());
  barRow->addWidget(clearAll, 0, Qt::AlignVCenter);
  bar->setChild(barInner);
  top->addWidget(bar);

  const bool spaced = layoutDirection() == Qt::LeftToRight;
  top->addWidget(clearSectionLabel(t.text(tx::settingsClearCacheCachedDataSection), c.textMuted,
                                   QStringLiteral("clear-cache-cached-data"), spaced, m_top));
  for (const CacheCategory& category : CacheMaintenanceService::categories(t)) top->addWidget(categoryTile(category, m_top));
  top->addWidget(
      clearSectionLabel(t.text(tx::settingsClearCacheOnDeviceModelsSection), c.textMuted, QStringLiteral("clear-cache-models-label"),
                        spaced, m_top));
  m_column->insertWidget(0, m_top);

  // The models below are made anew after clear all, so their folders are probed again.
  if (!m_models || m_modelsGeneration != m_controller->listGeneration()) {
    if (m_models) {
      m_column->removeWidget(m_models);
      m_models->hide();
      m_models->deleteLater();
    }
    m_models = new InstalledModelsSection(m_modelPorts, m_column->parentWidget());
    m_modelsGeneration = m_controller->listGeneration();
    m_column->insertWidget(1, m_models);
  }
}
