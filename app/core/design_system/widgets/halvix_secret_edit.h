#pragma once

// A one-line field for a password, a PIN or a key. The secret is held here
// and the line edit underneath holds one mask character for each of its
// characters: whatever the edit reports of its text (to assistive
// technology, input methods, its undo list) carries masks, never the secret.
// Typing, pasting, input methods and every way of deleting edit the secret
// at the place they edit the masks. Revealed, the field shows the secret and
// holds it like any field, as it is on screen then.

#include <QLineEdit>
#include <QString>

class HalvixSecretEdit final : public QLineEdit {
  Q_OBJECT
public:
  explicit HalvixSecretEdit(QWidget* parent = nullptr);

  QString secret() const { return m_secret; }
  void setSecret(const QString& secret);
  bool isRevealed() const { return m_revealed; }
  void setRevealed(bool revealed);
  // One mask character per character of the secret.
  static QString masked(const QString& text);

Q_SIGNALS:
  // Every change of the secret, and the ones the user made.
  void secretChanged(const QString& secret);
  void secretEdited(const QString& secret);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  // Replaces the selection (or inserts at the cursor) with `text`.
  void insertSecret(const QString& text);
  void pasteSecret(bool selection);
  void reconcile();
  void showMasks();

  QString m_secret;
  QString m_pending;       // text an edit under way inserts, in place of its masks
  int m_lastLength = 0;    // masks before the edit under way
  bool m_revealed = false;
  bool m_own = false;      // the edit's text is being set from here
  bool m_edited = false;   // the change under way is the user's
};
