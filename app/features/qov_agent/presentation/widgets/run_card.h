#pragma once

// The wakes of the agent on the Activity tab, painted by one widget: per
// run a card with the time, duration and outcome, then what it received,
// decided, did and why, and the error when there is one. Only the cards in
// view are painted, so hundreds of runs cost one frame.

#include "features/qov_agent/domain/qov_agent_models.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class AppLocalizations;
class QPainter;

namespace qov_agent {

// The fonts, colours and direction the cards are drawn with, taken once
// for a whole list.
struct RunCardLook {
  QFont time, small, pill, title, body, mono;
  QColor text, textMuted, border, surface, info, primary, success, warning, alert;
  bool rtl = false;
  static RunCardLook of(const QWidget& host);
};

class RunCard {
public:
  RunCard(const AgentRun& run, const AppLocalizations& t);
  // What the card shows, for people and tests: the header, then each step.
  QStringList lines() const;
  // Measures the card `width` wide, or paints it at `top` when `painter` is
  // set (`height` as measured, when known).
  int layout(const RunCardLook& look, int width, int top, QPainter* painter, int height = -1) const;
  // Drops what was measured (the font or direction changed).
  void forget() const { m_measures.clear(); }

private:
  struct Step {
    QString title;
    const char* asset;
    int tone;  // 0 info, 1 primary, 2 success, 3 warning
    QString body;
    QStringList extra;
  };
  QString m_time;
  QString m_duration;
  QString m_outcome;
  RunOutcome m_outcomeKind = RunOutcome::success;
  QList<Step> m_steps;
  QString m_error;
  // Per text of the card in layout order: its one-line advance, and its
  // wrapped height at the width it was last wrapped at.
  struct Measure {
    int advance = -1;
    int width = -1;
    int height = 0;
  };
  mutable QList<Measure> m_measures;
};

class RunList final : public QWidget {
  Q_OBJECT
public:
  explicit RunList(const QList<RunCard>& cards, QWidget* parent = nullptr);
  int count() const { return static_cast<int>(m_cards.size()); }
  const RunCard& card(int index) const { return m_cards[index]; }
  // The card's place inside the list at its current width.
  QRect cardRect(int index) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {480, heightForWidth(480)}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void measure(int width) const;
  QList<RunCard> m_cards;
  // Card tops and heights at the width measured last.
  mutable int m_measuredWidth = -1;
  mutable QList<int> m_tops;
  mutable QList<int> m_heights;
  mutable int m_total = 0;
};

}  // namespace qov_agent
