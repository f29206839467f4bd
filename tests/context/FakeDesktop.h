#pragma once

#include "context/access/ElementHelpers.h"
#include "platform/accessibility/FakeAccessibility.h"

#include <QCoroTask>

namespace vx::test {

// Applications, windows and elements on the fake accessibility tree, shaped as a toolkit
// shows them: every element knows its window; windows have a number and a frame.
class FakeDesktop {
public:
    explicit FakeDesktop(FakeAccessibility& accessibility) : accessibility_(accessibility) {}

    struct App {
        qint32 pid = 0;
        RunningApplication running;
        AXElement element;
    };

    App addApp(qint32 pid, const std::optional<QString>& bundleId, const QString& name)
    {
        accessibility_.setProcessStartTime(pid, 1700000000000000ull + quint64(pid));
        App app;
        app.pid = pid;
        app.running = RunningApplication{pid, bundleId, name};
        app.element = accessibility_.addApplication(pid, app.running);
        return app;
    }

    // A window of the application, made its focused window.
    AXElement addWindow(const App& app, quint32 number, const QString& title, AXRect frame = {100, 100, 800, 600})
    {
        const AXElement window = accessibility_.addElement(
            app.pid, {{QStringLiteral("AXRole"), AXValue(QStringLiteral("AXWindow"))},
                      {QStringLiteral("AXSubrole"), AXValue(QStringLiteral("AXStandardWindow"))},
                      {QStringLiteral("AXRoleDescription"), AXValue(QStringLiteral("standard window"))},
                      {QStringLiteral("AXTitle"), AXValue(title)},
                      {QStringLiteral("AXDescription"), AXValue(QString())},
                      {QStringLiteral("AXEnabled"), AXValue(true)},
                      {QStringLiteral("AXFrame"), AXValue(frame)}});
        accessibility_.setAttribute(window, QStringLiteral("AXWindow"), AXValue(window));
        accessibility_.setWindowNumber(window, number);
        QList<AXElement> windows = windowsOf(app);
        windows.push_back(window);
        accessibility_.setChildren(app.element, windows);
        QList<AXValue> items;
        for (const AXElement& each : windows)
            items.push_back(AXValue(each));
        accessibility_.setAttribute(app.element, QStringLiteral("AXWindows"), AXValue(items));
        accessibility_.setAttribute(app.element, QStringLiteral("AXFocusedWindow"), AXValue(window));
        return window;
    }

    // An element inside `parent` (appended to its children).
    AXElement add(const App& app, const AXElement& window, const AXElement& parent, const QString& role,
                  QHash<QString, AXValue> attributes = {})
    {
        attributes.insert(QStringLiteral("AXRole"), AXValue(role));
        attributes.insert(QStringLiteral("AXWindow"), AXValue(window));
        if (!attributes.contains(QStringLiteral("AXDescription")))
            attributes.insert(QStringLiteral("AXDescription"), AXValue(QString()));
        if (!attributes.contains(QStringLiteral("AXFrame")))
            attributes.insert(QStringLiteral("AXFrame"), AXValue(AXRect{110, 120, 50, 20}));
        const AXElement element = accessibility_.addElement(app.pid, attributes);
        QList<AXElement> children = childrenOf(parent);
        children.push_back(element);
        accessibility_.setChildren(parent, children);
        return element;
    }

    AXElement addText(const App& app, const AXElement& window, const AXElement& parent, const QString& value)
    {
        return add(app, window, parent, QStringLiteral("AXTextField"),
                   {{QStringLiteral("AXValue"), AXValue(value)},
                    {QStringLiteral("AXRoleDescription"), AXValue(QStringLiteral("text field"))},
                    {QStringLiteral("AXEnabled"), AXValue(true)}});
    }

    AXElement addGroup(const App& app, const AXElement& window, const AXElement& parent)
    {
        return add(app, window, parent, QStringLiteral("AXGroup"),
                   {{QStringLiteral("AXRoleDescription"), AXValue(QStringLiteral("group"))}});
    }

    QList<AXElement> childrenOf(const AXElement& element)
    {
        QList<AXElement> children;
        const auto value = QCoro::waitFor(accessibility_.copyAttributeValue(element, QStringLiteral("AXChildren")));
        const QList<AXValue> items = value ? value->list().value_or(QList<AXValue>()) : QList<AXValue>();
        for (const AXValue& item : items)
            children.push_back(*item.element());
        return children;
    }

    QList<AXElement> windowsOf(const App& app) { return childrenOf(app.element); }

    QString keyOf(const AXElement& element)
    {
        return QCoro::waitFor(elementStableKey(element, accessibility_)).value_or(QString());
    }

private:
    FakeAccessibility& accessibility_;
};

} // namespace vx::test
