#pragma once

// The theme in effect for the whole widget tree. It is given the light and
// dark themes of the current choice and the theme mode, picks one by mode and
// system brightness, and moves to a new pick over 300 ms (ease-in-out) by
// blending the token sets, or at once when animations are off. Components
// repaint on colorsChanged; stock widgets follow through the application
// palette (every step) and style sheet (once the move ends).
//
// The style sheet styles Qt's stock controls (push buttons, text fields,
// spin and combo boxes, menus, tool tips, tool and tab bars, dialogs, scroll
// bars). A sheet on the application puts every widget under it, matched or
// not, and each keeps its own cache of resolved rules (about 14 KB a widget),
// so the sheet is laid on only when the first such control is polished; a
// scroll bar that shows before then takes the sheet's scroll bar rules as its
// own. A screen drawn from the design's own components (the sign-in screen)
// runs without the sheet.

#include "core/design_system/halvix_theme.h"
#include "core/runtime/clock.h"

#include <QEasingCurve>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class HalvixThemeHost : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  static constexpr Millis kTransition{300};
  static constexpr Millis kFrame{16};

  static HalvixThemeHost& instance();

  void setThemes(const HalvixTheme& light, const HalvixTheme& dark, HalvixThemeMode mode);
  void setSystemBrightness(HalvixBrightness brightness);
  void setAnimationsEnabled(bool enabled);
  // Off in tests that check the tokens only; the application keeps it on.
  void setApplyToApplication(bool apply) { m_applyToApp = apply; }

  bool hasTheme() const { return m_target.has_value(); }
  // The theme picked now (the end point of a running transition).
  const HalvixTheme& theme() const;
  // The token set to paint with now: blended while a transition runs; none
  // when the theme carries no token set.
  const std::optional<HalvixColors>& colors() const { return m_current; }
  HalvixThemeMode mode() const { return m_mode; }
  HalvixBrightness systemBrightness() const { return m_systemBrightness; }
  HalvixBrightness effectiveBrightness() const;
  bool animationsEnabled() const { return m_animationsEnabled; }
  bool isAnimating() const { return m_timer.isActive(); }

  // Whether the style sheet is on the application yet.
  bool sheetLaid() const { return m_sheetLaid; }
  // For a component about to make a stock control the sheet styles: the
  // sheet goes on now, so the control takes its look as it is made. One
  // made before and restyled as the sheet comes on at its polish rebuilds
  // parts of itself (a combo box builds its popup list).
  void laySheetNow();
  // Set true on a stock control whose own style sheet already gives it the
  // whole look (a design text field's editor): it does not ask for the
  // application's sheet.
  static constexpr const char* ownLookProperty = "halvixOwnLook";

  // Tests: forget every theme and stop a transition.
  void reset();

Q_SIGNALS:
  // Every blended step, and once when a new theme is in place.
  void colorsChanged();
  // Once per new pick, at its start.
  void themeChanged();

private:
  HalvixThemeHost();
  void repick();
  void step();
  void applyStep();
  void applyFinal();
  void laySheet();
  void styleBarAlone(QWidget* bar);

  std::optional<HalvixTheme> m_light, m_dark, m_target;
  std::optional<HalvixColors> m_from, m_current;
  HalvixThemeMode m_mode = HalvixThemeMode::system;
  HalvixBrightness m_systemBrightness = HalvixBrightness::light;
  bool m_animationsEnabled = true;
  bool m_applyToApp = true;
  qint64 m_startedMs = 0;
  QEasingCurve m_curve;
  ClockTimer m_timer;
  QString m_appliedSheet;
  bool m_sheetLaid = false;
  QPointer<QObject> m_sheetGate;
  QList<QPointer<QWidget>> m_barsAlone;
  bool m_styleChosen = false;
};
