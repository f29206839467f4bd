#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vx {

// The windows of the application by identifier ("onboarding", "settings", "windowedChat"):
// opening one makes it on first use (or after it was closed and deleted), shows it (restored
// when minimised) and raises it; each identifier has at most one window. Stands for the window-opening action that views
// are given.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr char onboarding[] = "onboarding";
    static constexpr char settings[] = "settings";
    static constexpr char windowedChat[] = "windowedChat";

    using Factory = std::function<QWidget*()>;

    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;
    // Deletes every window it made. The application calls it as it quits, before the objects
    // its windows show go away; the registry itself lives as long as the application object.
    void destroyWindows();

    static WindowRegistry& shared();

    // Registers (or replaces) how the window of `identifier` is made. The registry owns
    // windows it made; a window that deletes itself on close is made anew next time.
    void registerWindow(const QString& identifier, Factory factory);
    bool isRegistered(const QString& identifier) const { return factories_.contains(identifier); }

    // Shows and raises the window; false when nothing is registered under the identifier.
    bool openWindow(const QString& identifier);
    // The window made for the identifier, if it exists now.
    QWidget* window(const QString& identifier) const;
    // Which identifier a top-level window belongs to ("" for none).
    QString identifierOf(const QWidget* window) const;

    // Raises the application's windows above other applications' (the desktop decides).
    static void activateApplication();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A window was opened by identifier (for screen views in analytics).
    void windowOpened(const QString& identifier);

private:
    QHash<QString, Factory> factories_;
    QHash<QString, QPointer<QWidget>> windows_;
};

} // namespace vx
