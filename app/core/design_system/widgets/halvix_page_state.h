#pragma once

// Where a page shows its data, in one of four states: a spinner (with a
// caption, when the page gives one) while the data loads, what went wrong
// with a button to try again, what stands in for no data, or the page's own
// content. The page says which state holds after each change of its data
// and keeps only its content's drawing; the states' parts are named after
// the page ("<name>-loading" with its "<name>-loading-text", "<name>-error"
// with its "<name>-error-text" and "<name>-retry", "<name>-empty") so its
// tests find them as before.

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class HalvixButton;
class QLabel;
class QStackedLayout;

class HalvixPageState : public QWidget {
  Q_OBJECT
public:
  enum class State { loading, error, empty, content };

  // Takes `content` (may be set later) and starts loading.
  explicit HalvixPageState(const QString& name, QWidget* content = nullptr, QWidget* parent = nullptr);

  void setContent(QWidget* content);
  QWidget* content() const { return m_content; }

  void showLoading();
  // A line under the spinner saying what loads; empty shows the spinner alone.
  void setLoadingCaption(const QString& caption);
  // `retry` runs when the button is pressed; without it the page shows no button.
  void showError(const QString& message, const QString& retryLabel = {}, std::function<void()> retry = {});
  // What went wrong, titled and with its icon, as the page's empty states
  // look; the button runs `retry`, and there is none without it.
  struct Failure {
    QString title;
    QString message;
    QIcon icon;
    QString retryLabel;
    std::function<void()> retry;
    // The view's name when the page knows this failure by its own ("<name>-error" without it).
    QString name;
  };
  void showError(const Failure& failure);
  // A centred muted line.
  void showEmpty(const QString& text);
  // The page's own view of no data (a HalvixEmptyState...), which this takes.
  void showEmpty(QWidget* view);
  void showContent();
  // Each state fades in over `ms` as it comes; 0 (the default) shows it at once.
  void setFade(int ms) { m_fadeMs = ms; }
  // Takes the size of the state shown rather than of the largest, so a short
  // empty state in a scrolling page leaves no blank where a long list was.
  void setSizedToShown(bool sized);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  State state() const { return m_state; }
  QString errorText() const;

private:
  void present(State state, QWidget* page);
  void setEmptyView(QWidget* view);
  void setErrorView(QWidget* view);

  QString m_name;
  State m_state = State::loading;
  QStackedLayout* m_stack = nullptr;
  QWidget* m_loading = nullptr;
  QWidget* m_spinner = nullptr;
  QLabel* m_loadingText = nullptr;
  QWidget* m_error = nullptr;
  QLabel* m_errorText = nullptr;
  HalvixButton* m_retry = nullptr;
  std::function<void()> m_onRetry;
  QString m_failureMessage;
  QWidget* m_empty = nullptr;
  QPointer<QWidget> m_content;
  int m_fadeMs = 0;
  bool m_sizedToShown = false;
};
