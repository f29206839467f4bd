#pragma once

#include "platform/accessibility/Accessibility.h"

#include "platform/x11/ClientWindow.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>

#include <atomic>
#include <memory>
#include <mutex>

namespace vx {

class Actor;
class DesktopEntries;
class WindowServer;
struct AtSpiTreeSnapshot;
class AtSpiWire;

// The accessibility interface on AT-SPI2, spoken over D-Bus. Element handles are (bus name,
// object path) pairs on the accessibility bus; a process is known by the bus daemon's
// record of the connection, never by what the application says. Every direct child of an
// application element counts as a window. The calls of one request go out together and are
// awaited together.
class AtSpiAccessibility final : public Accessibility {
public:
    explicit AtSpiAccessibility(WindowServer& windowServer, int callTimeoutMs = 6000);
    AtSpiAccessibility();
    ~AtSpiAccessibility() override;
    AtSpiAccessibility(const AtSpiAccessibility&) = delete;
    AtSpiAccessibility& operator=(const AtSpiAccessibility&) = delete;

    QCoro::Task<bool> isProcessTrusted(bool prompt) override;
    QCoro::Task<a11y::Result<a11y::Element>> applicationElement(qint32 processIdentifier) override;
    QCoro::Task<a11y::Result<a11y::Value>> copyAttributeValue(a11y::Element element, QString attribute) override;
    QCoro::Task<a11y::Result<QList<a11y::Value>>> copyMultipleAttributeValues(a11y::Element element,
                                                                              QStringList attributes) override;
    QCoro::Task<std::shared_ptr<const void>> snapshotTree(a11y::Element root) override;
    QCoro::Task<a11y::ErrorCode> setTextValue(a11y::Element element, QString text) override;
    QCoro::Task<a11y::Result<qint32>> processIdentifier(a11y::Element element) override;
    QCoro::Task<a11y::Result<quint32>> windowNumber(a11y::Element element) override;
    QCoro::Task<a11y::Result<std::shared_ptr<a11y::Observer>>> createObserver(qint32 processIdentifier,
                                                                              a11y::Observer::Callback callback) override;
    quint64 processStartTime(qint32 processIdentifier) override;
    QCoro::Task<std::optional<RunningApplication>> runningApplication(qint32 processIdentifier) override;

    // The D-Bus calls sent so far: what a way of reading costs, for tests and measurements.
    quint64 callCount() const { return callCount_.load(); }
    // The rounds of calls sent together and awaited together: what a read waits for.
    quint64 roundCount() const { return roundCount_.load(); }

private:
    friend class AtSpiAttributeRead;
    friend class AtSpiSelectionWalk;

    // The live snapshot of an application's tree, if a reader holds one.
    std::shared_ptr<const AtSpiTreeSnapshot> snapshotOf(const QString& service);
    QCoro::Task<a11y::Result<QList<a11y::Value>>> systemWideValues(QDBusConnection bus, QStringList attributes);
    // What the backend remembers of each application's toolkit: the localized name of each
    // role, and whether it leaves accessible ids empty.
    std::optional<QString> knownRoleName(const QString& service, uint role);
    void rememberRoleName(const QString& service, uint role, const QString& name);
    bool idsLeftEmpty(const QString& service);
    void noteAccessibleId(const QString& service, bool empty);
    // True the first time it is asked for an element: what is waited for once.
    bool firstWaitFor(const a11y::Element& element);

    // The accessibility bus, connected on first use; nothing when it cannot be reached.
    QCoro::Task<std::optional<QDBusConnection>> bus();
    // Sends every message at once and gives the replies in order.
    QCoro::Task<QList<QDBusMessage>> send(QDBusConnection bus, QList<QDBusMessage> messages);
    QCoro::Task<QDBusMessage> sendOne(QDBusConnection bus, QDBusMessage message);
    // Our own connection for the questions asked of every element, when `bus` is the
    // accessibility bus and the connection is up.
    std::shared_ptr<AtSpiWire> wireFor(const QDBusConnection& bus);
    void noteDisconnection(const QDBusMessage& reply);
    QCoro::Task<std::optional<qint32>> connectionProcess(QDBusConnection bus, QString service);
    QCoro::Task<bool> countsInUtf16(QDBusConnection bus, QString service);
    // The toolkit an application is made with, asked once per application.
    struct Toolkit {
        QString name;
        QString version;
    };
    QCoro::Task<Toolkit> toolkitOf(QDBusConnection bus, QString service);
    // Whether a toolkit keeps the SHOWING state below its windows; GTK 4 sets it on windows
    // only, and below them an element on screen is VISIBLE.
    QCoro::Task<bool> marksShowing(QDBusConnection bus, QString service);
    // Whether an element lies inside a document (a page, a word processor's text): up through
    // its parents to a document, or to its window.
    QCoro::Task<bool> insideDocument(QDBusConnection bus, a11y::Element element);
    QCoro::Task<QList<a11y::Element>> applications(QDBusConnection bus);
    // Sorts the elements of a window by role, state and interface with the application's own
    // search of its tree, for the whole window in a few questions; nothing for a tree larger
    // than `kMaxSorted`.
    QCoro::Task<void> sortTree(QDBusConnection bus, a11y::Element window, AtSpiTreeSnapshot& snapshot);
    static constexpr int kMaxSorted = 20000;
    // Whether an application answers Properties.GetAll; unknown until asked.
    std::optional<bool> answersAllProperties(const QString& service);
    void noteAllProperties(const QString& service, bool answers);
    // The children of all the nodes, asked together; a node that does not answer adds none.
    QCoro::Task<QList<a11y::Element>> childrenOfAll(QDBusConnection bus, QList<a11y::Element> nodes);
    // The state set of each node, asked together; nothing for a node that does not answer.
    QCoro::Task<QList<std::optional<quint64>>> statesOfAll(QDBusConnection bus, QList<a11y::Element> nodes);
    // The deepest focused element, or the descendant holding its selection.
    QCoro::Task<a11y::Result<a11y::Value>> focusedElement(QDBusConnection bus, std::optional<a11y::Element> application);
    // The element itself, or the embedded child (followed down) whose placeholder in its text
    // the selection or caret lies on; for a selection across paragraphs, the document that
    // holds them.
    QCoro::Task<a11y::Element> selectionHolder(QDBusConnection bus, a11y::Element element);
    // The document a focused paragraph's selection goes on from into other paragraphs (a word
    // processor's, each paragraph holding its part), if it does.
    QCoro::Task<std::optional<a11y::Element>> documentSpannedFrom(QDBusConnection bus, a11y::Element element);
    // The objects a text's hyperlinks stand for, each with the offset of its placeholder in
    // that text, in link order; at most `limit` links are asked.
    QCoro::Task<QList<std::pair<qint64, a11y::Element>>> linkedObjects(QDBusConnection bus, a11y::Element element,
                                                                       int limit);
    QCoro::Task<void> registerEvents(QDBusConnection bus);
    // The X11 client window of an application's window: by process, then by title (asked of
    // the window when not given; an empty one matches any), then by geometry.
    QCoro::Task<a11y::Result<ClientWindow>> clientWindowOf(QDBusConnection bus, a11y::Element window,
                                                           std::optional<QString> title);
    // The window server's client windows, listed on the worker.
    QCoro::Task<QList<ClientWindow>> clientWindows();

    WindowServer& windowServer_;
    const int timeout_;
    std::unique_ptr<DesktopEntries> desktopEntries_;
    std::unique_ptr<Actor> worker_;

    std::atomic<quint64> callCount_{0};
    std::atomic<quint64> roundCount_{0};
    std::mutex mutex_;
    std::optional<QDBusConnection> bus_;
    std::shared_ptr<AtSpiWire> wire_; // on the same bus as bus_
    bool busMayBeDown_ = false;
    bool eventsRegistered_ = false;
    QHash<QString, qint32> processes_;                                 // bus name -> process id
    QHash<QString, Toolkit> toolkits_;                                 // bus name -> its toolkit
    QHash<QString, std::weak_ptr<const AtSpiTreeSnapshot>> snapshots_; // bus name -> snapshot in use
    QHash<QString, QString> roleNames_;                                // bus name and role -> localized role name
    // Bus name -> how many elements in a row answered an empty accessible id; -1 once one
    // had an id.
    QHash<QString, int> emptyIds_;
    QSet<a11y::Element> waitedFor_;
    QHash<QString, bool> allProperties_; // bus name -> whether it answers GetAll
    static constexpr int kEmptyIdsBeforeSkipping = 50;
};

} // namespace vx
