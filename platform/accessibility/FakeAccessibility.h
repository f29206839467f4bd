#pragma once

#include "platform/accessibility/Accessibility.h"

#include <QHash>

#include <map>
#include <mutex>

namespace vx {

// An in-memory element tree for tests. Elements hold attribute values (or error values for
// attributes that fail); failures of whole requests are injected per element. Every request
// completes at once.
class FakeAccessibility final : public Accessibility {
public:
    FakeAccessibility();
    ~FakeAccessibility() override;

    // --- Building the tree.
    // A new element of a process, with its attributes.
    AXElement addElement(qint32 processIdentifier, QHash<QString, AXValue> attributes = {});
    // The element that applicationElement() gives for the process ("AXRole" "AXApplication").
    AXElement addApplication(qint32 processIdentifier, std::optional<RunningApplication> application,
                             QHash<QString, AXValue> attributes = {});
    // The system-wide element; tests set its "AXFocusedUIElement".
    AXElement systemWide();
    void setAttribute(const AXElement& element, const QString& attribute, AXValue value);
    // Sets the parent's "AXChildren" and each child's "AXParent".
    void setChildren(const AXElement& parent, const QList<AXElement>& children);
    void removeAttribute(const AXElement& element, const QString& attribute);
    // The element goes away: every later request about it fails with InvalidUIElement.
    void removeElement(const AXElement& element);

    // --- Failures.
    // Whole batch requests about the element fail with the code.
    void setBatchError(const AXElement& element, std::optional<AXError> error);
    // Single attribute requests about the element fail with the code.
    void setReadError(const AXElement& element, std::optional<AXError> error);
    void setProcessIdentifierError(const AXElement& element, std::optional<AXError> error);
    void setWindowNumber(const AXElement& element, quint32 number);
    void setWindowNumberError(const AXElement& element, std::optional<AXError> error);
    void setObserverError(qint32 processIdentifier, std::optional<AXError> error);

    // --- Processes and trust.
    void setProcessStartTime(qint32 processIdentifier, quint64 microseconds);
    void setRunningApplication(qint32 processIdentifier, std::optional<RunningApplication> application);
    void setTrusted(bool trusted);
    // With `grantOnPrompt`, a prompting trust request turns trust on.
    void setGrantOnPrompt(bool grantOnPrompt);

    // --- Notifications: delivers to the observers of the element's process that registered
    // the notification on the element or on the application element.
    void post(const AXElement& element, const QString& notification);

    // --- What happened.
    int trustChecks() const;
    int promptingTrustChecks() const;
    int batchReads() const;
    int singleReads() const;
    void resetCounters();

    // --- Accessibility.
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
    class Observer;
    struct Node {
        qint32 processIdentifier = 0;
        QHash<QString, AXValue> attributes;
        std::optional<AXError> batchError;
        std::optional<AXError> readError;
        std::optional<AXError> pidError;
        std::optional<quint32> windowNumber;
        std::optional<AXError> windowNumberError;
    };
    Node* find(const AXElement& element);
    void forget(Observer* observer);

    mutable std::mutex mutex_;
    int nextId_ = 1;
    QHash<AXElement, Node> nodes_;
    QHash<qint32, AXElement> applications_;
    std::map<qint32, std::optional<RunningApplication>> runningApplications_;
    std::map<qint32, quint64> startTimes_;
    std::map<qint32, AXError> observerErrors_;
    QList<Observer*> observers_;
    bool trusted_ = false;
    bool grantOnPrompt_ = false;
    int trustChecks_ = 0;
    int promptingTrustChecks_ = 0;
    int batchReads_ = 0;
    int singleReads_ = 0;
};

} // namespace vx
