#pragma once

// What the window and capture tools read, without a display: windows by key and display,
// and captures that answer images or errors as told.

#include "context/screen/CaptureErrors.h"
#include "tools/screen/ScreenTools.h"

#include <QColor>
#include <QImage>

#include <map>
#include <memory>

namespace vx::test {

class FakeWindowSource final : public OnScreenWindowSource {
public:
    void addWindow(quint32 display, const QString& key, const QString& bundleId, const QString& appName,
                   const QString& title)
    {
        WindowState state;
        state.window.key = key;
        state.window.title = title;
        ApplicationState application;
        application.application.key = bundleId;
        application.application.bundleId = bundleId;
        application.application.name = appName;
        windows_[key] = {state, application, display};
    }

    std::optional<std::pair<WindowState, ApplicationState>> findWindow(const QString& windowKey) const override
    {
        const auto found = windows_.find(windowKey);
        if (found == windows_.end())
            return std::nullopt;
        return std::make_pair(found->second.state, found->second.application);
    }

    OnScreenWindows::DisplayMap collectOnScreenWindows(bool includeElements) const override
    {
        OnScreenWindows::DisplayMap displays;
        for (const auto& [key, entry] : windows_) {
            WindowSnapshot snapshot;
            snapshot.key = key;
            snapshot.appName = entry.application.application.name;
            snapshot.bundleId = entry.application.application.bundleId;
            snapshot.title = entry.state.window.title;
            if (includeElements)
                snapshot.elements = QList<UIModel::Element>();
            displays[entry.display].append(snapshot);
        }
        return displays;
    }

private:
    struct Entry {
        WindowState state;
        ApplicationState application;
        quint32 display = 0;
    };
    std::map<QString, Entry> windows_;
};

// Windows and displays to capture: an image, or an error for keys and numbers it does not
// know. Records what it was asked.
class FakeScreens {
public:
    struct State {
        bool granted = true;
        int accessRequests = 0;
        std::optional<QString> unavailable; // ScreenCaptureError's cause
        std::map<QString, QImage> windows;
        std::map<QString, QStringList> appWindows; // bundle id -> window keys
        std::map<quint32, QImage> displays;
        QList<quint32> displaysAsked;
        int captures = 0;
    };

    std::shared_ptr<State> state = std::make_shared<State>();

    static QImage image(int width, int height)
    {
        QImage made(width, height, QImage::Format_RGB32);
        made.fill(QColor(40, 120, 200));
        return made;
    }

    ScreenCaptureEnvironment environment() const
    {
        ScreenCaptureEnvironment environment;
        environment.isGranted = [state = state] { return state->granted; };
        environment.requestAccess = [state = state] {
            ++state->accessRequests;
            return false;
        };
        environment.makeCapture = [state = state]() -> QCoro::Task<std::unique_ptr<ScreenCapturing>> {
            if (state->unavailable)
                throw ScreenCaptureError::unavailable(*state->unavailable);
            ++state->captures;
            co_return std::make_unique<Capture>(state);
        };
        return environment;
    }

private:
    class Capture final : public ScreenCapturing {
    public:
        explicit Capture(std::shared_ptr<State> state) : state_(std::move(state)) {}

        QCoro::Task<ScreenCapture::WindowResults> captureWindows(QStringList keys) override
        {
            ScreenCapture::WindowResults results;
            for (const QString& key : keys) {
                const auto found = state_->windows.find(key);
                if (found == state_->windows.end())
                    results.emplace(key, CaptureWindowError::notFound());
                else
                    results.emplace(key, found->second);
            }
            co_return results;
        }
        QCoro::Task<ScreenCapture::WindowResults> captureAppWindows(QString bundleId) override
        {
            const auto found = state_->appWindows.find(bundleId);
            if (found == state_->appWindows.end())
                throw CaptureAppWindowsError::notFound();
            co_return co_await captureWindows(found->second);
        }
        QCoro::Task<ScreenCapture::DisplayResults> captureDisplays(QList<quint32> displayIds) override
        {
            state_->displaysAsked = displayIds;
            ScreenCapture::DisplayResults results;
            for (const quint32 display : displayIds) {
                const auto found = state_->displays.find(display);
                if (found == state_->displays.end())
                    results.emplace(display, CaptureDisplayError::notFound());
                else
                    results.emplace(display, found->second);
            }
            co_return results;
        }
        QCoro::Task<ScreenCapture::DisplayResults> captureAllDisplays() override
        {
            QList<quint32> all;
            for (const auto& [display, image] : state_->displays)
                all.append(display);
            co_return co_await captureDisplays(all);
        }

    private:
        std::shared_ptr<State> state_;
    };
};

} // namespace vx::test
