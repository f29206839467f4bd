#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

class QDialog;

namespace vx {

class Error;

// A strip the user drags to move its window, for windows without a title bar: the window
// manager moves the window until the button is released.
class WindowDragHandle : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragHandle(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A plain-text editor of one text value, monospaced, with no rich text and no automatic
// substitution of any kind. Every edit is announced with the whole text; a text given back
// keeps the user's selection (shortened to fit when the new text is shorter).
class RawTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RawTextEditor(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the whole text and gives back the last selection the user made.
    void setText(const QString& text);

Q_SIGNALS:
    void textEdited(const QString& text);

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    void edited();

    bool updating_ = false;
    bool hasSelection_ = false;
    int anchor_ = 0;
    int position_ = 0;
};

// `text` taken from data (a name, a path, a choice's label) as the text of a menu item or a
// button: each "&" doubled, so that none turns the next letter into a mnemonic.
QString mnemonicEscaped(QString text);

// Activates the application and shows a modal warning: `title` as the message, the error's
// user-facing text as the informative text, one button "OK". Returns when it is dismissed.
void showErrorAlert(QWidget* parent, const QString& title, const Error& error);
void showErrorAlert(QWidget* parent, const QString& title, const QString& localizedDescription);

// A warning that hands the user an address to open elsewhere: `title` as the message,
// `description` under it, the address as read-only text to select and copy ("Copy Address"
// puts it on the clipboard), and "OK". Shown in front, window-modal over `parent`'s window,
// without waiting; it goes when dismissed or as soon as `lifetime` is destroyed (the address
// is then of no use).
QDialog* showAddressAlert(QWidget* parent, const QString& title, const QString& description, const QString& address,
                          QObject* lifetime);

} // namespace vx
