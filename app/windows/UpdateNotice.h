#pragma once

#include <QCoreApplication>

class QMessageBox;

namespace vx {

// The server no longer takes this version and the package manager installs new ones: one
// window says so, raised again (never doubled) while it is open.
class UpdateNotice {
    Q_DECLARE_TR_FUNCTIONS(vx::UpdateNotice)

public:
    UpdateNotice() = default;
    UpdateNotice(const UpdateNotice&) = delete;
    UpdateNotice& operator=(const UpdateNotice&) = delete;
    ~UpdateNotice();

    void show();
    QMessageBox* window() const { return box_; }

private:
    QMessageBox* box_ = nullptr;
};

} // namespace vx
