#include "ui/views/SmallViews.h"

#include "core/runtime/Error.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace vx {

QString mnemonicEscaped(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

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
    alert.addButton(QCoreApplication::translate("vx::showErrorAlert", "OK"), QMessageBox::AcceptRole);
    alert.exec();
}

QDialog* showAddressAlert(QWidget* parent, const QString& title, const QString& description, const QString& address,
                          QObject* lifetime)
{
    auto* alert = new QDialog(parent ? parent->window() : nullptr);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowTitle(QApplication::applicationName());
    alert->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);

    auto* layout = new QGridLayout(alert);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(10);
    auto* icon = new QLabel(alert);
    const int iconSize = alert->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, alert);
    icon->setPixmap(alert->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, alert).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, 0, 3, 1);

    auto* message = new QLabel(title, alert);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message, 0, 1);
    auto* informative = new QLabel(description, alert);
    informative->setTextFormat(Qt::PlainText);
    informative->setWordWrap(true);
    layout->addWidget(informative, 1, 1);

    // Wrapped anywhere, so that all of a long address shows; what is copied is the address itself.
    auto* field = new QPlainTextEdit(alert);
    field->setObjectName(QStringLiteral("address"));
    field->setAccessibleName(QCoreApplication::translate("vx::showAddressAlert", "Address"));
    field->setReadOnly(true);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    field->setWordWrapMode(QTextOption::WrapAnywhere);
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    field->setPlainText(address);
    // Tall enough for the whole address at its narrowest (up to ten lines; longer ones scroll).
    constexpr int columns = 64;
    const int lines = std::clamp(int((address.size() + columns - 1) / columns) + 1, 2, 10);
    const int margins = 2 * (field->frameWidth() + int(field->document()->documentMargin()));
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QString(columns, QLatin1Char('m'))) + margins
                           + field->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + margins);
    layout->addWidget(field, 2, 1);

    auto* buttons = new QDialogButtonBox(alert);
    QPushButton* copy = buttons->addButton(QCoreApplication::translate("vx::showAddressAlert", "Copy Address"),
                                           QDialogButtonBox::ActionRole);
    QPushButton* ok =
        buttons->addButton(QCoreApplication::translate("vx::showAddressAlert", "OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    QObject::connect(copy, &QPushButton::clicked, field, [field, address] {
        QGuiApplication::clipboard()->setText(address);
        field->selectAll();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, alert, &QDialog::accept);
    layout->addWidget(buttons, 3, 0, 1, 2);

    if (lifetime)
        QObject::connect(lifetime, &QObject::destroyed, alert, &QDialog::reject);
    if (parent && parent->window())
        parent->window()->activateWindow();
    alert->show();
    alert->raise();
    alert->activateWindow();
    return alert;
}

} // namespace vx
