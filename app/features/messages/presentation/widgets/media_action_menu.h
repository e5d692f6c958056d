#pragma once

// The menu of a full-screen media viewer: the message's own actions (show
// it in the chat, reply, delete) and the actions on the media (save; for
// pictures a sticker), in one bottom sheet. Message actions close the sheet
// and then the viewer before they run; saving leaves the viewer open, so
// its notice shows over it.

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// An absent action hides its entry.
struct ChatMediaActions {
  std::function<void()> onShowInChat;
  std::function<void()> onReply;
  std::function<void()> onDelete;
};

class MediaActionMenu {
public:
  struct Entry {
    QString key;  // element key, "media-menu-…"
    QString label;
    QString icon;  // asset path
    bool closesViewer = false;
    bool danger = false;
    std::function<void()> run;
  };

  // In menu order; empty when nothing is offered.
  static QList<Entry> entries(QWidget* context, const std::optional<ChatMediaActions>& actions,
                              std::function<void()> onSave, std::function<void()> onCreateSticker);
  // Opens the sheet (nothing when there are no entries) and runs the chosen
  // entry; `closeViewer` leaves the viewer for the message's actions.
  static QCoro::Task<> show(QWidget* context, std::optional<ChatMediaActions> actions, std::function<void()> onSave,
                            std::function<void()> onCreateSticker, std::function<void()> closeViewer);
  // The sheet's rows, for the presenter and for tests; `choose` gets the index.
  static QWidget* buildContent(QWidget* context, const QList<Entry>& entries, const std::function<void(int)>& choose);
};
