#include "core/design_system/widgets/halvix_secret_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QList>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace {

constexpr QChar maskChar(0x2022);

QList<uint> codePoints(const QString& text) { return text.toUcs4(); }

bool onlyMasks(const QString& text) {
  for (QChar c : text)
    if (c != maskChar) return false;
  return true;
}

}  // namespace

HalvixSecretEdit::HalvixSecretEdit(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  // A drop would insert its text through the edit itself.
  setAcceptDrops(false);
  // Qt tells of a user's edit just before the change itself.
  connect(this, &QLineEdit::textEdited, this, [this] { m_edited = true; });
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!m_own) reconcile();
  });
}

QString HalvixSecretEdit::masked(const QString& text) {
  return QString(codePoints(text).size(), maskChar);
}

void HalvixSecretEdit::setSecret(const QString& secret) {
  if (secret == m_secret && text() == (m_revealed ? secret : masked(secret))) return;
  m_secret = secret;
  showMasks();
  Q_EMIT secretChanged(m_secret);
}

void HalvixSecretEdit::setRevealed(bool revealed) {
  if (revealed == m_revealed) return;
  m_revealed = revealed;
  const int cursor = cursorPosition();
  setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
  setAcceptDrops(revealed);
  showMasks();
  setCursorPosition(std::min<int>(cursor, text().size()));
}

void HalvixSecretEdit::showMasks() {
  m_own = true;
  QLineEdit::setText(m_revealed ? m_secret : masked(m_secret));
  m_own = false;
  m_lastLength = int(text().size());
}

// The edit changed its masks: the same change, made to the secret. An edit
// removes one run of characters and puts what it inserts in its place, with
// the cursor after what it inserted.
void HalvixSecretEdit::reconcile() {
  const QString now = text();
  if (m_revealed) {
    m_secret = now;
  } else if (!onlyMasks(now)) {
    // Text set on the line edit from outside: it is the whole secret.
    m_secret = now;
    showMasks();
  } else {
    const QList<uint> was = codePoints(m_secret);
    const QList<uint> inserted = codePoints(m_pending);
    const qsizetype n = inserted.size();
    const qsizetype start = cursorPosition() - n;
    const qsizetype removed = m_lastLength - now.size() + n;
    if (start < 0 || removed < 0 || start + removed > was.size()) {
      // An edit of a shape no key makes: better no secret than a wrong one.
      m_secret.clear();
      showMasks();
    } else {
      QList<uint> next = was.mid(0, start);
      next += inserted;
      next += was.mid(start + removed);
      m_secret = QString::fromUcs4(reinterpret_cast<const char32_t*>(next.constData()), next.size());
    }
  }
  m_lastLength = int(text().size());
  Q_EMIT secretChanged(m_secret);
  if (std::exchange(m_edited, false)) Q_EMIT secretEdited(m_secret);
}

void HalvixSecretEdit::insertSecret(const QString& text) {
  if (text.isEmpty() && !hasSelectedText()) return;
  if (m_revealed) {
    insert(text);
    return;
  }
  m_pending = text;
  insert(masked(text));
  m_pending.clear();
}

void HalvixSecretEdit::pasteSecret(bool selection) {
  if (isReadOnly()) return;
  QString text = QApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
  // One line, as the edit would keep it.
  text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
  insertSecret(text);
}

void HalvixSecretEdit::keyPressEvent(QKeyEvent* event) {
  if (m_revealed || isReadOnly()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    pasteSecret(false);
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Undo)) {
    // A hidden field undoes by emptying, as Qt's own password fields do.
    selectAll();
    del();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Redo)) {
    event->accept();
    return;
  }
  const QString typed = event->text();
  if (typed.isEmpty() || typed.at(0).category() == QChar::Other_Control) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  QKeyEvent masks(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                  event->nativeVirtualKey(), event->nativeModifiers(), masked(typed), event->isAutoRepeat(),
                  ushort(event->count()));
  m_pending = typed;
  QLineEdit::keyPressEvent(&masks);
  m_pending.clear();
  event->setAccepted(masks.isAccepted());
}

void HalvixSecretEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (m_revealed) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent masks(masked(event->preeditString()), event->attributes());
  masks.setCommitString(masked(event->commitString()), event->replacementStart(), event->replacementLength());
  m_pending = event->commitString();
  QLineEdit::inputMethodEvent(&masks);
  m_pending.clear();
  event->setAccepted(masks.isAccepted());
}

void HalvixSecretEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button pastes the selection on X11.
  if (!m_revealed && event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection() &&
      !isReadOnly()) {
    deselect();
    pasteSecret(true);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void HalvixSecretEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (!m_revealed) {
    // The menu's paste and undo would go round the secret.
    for (QAction* action : menu->actions()) {
      const QString name = action->objectName();
      if (name == QLatin1String("edit-paste")) {
        disconnect(action, nullptr, this, nullptr);
        connect(action, &QAction::triggered, this, [this] { pasteSecret(false); });
      } else if (name == QLatin1String("edit-undo")) {
        disconnect(action, nullptr, this, nullptr);
        action->setEnabled(!text().isEmpty() && !isReadOnly());
        connect(action, &QAction::triggered, this, [this] {
          selectAll();
          del();
        });
      } else if (name == QLatin1String("edit-redo")) {
        action->setEnabled(false);
      }
    }
  }
  menu->popup(event->globalPos());
}
