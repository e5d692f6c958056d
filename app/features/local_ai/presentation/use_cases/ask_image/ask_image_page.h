#pragma once

// Ask a question about a picture: the user picks an on-device model that
// takes images and a picture from the computer, which the page keeps as
// JPEG. This build has no language-model engine, so a chosen model never
// loads; asking has no action.

#include "features/local_ai/presentation/use_cases/language_model_page.h"

#include <QByteArray>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace localai {

class AskImagePage : public LanguageModelPage {
  Q_OBJECT
public:
  static constexpr int pickWidth = 1280;
  static constexpr int jpegQuality = 90;

  // `opener` stands in for the model manager's open (tests).
  explicit AskImagePage(QWidget* parent = nullptr, LocalChatController::Opener opener = {});

  // Any picture the decoder reads (the first frame of an animated one) as
  // JPEG of quality 90, without its alpha channel. Throws with the
  // decoder's words, or "Empty pixel buffer." for a picture without pixels.
  static QByteArray toJpeg(const QByteArray& bytes);

  // Asks the picture picker for one picture and keeps it; a picture that
  // cannot be read leaves the earlier one.
  QCoro::Task<> pickImage();
  const QByteArray& image() const { return m_image; }
  QString question() const;

protected:
  QWidget* createActiveView() override;
  void refreshActiveView() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void showImage();

  QByteArray m_image;
  QPlainTextEdit* m_question = nullptr;
  QLabel* m_pane = nullptr;
  QVBoxLayout* m_answer = nullptr;
};

}  // namespace localai
