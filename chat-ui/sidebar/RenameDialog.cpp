#include "chat-ui/sidebar/RenameDialog.h"

#include "chat-ui/sidebar/ConversationSidebar.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "core/runtime/Async.h"
#include "core/runtime/Error.h"
#include "ui/style/Styles.h"
#include "ui/views/SmallViews.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace vx::chatui {
namespace {

// Runs to its end even when the dialog is gone; a failure is still shown, over the dialog when
// it is open, else over the window it belonged to.
QCoro::Task<void> runConversationRename(std::shared_ptr<ConversationsViewModel> conversations, QString id, QString title,
                                        QPointer<RenameDialog> dialog, QPointer<QWidget> owner,
                                        std::function<void(bool)> ended)
{
    QString failure;
    try {
        co_await conversations->renameConversation(id, title);
    } catch (const Error& error) {
        failure = error.localizedDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (dialog)
        ended(failure.isNull());
    if (failure.isNull())
        co_return;
    // Not from inside the request's completion: the alert runs an event loop of its own.
    QTimer::singleShot(0, [dialog, owner, failure] {
        QWidget* parent = dialog ? static_cast<QWidget*>(dialog.data()) : owner.data();
        showErrorAlert(parent, QCoreApplication::translate("vx::chatui::runConversationRename", "Rename failed"), failure);
    });
}

} // namespace

bool isAcceptableConversationTitle(const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count > RenameDialog::maximumTitleLength)
            return false;
    }
    return true;
}

RenameDialog::RenameDialog(std::shared_ptr<ConversationsViewModel> conversations,
                           Components::Schemas::Conversation conversation, QWidget* parent)
    : QDialog(parent)
    , conversations_(std::move(conversations))
    , conversation_(std::move(conversation))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Rename Conversation"));
    setPalette(style::darkPalette());
    setMinimumSize(300, 150);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);

    auto* headline = new QLabel(tr("Rename Conversation"), this);
    QFont headlineFont = headline->font();
    headlineFont.setWeight(QFont::DemiBold);
    headline->setFont(headlineFont);
    headline->setAlignment(Qt::AlignCenter);
    layout->addWidget(headline);

    title_ = new QLineEdit(this);
    title_->setPlaceholderText(tr("New title"));
    title_->setAccessibleName(tr("New title"));
    const QString current = conversation_.title.value_or(QString());
    if (conversation_.title && isAcceptableConversationTitle(current))
        title_->setText(current);
    layout->addWidget(title_);

    auto* buttons = new QHBoxLayout();
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setAutoDefault(false);
    cancel_->setFlat(true);
    rename_ = new QPushButton(tr("Rename"), this);
    rename_->setDefault(true);
    applyProminentButtonLook(rename_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(rename_);
    layout->addLayout(buttons);

    // Return reaches the default button, which runs the same steps as a click.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(rename_, &QPushButton::clicked, this, &RenameDialog::rename);
    connect(title_, &QLineEdit::textChanged, this, &RenameDialog::update);
    update();
}

RenameDialog::~RenameDialog() = default;

bool RenameDialog::canRename() const
{
    return !renaming_ && isAcceptableConversationTitle(title_->text());
}

void RenameDialog::rename()
{
    if (!canRename())
        return;
    renaming_ = true;
    update();
    QPointer<RenameDialog> self(this);
    detach(runConversationRename(conversations_, conversation_.id, title_->text(), self, QPointer<QWidget>(parentWidget()),
                                 [self](bool succeeded) {
                                     if (self)
                                         self->renameEnded(succeeded);
                                 }),
           "RenameModal");
}

void RenameDialog::renameEnded(bool succeeded)
{
    renaming_ = false;
    if (succeeded) {
        accept();
        return;
    }
    update();
}

void RenameDialog::update()
{
    const bool enabled = canRename();
    rename_->setEnabled(enabled);
}

} // namespace vx::chatui
