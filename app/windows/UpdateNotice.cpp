#include "app/windows/UpdateNotice.h"

#include "ui/windows/WindowRegistry.h"

#include <QMessageBox>
#include <QObject>

namespace vx {

UpdateNotice::~UpdateNotice()
{
    delete box_;
}

void UpdateNotice::show()
{
    if (!box_) {
        box_ = new QMessageBox(QMessageBox::Warning, tr("Vextaro"), tr("This version of Vextaro is no longer supported"),
                               QMessageBox::Ok);
        box_->setTextFormat(Qt::PlainText);
        box_->setInformativeText(QStringLiteral(
            "Update Vextaro with your system's software updates or package manager (for example "
            "\"sudo apt update && sudo apt upgrade\"), then start it again. Until then the chat cannot send messages."));
        box_->setWindowModality(Qt::NonModal);
        QObject::connect(box_, &QMessageBox::finished, box_, [this] {
            box_->deleteLater();
            box_ = nullptr;
        });
    }
    WindowRegistry::activateApplication();
    box_->show();
    box_->raise();
    box_->activateWindow();
}

} // namespace vx
