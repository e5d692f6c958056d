#pragma once

// Which AI providers the server has paused after repeated failures, how
// often they failed and when they are tried again. It reads the providers'
// health at once and every 30 s while it lives (each view on its own timer),
// applies only the latest answer, and takes no space while every provider
// is healthy or before the first answer.

#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_provider_models.h"

#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class QVBoxLayout;

class ProviderHealthView : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis refreshInterval{30000};

  explicit ProviderHealthView(QWidget* parent = nullptr);
  ~ProviderHealthView() override;

  // The cooling-down rows shown, in the server's order; empty before the first answer.
  QList<ProviderHealthState> rows() const;
  bool isLoaded() const { return m_loaded; }
  // Whether the panel has anything to show.
  bool hasRows() const { return m_loaded && !m_health.coolingDown().isEmpty(); }

  static QString label(const QString& provider, const AppLocalizations& t);
  // "soon", "in 59s", "in 59m" or "in 2h" from `now` until `until`.
  static QString relTime(const QDateTime& until, const QDateTime& now, const AppLocalizations& t);

signals:
  void healthChanged();

private:
  QCoro::Task<> load();
  void rebuild();

  AiProviderHealth m_health;
  bool m_loaded = false;
  int m_generation = 0;
  ClockTimer m_timer;
  QVBoxLayout* m_layout = nullptr;
  QWidget* m_panel = nullptr;
};
