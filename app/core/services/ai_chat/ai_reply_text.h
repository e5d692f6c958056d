#pragma once

// An assistant's reply as the user reads it. Some engines answer with a
// JSON object (or one in a ```json fence) instead of prose: its text field
// is the answer; an object without one is shown as a code block, never as
// raw braces in a sentence.

#include <QString>

namespace AiReplyText {

QString readable(const QString& reply);

}  // namespace AiReplyText
