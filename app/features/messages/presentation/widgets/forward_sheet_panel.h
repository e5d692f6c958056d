#pragma once

// The frame both forward sheets share: a title with a close button, a
// search field, the list of targets in two sections with tick boxes, and a
// send button that counts the ticked targets. Filtering never changes what
// is ticked; send closes the sheet with the ticked keys in the order they
// were ticked, and the close button or Escape with nothing.

#include "features/messages/presentation/widgets/message_sheet_panel.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"

#include "core/design_system/halvix_tokens.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class HalvixButton;
class HalvixSearchField;
class QLabel;
class QScrollArea;
class QVBoxLayout;

struct ForwardSheetEntry {
  QString key;         // selection key, one per target
  QString objectName;  // the row's element key, when it has one
  bool firstSection = false;  // the groups, listed before the rest
  QString title;
  QString subtitle;  // none when empty
  QStringList searchable;  // what a query is looked for in
  std::function<QWidget*()> leading;
};

struct ForwardSheetLook {
  QString objectName;
  QString title;
  QString firstHeading, secondHeading;
  bool headingsOnlyWhenBoth = false;
  bool upperCaseHeadings = false;
  QString searchKey, sendKey;
};

inline constexpr int kForwardAvatarRadius = 18;

// Row avatars: the name's first letter, or a glyph, on a soft accent disc.
QWidget* forwardLetterAvatar(const QString& name, int radius);
QWidget* forwardGlyphAvatar(MessagesGlyph glyph, int radius);

// A query matches when, trimmed and lower-cased, it is empty or one of the
// searchable texts holds it.
bool forwardEntryMatches(const ForwardSheetEntry& entry, const QString& query);

class ForwardSheetPanel : public MessageSheetPanel {
  Q_OBJECT
public:
  // `close` gets the ticked keys as a QStringList on send, nothing otherwise.
  // `context` is the widget the sheet opens over; it lends the look and the language.
  ForwardSheetPanel(ForwardSheetLook look, QList<ForwardSheetEntry> entries, int height,
                    std::function<void(const QVariant&)> close, const QWidget* context);

  QStringList selectedKeys() const { return m_selected; }
  void setQuery(const QString& query);
  // The keys of the rows listed now, in order.
  QStringList listedKeys() const;

private:
  void relist();
  void toggle(const QString& key);
  void refreshSend();

  ForwardSheetLook m_look;
  QList<ForwardSheetEntry> m_entries;
  std::function<void(const QVariant&)> m_close;
  HalvixColors m_colors;
  QString m_query;
  QStringList m_selected;
  QStringList m_listed;
  HalvixSearchField* m_search = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_list = nullptr;
  QVBoxLayout* m_rows = nullptr;
  QLabel* m_empty = nullptr;
  HalvixButton* m_send = nullptr;
};
