#pragma once

// A card above the settings' privacy section inviting the user to opt in
// to usage analytics, shown on every visit until dismissed once
// ("analytics_notice_shown"). It does not change the consent: "Learn more"
// leads to the page with the switch.

#include <QWidget>

#include <qcoro/qcorotask.h>

class AnalyticsFirstRunNotice final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* preferenceKey = "analytics_notice_shown";
  explicit AnalyticsFirstRunNotice(QWidget* parent = nullptr);

  bool isShown() const { return m_visible; }
  QSize sizeHint() const override;
  void dismiss();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void check();
  QCoro::Task<> learnMore();

  bool m_visible = false;
  QWidget* m_card = nullptr;
};
