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
    a11y::Element addElement(qint32 processIdentifier, QHash<QString, a11y::Value> attributes = {});
    // The element that applicationElement() gives for the process ("role" "AXApplication").
    a11y::Element addApplication(qint32 processIdentifier, std::optional<RunningApplication> application,
                                 QHash<QString, a11y::Value> attributes = {});
    // The system-wide element; tests set its "focusedElement".
    a11y::Element systemWide();
    void setAttribute(const a11y::Element& element, const QString& attribute, a11y::Value value);
    // Sets the parent's "children" and each child's "parent".
    void setChildren(const a11y::Element& parent, const QList<a11y::Element>& children);
    void removeAttribute(const a11y::Element& element, const QString& attribute);
    // The element goes away: every later request about it fails with InvalidUIElement.
    void removeElement(const a11y::Element& element);

    // --- Failures.
    // Whole batch requests about the element fail with the code.
    void setBatchError(const a11y::Element& element, std::optional<a11y::ErrorCode> error);
    // Single attribute requests about the element fail with the code.
    void setReadError(const a11y::Element& element, std::optional<a11y::ErrorCode> error);
    void setProcessIdentifierError(const a11y::Element& element, std::optional<a11y::ErrorCode> error);
    void setWindowNumber(const a11y::Element& element, quint32 number);
    void setWindowNumberError(const a11y::Element& element, std::optional<a11y::ErrorCode> error);
    // Text writes to the element fail with the code.
    void setWriteError(const a11y::Element& element, std::optional<a11y::ErrorCode> error);
    void setObserverError(qint32 processIdentifier, std::optional<a11y::ErrorCode> error);

    // --- Processes and trust.
    void setProcessStartTime(qint32 processIdentifier, quint64 microseconds);
    void setRunningApplication(qint32 processIdentifier, std::optional<RunningApplication> application);
    void setTrusted(bool trusted);
    // With `grantOnPrompt`, a prompting trust request turns trust on.
    void setGrantOnPrompt(bool grantOnPrompt);

    // --- Notifications: delivers to the observers of the element's process that registered
    // the notification on the element or on the application element.
    void post(const a11y::Element& element, const QString& notification);

    // --- What happened.
    int trustChecks() const;
    int promptingTrustChecks() const;
    int batchReads() const;
    int singleReads() const;
    int textWrites() const;
    void resetCounters();

    // --- Accessibility.
    QCoro::Task<bool> isProcessTrusted(bool prompt) override;
    QCoro::Task<a11y::Result<a11y::Element>> applicationElement(qint32 processIdentifier) override;
    QCoro::Task<a11y::Result<a11y::Value>> copyAttributeValue(a11y::Element element, QString attribute) override;
    QCoro::Task<a11y::Result<QList<a11y::Value>>> copyMultipleAttributeValues(a11y::Element element,
                                                                              QStringList attributes) override;
    // Writes "value" of an element whose "value" is text and that is no password field.
    QCoro::Task<a11y::ErrorCode> setTextValue(a11y::Element element, QString text) override;
    QCoro::Task<a11y::Result<qint32>> processIdentifier(a11y::Element element) override;
    QCoro::Task<a11y::Result<quint32>> windowNumber(a11y::Element element) override;
    QCoro::Task<a11y::Result<std::shared_ptr<a11y::Observer>>> createObserver(qint32 processIdentifier,
                                                                              a11y::Observer::Callback callback) override;
    quint64 processStartTime(qint32 processIdentifier) override;
    QCoro::Task<std::optional<RunningApplication>> runningApplication(qint32 processIdentifier) override;

private:
    class Observer;
    struct Node {
        qint32 processIdentifier = 0;
        QHash<QString, a11y::Value> attributes;
        std::optional<a11y::ErrorCode> batchError;
        std::optional<a11y::ErrorCode> readError;
        std::optional<a11y::ErrorCode> pidError;
        std::optional<quint32> windowNumber;
        std::optional<a11y::ErrorCode> windowNumberError;
        std::optional<a11y::ErrorCode> writeError;
    };
    Node* find(const a11y::Element& element);
    void forget(Observer* observer);

    mutable std::mutex mutex_;
    int nextId_ = 1;
    QHash<a11y::Element, Node> nodes_;
    QHash<qint32, a11y::Element> applications_;
    std::map<qint32, std::optional<RunningApplication>> runningApplications_;
    std::map<qint32, quint64> startTimes_;
    std::map<qint32, a11y::ErrorCode> observerErrors_;
    QList<Observer*> observers_;
    bool trusted_ = false;
    bool grantOnPrompt_ = false;
    int trustChecks_ = 0;
    int promptingTrustChecks_ = 0;
    int batchReads_ = 0;
    int singleReads_ = 0;
    int textWrites_ = 0;
};

} // namespace vx
