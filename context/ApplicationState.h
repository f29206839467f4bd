#pragma once

#include "context/model/UIModel.h"
#include "context/WindowState.h"

#include <QMap>
#include <QString>

namespace vx {

// What the UI monitor knows of one application.
struct ApplicationState {
    UIModel::Application application;
    // The application's known windows by window key.
    QMap<QString, WindowState> windows;
};

// The monitor's model of the process: applications by key (their bundle identifier).
using GlobalState = QMap<QString, ApplicationState>;

} // namespace vx
