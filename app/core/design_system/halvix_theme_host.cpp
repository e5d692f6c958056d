#include "core/design_system/halvix_theme_host.h"

#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_scroll_bars.h"
#include "core/design_system/halvix_shared_look_style.h"
#include "core/runtime/service_owner.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <functional>
#include <utility>

namespace {
// Lays the style sheet on the application when the first control it styles
// is polished, before that control takes its look and size. Every scroll
// area makes two bars, mostly hidden: one that may show before then takes
// the sheet's scroll bar rules as its own.
class SheetGate final : public QObject {
public:
  SheetGate(QObject* parent, std::function<void()> lay, std::function<void(QWidget*)> styleBar)
      : QObject(parent), m_lay(std::move(lay)), m_styleBar(std::move(styleBar)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Polish && type != QEvent::Show) || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->property(HalvixThemeHost::ownLookProperty).toBool()) return false;
    if (type == QEvent::Polish && styled(*widget)) {
      m_lay();
    } else if (type == QEvent::Polish && widget->inherits("QAbstractScrollArea")) {
      // An area makes its bars (and Qt polishes them) before its owner sets
      // their policies; once the area itself is polished, before it lays out
      // its page beside them, the bars that may show take the rules. A bar
      // that took them only as it showed would lay the page out twice.
      const auto* area = static_cast<const QAbstractScrollArea*>(widget);
      if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) takeRules(area->verticalScrollBar());
      if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) takeRules(area->horizontalScrollBar());
    } else if (type == QEvent::Show && widget->inherits("QScrollBar")) {
      takeRules(widget);
    }
    return false;
  }

private:
  // The sheet's type selectors; QToolTip names the tip label.
  static bool styled(const QWidget& w) {
    static const char* const types[] = {"QPushButton", "QLineEdit", "QTextEdit", "QPlainTextEdit", "QSpinBox",
                                        "QDoubleSpinBox", "QComboBox", "QMenu", "QTipLabel", "QToolBar",
                                        "QMenuBar", "QTabBar", "QDialog"};
    for (const char* type : types)
      if (w.inherits(type)) return true;
    return false;
  }

  void takeRules(QWidget* bar) {
    if (!bar || !bar->styleSheet().isEmpty()) return;
    // Under a sheet of the page's the bar keeps the order of sheets it
    // would have under the application's.
    for (const QWidget* up = bar->parentWidget(); up; up = up->parentWidget()) {
      if (!up->styleSheet().isEmpty()) {
        m_lay();
        return;
      }
    }
    m_styleBar(bar);
  }

  std::function<void()> m_lay;
  std::function<void(QWidget*)> m_styleBar;
};

// The platform's standard ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
QEasingCurve standardEaseInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}
}  // namespace

HalvixThemeHost& HalvixThemeHost::instance() { return AppRoot::current().get<HalvixThemeHost>(); }

HalvixThemeHost::HalvixThemeHost() : m_curve(standardEaseInOut()) {}

const HalvixTheme& HalvixThemeHost::theme() const {
  static const HalvixTheme empty;
  return m_target ? *m_target : empty;
}

HalvixBrightness HalvixThemeHost::effectiveBrightness() const {
  switch (m_mode) {
    case HalvixThemeMode::light: return HalvixBrightness::light;
    case HalvixThemeMode::dark: return HalvixBrightness::dark;
    case HalvixThemeMode::system: break;
  }
  return m_systemBrightness;
}

void HalvixThemeHost::setThemes(const HalvixTheme& light, const HalvixTheme& dark, HalvixThemeMode mode) {
  m_light = light;
  m_dark = dark;
  m_mode = mode;
  repick();
}

void HalvixThemeHost::setSystemBrightness(HalvixBrightness brightness) {
  if (m_systemBrightness == brightness) return;
  m_systemBrightness = brightness;
  if (m_mode == HalvixThemeMode::system && m_light) repick();
}

void HalvixThemeHost::setAnimationsEnabled(bool enabled) {
  m_animationsEnabled = enabled;
  if (!enabled && isAnimating()) {
    m_timer.cancel();
    m_current = m_target->colors;
    applyFinal();
  }
}

void HalvixThemeHost::reset() {
  m_timer.cancel();
  m_light.reset();
  m_dark.reset();
  m_target.reset();
  m_from.reset();
  m_current.reset();
  m_mode = HalvixThemeMode::system;
  m_systemBrightness = HalvixBrightness::light;
  m_animationsEnabled = true;
  m_appliedSheet.clear();
  m_sheetLaid = false;
  m_barsAlone.clear();
  delete m_sheetGate.data();
}

void HalvixThemeHost::repick() {
  if (!m_light || !m_dark) return;
  const HalvixTheme& next = effectiveBrightness() == HalvixBrightness::dark ? *m_dark : *m_light;
  HalvixFonts::ensureFamily(next.fontFamily);
  HalvixFonts::ensureFamily(next.headingFamily);
  const bool first = !m_target;
  if (!first && m_target->colors == next.colors && m_target->styleSheet() == next.styleSheet()) {
    m_target = next;
    return;
  }
  m_target = next;
  Q_EMIT themeChanged();

  // A blend needs token sets at both ends.
  if (first || !m_animationsEnabled || !m_current || !next.colors) {
    m_timer.cancel();
    m_current = next.colors;
    applyFinal();
    return;
  }
  m_from = m_current;
  m_startedMs = Clock::instance().monotonicMs();
  if (!m_timer.isActive())
    m_timer = Clock::instance().startTimer(kFrame, true, this, [this] { step(); });
}

void HalvixThemeHost::step() {
  const qint64 elapsed = Clock::instance().monotonicMs() - m_startedMs;
  if (elapsed >= kTransition.count()) {
    m_timer.cancel();
    m_current = m_target->colors;
    applyFinal();
    return;
  }
  const double t = m_curve.valueForProgress(double(elapsed) / double(kTransition.count()));
  m_current = m_from->lerp(*m_target->colors, t);
  applyStep();
}

void HalvixThemeHost::applyStep() {
  if (m_applyToApp && m_current) QApplication::setPalette(HalvixThemeBuilder::paletteFor(*m_current));
  Q_EMIT colorsChanged();
}

void HalvixThemeHost::applyFinal() {
  if (m_applyToApp && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (!m_styleChosen) {
      // Fusion draws stock controls from the palette on every platform.
      m_styleChosen = true;
      if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new HalvixSharedLookStyle(fusion));
      // The sheet's tall translucent thumbs, painted on this thread.
      HalvixScrollBars::install();
    }
    QApplication::setPalette(m_target->palette);
    if (QApplication::font() != m_target->font()) {
      QApplication::setFont(m_target->font());
      // The windows take the font now and hand it down to what they hold,
      // before the style sheet below is laid on: the toolkit tells them
      // later, once every widget is under the sheet, and a widget under the
      // application's sheet takes no font from its parent then, so the
      // widgets made before the first theme kept the desktop's font (and
      // loaded it besides the design's).
      for (QWidget* window : QApplication::topLevelWidgets()) {
        QEvent fontChange(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(window, &fontChange);
      }
    }
    if (m_sheetLaid) {
      const QString sheet = m_target->styleSheet();
      if (sheet != m_appliedSheet) {
        m_appliedSheet = sheet;
        qApp->setStyleSheet(sheet);
      }
    } else {
      if (!m_sheetGate) {
        // Owned by the host: it goes with it, off the application.
        auto* gate = new SheetGate(this, [this] { laySheet(); }, [this](QWidget* bar) { styleBarAlone(bar); });
        qApp->installEventFilter(gate);
        m_sheetGate = gate;
      }
      const QString bars = m_target->scrollBarSheet();
      for (const QPointer<QWidget>& bar : std::as_const(m_barsAlone))
        if (bar && bar->styleSheet() != bars) bar->setStyleSheet(bars);
    }
  }
  Q_EMIT colorsChanged();
}

void HalvixThemeHost::laySheetNow() {
  if (m_applyToApp && qobject_cast<QApplication*>(QCoreApplication::instance())) laySheet();
}

void HalvixThemeHost::laySheet() {
  if (m_sheetLaid || !m_target) return;
  m_sheetLaid = true;
  // Asked from inside the gate's own filter: it goes once that returns.
  if (m_sheetGate) {
    qApp->removeEventFilter(m_sheetGate);
    m_sheetGate->deleteLater();
  }
  m_appliedSheet = m_target->styleSheet();
  qApp->setStyleSheet(m_appliedSheet);
  // The application's sheet holds the same rules for them now.
  for (const QPointer<QWidget>& bar : std::as_const(m_barsAlone))
    if (bar) bar->setStyleSheet(QString());
  m_barsAlone.clear();
}

void HalvixThemeHost::styleBarAlone(QWidget* bar) {
  if (m_sheetLaid || !m_target) return;
  m_barsAlone.append(bar);
  bar->setStyleSheet(m_target->scrollBarSheet());
}
