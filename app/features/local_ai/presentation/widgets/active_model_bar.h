#pragma once

// The strip at the top of a use-case page: the active model's name with its
// publisher and size (or an invitation to choose one), a chevron that turns
// into a spinner while the page is busy, and the compact memory chip. A tap
// on the row calls `onTap`, except while busy. Its colours follow the theme
// and its words the language, both as they change.

#include "features/local_ai/domain/model_entry.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace localai {

class ActiveModelBar : public QWidget {
  Q_OBJECT
public:
  ActiveModelBar(std::optional<ModelEntry> entry, std::function<void()> onTap, bool busy, QWidget* parent = nullptr);
  bool isBusy() const { return m_busy; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void render();

  std::optional<ModelEntry> m_entry;
  std::function<void()> m_onTap;
  bool m_busy;
  QWidget* m_row = nullptr;
  QLabel* m_icon = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_detail = nullptr;
  QLabel* m_chevron = nullptr;
};

}  // namespace localai
