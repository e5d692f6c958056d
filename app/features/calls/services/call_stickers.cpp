#include "features/calls/services/call_stickers.h"

const QStringList& CallStickers::all() {
  static const QStringList stickers{
      QStringLiteral("\U0001F44D"),
      QStringLiteral("\U00002764\U0000FE0F"),
      QStringLiteral("\U0001F602"),
      QStringLiteral("\U0001F62E"),
      QStringLiteral("\U0001F622"),
      QStringLiteral("\U0001F64F"),
      QStringLiteral("\U0001F44F"),
      QStringLiteral("\U0001F525"),
      QStringLiteral("\U0001F389"),
      QStringLiteral("\U0001F60D"),
      QStringLiteral("\U0001F60E"),
      QStringLiteral("\U0001F914"),
      QStringLiteral("\U0001F605"),
      QStringLiteral("\U0001F621"),
      QStringLiteral("\U0001F44C"),
      QStringLiteral("\U0001F4AF"),
      QStringLiteral("\U0001F973"),
      QStringLiteral("\U0001F62D"),
      QStringLiteral("\U0001F929"),
      QStringLiteral("\U0001F634"),
      QStringLiteral("\U0001F91D"),
      QStringLiteral("\U0000270C\U0000FE0F"),
      QStringLiteral("\U0001F64C"),
      QStringLiteral("\U0001F494"),
      QStringLiteral("\U0001F618"),
      QStringLiteral("\U0001F923"),
      QStringLiteral("\U0001F631"),
      QStringLiteral("\U0001F92F"),
      QStringLiteral("\U0001F97A"),
      QStringLiteral("\U0001F60F"),
      QStringLiteral("\U0001F917"),
      QStringLiteral("\U0001F4AA")};
  return stickers;
}

bool CallStickers::isSticker(const QString& text) { return all().contains(text); }
