#pragma once

#include "platform/accessibility/Accessibility.h"

#include <QDBusConnection>
#include <QHash>

#include <memory>
#include <mutex>

namespace vx {

class Actor;
class DesktopEntries;
class WindowServer;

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
    QCoro::Task<AXResult<AXElement>> applicationElement(qint32 processIdentifier) override;
    QCoro::Task<AXResult<AXValue>> copyAttributeValue(AXElement element, QString attribute) override;
    QCoro::Task<AXResult<QList<AXValue>>> copyMultipleAttributeValues(AXElement element,
                                                                      QStringList attributes) override;
    QCoro::Task<AXResult<qint32>> processIdentifier(AXElement element) override;
    QCoro::Task<AXResult<quint32>> windowNumber(AXElement element) override;
    QCoro::Task<AXResult<std::shared_ptr<AXObserver>>> createObserver(qint32 processIdentifier,
                                                                       AXObserver::Callback callback) override;
    quint64 processStartTime(qint32 processIdentifier) override;
    QCoro::Task<std::optional<RunningApplication>> runningApplication(qint32 processIdentifier) override;

private:
    struct Facts;

    // The accessibility bus, connected on first use; nothing when it cannot be reached.
    QCoro::Task<std::optional<QDBusConnection>> bus();
    // Sends every message at once and gives the replies in order.
    QCoro::Task<QList<QDBusMessage>> send(QDBusConnection bus, QList<QDBusMessage> messages);
    QCoro::Task<QDBusMessage> sendOne(QDBusConnection bus, QDBusMessage message);
    void noteDisconnection(const QDBusMessage& reply);
    QCoro::Task<std::optional<qint32>> connectionProcess(QDBusConnection bus, QString service);
    QCoro::Task<bool> countsInUtf16(QDBusConnection bus, QString service);
    QCoro::Task<QList<AXElement>> applications(QDBusConnection bus);
    // The children of all the nodes, asked together; a node that does not answer adds none.
    QCoro::Task<QList<AXElement>> childrenOfAll(QDBusConnection bus, QList<AXElement> nodes);
    // The state set of each node, asked together; nothing for a node that does not answer.
    QCoro::Task<QList<std::optional<quint64>>> statesOfAll(QDBusConnection bus, QList<AXElement> nodes);
    QCoro::Task<AXResult<AXValue>> focusedElement(QDBusConnection bus, std::optional<AXElement> application);
    QCoro::Task<void> registerEvents(QDBusConnection bus);

    WindowServer& windowServer_;
    const int timeout_;
    std::unique_ptr<DesktopEntries> desktopEntries_;
    std::unique_ptr<Actor> worker_;

    std::mutex mutex_;
    std::optional<QDBusConnection> bus_;
    bool busMayBeDown_ = false;
    bool eventsRegistered_ = false;
    QHash<QString, qint32> processes_;  // bus name -> process id
    QHash<QString, bool> utf16Offsets_; // bus name -> toolkit counts text in UTF-16 units
};

} // namespace vx
