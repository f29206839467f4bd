#include "ui/views/SmallViews.h"

#include "core/runtime/Error.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

namespace vx {

WindowDragHandle::WindowDragHandle(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
}

void WindowDragHandle::mousePressEvent(QMouseEvent* event)
{
    QWindow* window = this->window() ? this->window()->windowHandle() : nullptr;
    if (event->button() == Qt::LeftButton && window) {
        window->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

RawTextEditor::RawTextEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(this, &QPlainTextEdit::textChanged, this, &RawTextEditor::edited);
}

void RawTextEditor::insertFromMimeData(const QMimeData* source)
{
    // Plain text only, whatever was copied.
    if (source && source->hasText())
        insertPlainText(source->text());
}

void RawTextEditor::edited()
{
    if (updating_)
        return;
    const QTextCursor cursor = textCursor();
    anchor_ = cursor.anchor();
    position_ = cursor.position();
    hasSelection_ = true;
    Q_EMIT textEdited(toPlainText());
}

void RawTextEditor::setText(const QString& text)
{
    if (text == toPlainText())
        return;
    updating_ = true;
    setPlainText(text);
    updating_ = false;
    if (!hasSelection_)
        return;
    // A selection past the new end would be refused; shorten it to fit.
    const int length = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(anchor_, 0, length));
    cursor.setPosition(std::clamp(position_, 0, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void showErrorAlert(QWidget* parent, const QString& title, const Error& error)
{
    showErrorAlert(parent, title, error.localizedDescription());
}

void showErrorAlert(QWidget* parent, const QString& title, const QString& localizedDescription)
{
    if (parent && parent->window())
        parent->window()->activateWindow();
    QMessageBox alert(parent);
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(QApplication::applicationName());
    alert.setText(title);
    alert.setInformativeText(localizedDescription);
    alert.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert.exec();
}

} // namespace vx
