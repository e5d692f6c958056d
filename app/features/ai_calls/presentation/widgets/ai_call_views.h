#pragma once

// What is known about one AI call and what was said in it: the detail sheet
// with its fact rows and the stored transcript pane, and the live
// transcript of a call being screened. Every text from the service (callee
// labels, reasons, points, transcript lines) is shown as plain text.

#include "core/voice_assist/ai_calls_api.h"
#include "features/ai_calls/data/live_ai_calls_gateway.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppLocalizations;
class QLabel;
class QVBoxLayout;

namespace AiCallFormat {
// `pattern` is an ICU date pattern ("EEE d MMM, HH:mm"), in `localeName`'s language.
QString date(const QDateTime& time, const QString& pattern, const QString& localeName);
// "59s", "1m 0s"; no hour unit.
QString duration(const AppLocalizations& texts, qint64 seconds);
}  // namespace AiCallFormat

// The callee label (or "AI call") with the short AI badge beside it.
class AiCallTitleWithBadge : public QWidget {
public:
  explicit AiCallTitleWithBadge(const QString& title, QWidget* parent = nullptr);
};

// The lines of a stored transcript, laid out and painted as one view (a
// transcript runs to hundreds of lines): who said each (the assistant with
// the AI badge, "interrupted" when the other side did not hear it to its
// end), then the words, always as plain text.
class AiCallTranscriptLines : public QWidget {
public:
  AiCallTranscriptLines(const QList<TranscriptRecordLine>& lines, const QString& calleeLabel, QWidget* parent = nullptr);
  ~AiCallTranscriptLines() override;

  int lineCount() const;
  QString speakerAt(int index) const;
  QString textAt(int index) const;
  bool interruptedAt(int index) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  struct Row;
  void relayout(int width) const;
  void applyDirection();

  std::vector<std::unique_ptr<Row>> m_rows;
  mutable int m_laidOutWidth = -1;
  mutable int m_height = 0;
  // The heights found for the last few widths: the layouts around a scroll
  // area ask for the same handful of widths over and over before the lines
  // are shown, and each new width lays out every line.
  mutable QVarLengthArray<std::pair<int, int>, 6> m_heights;
};

// The stored transcript inside the detail sheet: loaded once, when the call
// says one is available; deletable after a confirmation.
class AiCallTranscriptPane : public QWidget {
  Q_OBJECT
public:
  AiCallTranscriptPane(AiCall call, std::shared_ptr<AiCallsGateway> gateway, QWidget* parent = nullptr);
  bool loading() const { return m_loading; }
  bool deleting() const { return m_deleting; }
  const std::optional<AiCallTranscript>& transcript() const { return m_transcript; }

private:
  QCoro::Task<> load();
  QCoro::Task<> removeTranscript();
  void rebuild();

  AiCall m_call;
  std::shared_ptr<AiCallsGateway> m_gateway;
  std::optional<AiCallTranscript> m_transcript;
  bool m_loading = false;
  bool m_deleting = false;
  QVBoxLayout* m_column = nullptr;
};

// The record of one call, in a bottom sheet of the full height.
class AiCallDetailSheet : public QWidget {
public:
  AiCallDetailSheet(const AiCall& call, std::shared_ptr<AiCallsGateway> gateway, QWidget* parent = nullptr);
  // Opens the sheet over `context`'s window; returns when it closes.
  static QCoro::Task<> open(QWidget* context, AiCall call, std::shared_ptr<AiCallsGateway> gateway);
};

// The live transcript of a call being screened: the newest line at the
// bottom, growing upwards to at most `maxHeight`. The lines are painted from
// text layouts kept per line, so a new line costs its own layout and the
// lines on screen, however many it holds.
class AiCallLiveLines;
class QScrollArea;

class AiCallTranscriptView : public QWidget {
public:
  AiCallTranscriptView(const QList<TranscriptLine>& lines, int maxHeight = 220, QString userLabel = QStringLiteral("you"),
                       QWidget* parent = nullptr);
  // Shows `lines` in place of those shown; a line that stays keeps its layout.
  void setLines(const QList<TranscriptLine>& lines);
  // What each line shows (the speaker, then the words), as plain text.
  QStringList shownTexts() const;
  // The most the lines take before they scroll.
  void setMaxHeight(int height);
  int maxHeight() const { return m_maxHeight; }

private:
  void fitHeight();

  int m_maxHeight;
  QWidget* m_listening = nullptr;
  QScrollArea* m_scroll = nullptr;
  AiCallLiveLines* m_lines = nullptr;
};
