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
        a11y::Element element;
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
    a11y::Element addWindow(const App& app, quint32 number, const QString& title, a11y::Rect frame = {100, 100, 800, 600})
    {
        const a11y::Element window = accessibility_.addElement(
            app.pid, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXWindow"))},
                      {QStringLiteral("subrole"), a11y::Value(QStringLiteral("AXStandardWindow"))},
                      {QStringLiteral("roleDescription"), a11y::Value(QStringLiteral("standard window"))},
                      {QStringLiteral("title"), a11y::Value(title)},
                      {QStringLiteral("description"), a11y::Value(QString())},
                      {QStringLiteral("enabled"), a11y::Value(true)},
                      {QStringLiteral("frame"), a11y::Value(frame)}});
        accessibility_.setAttribute(window, QStringLiteral("window"), a11y::Value(window));
        accessibility_.setWindowNumber(window, number);
        QList<a11y::Element> windows = windowsOf(app);
        windows.push_back(window);
        accessibility_.setChildren(app.element, windows);
        QList<a11y::Value> items;
        for (const a11y::Element& each : windows)
            items.push_back(a11y::Value(each));
        accessibility_.setAttribute(app.element, QStringLiteral("windows"), a11y::Value(items));
        accessibility_.setAttribute(app.element, QStringLiteral("focusedWindow"), a11y::Value(window));
        return window;
    }

    // An element inside `parent` (appended to its children).
    a11y::Element add(const App& app, const a11y::Element& window, const a11y::Element& parent, const QString& role,
                      QHash<QString, a11y::Value> attributes = {})
    {
        attributes.insert(QStringLiteral("role"), a11y::Value(role));
        attributes.insert(QStringLiteral("window"), a11y::Value(window));
        if (!attributes.contains(QStringLiteral("description")))
            attributes.insert(QStringLiteral("description"), a11y::Value(QString()));
        if (!attributes.contains(QStringLiteral("frame")))
            attributes.insert(QStringLiteral("frame"), a11y::Value(a11y::Rect{110, 120, 50, 20}));
        const a11y::Element element = accessibility_.addElement(app.pid, attributes);
        QList<a11y::Element> children = childrenOf(parent);
        children.push_back(element);
        accessibility_.setChildren(parent, children);
        return element;
    }

    a11y::Element addText(const App& app, const a11y::Element& window, const a11y::Element& parent, const QString& value)
    {
        return add(app, window, parent, QStringLiteral("AXTextField"),
                   {{QStringLiteral("value"), a11y::Value(value)},
                    {QStringLiteral("roleDescription"), a11y::Value(QStringLiteral("text field"))},
                    {QStringLiteral("enabled"), a11y::Value(true)}});
    }

    a11y::Element addGroup(const App& app, const a11y::Element& window, const a11y::Element& parent)
    {
        return add(app, window, parent, QStringLiteral("AXGroup"),
                   {{QStringLiteral("roleDescription"), a11y::Value(QStringLiteral("group"))}});
    }

    QList<a11y::Element> childrenOf(const a11y::Element& element)
    {
        QList<a11y::Element> children;
        const auto value = QCoro::waitFor(accessibility_.copyAttributeValue(element, QStringLiteral("children")));
        const QList<a11y::Value> items = value ? value->list().value_or(QList<a11y::Value>()) : QList<a11y::Value>();
        for (const a11y::Value& item : items)
            children.push_back(*item.element());
        return children;
    }

    QList<a11y::Element> windowsOf(const App& app) { return childrenOf(app.element); }

    QString keyOf(const a11y::Element& element)
    {
        return QCoro::waitFor(elementStableKey(element, accessibility_)).value_or(QString());
    }

private:
    FakeAccessibility& accessibility_;
};

} // namespace vx::test
