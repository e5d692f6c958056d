#pragma once

// Parses of message bodies shared by every message view of the process:
// a body shown again (scrolling back, a second thread open) costs a lookup,
// not a parse. Kept in least-recently-used order with room for 240 bodies;
// a parse is immutable and shared by the views that show it. Belongs to
// the app root (it holds no account data: only texts on screen).

#include "features/messages/data/message_text_markup.h"

#include <QString>

#include <memory>

class MessageTextCache {
public:
  static constexpr int kCapacity = 240;

  // The parse of `text` with links detected.
  static std::shared_ptr<const ParsedMessageText> parsed(const QString& text);
  static int size();
};
