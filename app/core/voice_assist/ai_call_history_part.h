#pragma once

// The recent AI calls as a block of another page (the calls tab of the
// messages screen), made by the AI calls side of the app; a program without
// it shows no block.

class QWidget;

class AiCallHistoryPart {
public:
  virtual ~AiCallHistoryPart() = default;
  // Up to `limit` calls under `parent`. The block takes `emptyContent` (may
  // be null) as a child and shows it while it has no calls. Null when
  // nothing makes the block: `emptyContent` is then the caller's to place.
  virtual QWidget* make(int limit, QWidget* emptyContent, QWidget* parent) = 0;
};

class NoAiCallHistoryPart final : public AiCallHistoryPart {
public:
  QWidget* make(int, QWidget*, QWidget*) override { return nullptr; }
};
