#include "platform/accessibility/FakeAccessibility.h"

#include "platform/accessibility/AXNotification.h"
#include "core/runtime/Error.h"

#include <QSet>

#include <cerrno>

namespace vx {

class FakeAccessibility::Observer final : public AXObserver {
public:
    Observer(FakeAccessibility& owner, qint32 processIdentifier, Callback callback)
        : owner_(owner), processIdentifier_(processIdentifier), callback_(std::move(callback))
    {
    }
    ~Observer() override { owner_.forget(this); }

    AXError addNotification(const AXElement& element, const QString& notification) override
    {
        if (!AXNotification::all().contains(notification))
            return AXError::NotificationUnsupported;
        std::lock_guard lock(owner_.mutex_);
        const Node* node = owner_.find(element);
        if (!node)
            return AXError::InvalidUIElement;
        if (node->processIdentifier != processIdentifier_)
            return AXError::IllegalArgument;
        if (registrations_.contains({element, notification}))
            return AXError::NotificationAlreadyRegistered;
        registrations_.insert({element, notification});
        return AXError::Success;
    }

    AXError removeNotification(const AXElement& element, const QString& notification) override
    {
        std::lock_guard lock(owner_.mutex_);
        return registrations_.remove({element, notification}) ? AXError::Success
                                                              : AXError::NotificationNotRegistered;
    }

    FakeAccessibility& owner_;
    const qint32 processIdentifier_;
    const Callback callback_;
    QSet<std::pair<AXElement, QString>> registrations_;
};

FakeAccessibility::FakeAccessibility()
{
    nodes_.insert(AXElement::systemWide(), Node{});
}

FakeAccessibility::~FakeAccessibility() = default;

FakeAccessibility::Node* FakeAccessibility::find(const AXElement& element)
{
    auto it = nodes_.find(element);
    return it == nodes_.end() ? nullptr : &it.value();
}

void FakeAccessibility::forget(Observer* observer)
{
    std::lock_guard lock(mutex_);
    observers_.removeAll(observer);
}

AXElement FakeAccessibility::addElement(qint32 processIdentifier, QHash<QString, AXValue> attributes)
{
    std::lock_guard lock(mutex_);
    AXElement element(QStringLiteral("fake.%1").arg(processIdentifier), QStringLiteral("/element/%1").arg(nextId_++));
    Node node;
    node.processIdentifier = processIdentifier;
    node.attributes = std::move(attributes);
    nodes_.insert(element, std::move(node));
    return element;
}

AXElement FakeAccessibility::addApplication(qint32 processIdentifier, std::optional<RunningApplication> application,
                                            QHash<QString, AXValue> attributes)
{
    attributes.insert(QStringLiteral("AXRole"), AXValue(QStringLiteral("AXApplication")));
    const AXElement element = addElement(processIdentifier, std::move(attributes));
    std::lock_guard lock(mutex_);
    applications_.insert(processIdentifier, element);
    if (application)
        runningApplications_[processIdentifier] = std::move(application);
    return element;
}

AXElement FakeAccessibility::systemWide()
{
    return AXElement::systemWide();
}

void FakeAccessibility::setAttribute(const AXElement& element, const QString& attribute, AXValue value)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->attributes.insert(attribute, std::move(value));
}

void FakeAccessibility::setChildren(const AXElement& parent, const QList<AXElement>& children)
{
    QList<AXValue> items;
    for (const AXElement& child : children) {
        items.push_back(AXValue(child));
        setAttribute(child, QStringLiteral("AXParent"), AXValue(parent));
    }
    setAttribute(parent, QStringLiteral("AXChildren"), AXValue(items));
}

void FakeAccessibility::removeAttribute(const AXElement& element, const QString& attribute)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->attributes.remove(attribute);
}

void FakeAccessibility::removeElement(const AXElement& element)
{
    std::lock_guard lock(mutex_);
    nodes_.remove(element);
}

void FakeAccessibility::setBatchError(const AXElement& element, std::optional<AXError> error)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->batchError = error;
}

void FakeAccessibility::setReadError(const AXElement& element, std::optional<AXError> error)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->readError = error;
}

void FakeAccessibility::setProcessIdentifierError(const AXElement& element, std::optional<AXError> error)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->pidError = error;
}

void FakeAccessibility::setWindowNumber(const AXElement& element, quint32 number)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->windowNumber = number;
}

void FakeAccessibility::setWindowNumberError(const AXElement& element, std::optional<AXError> error)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->windowNumberError = error;
}

void FakeAccessibility::setObserverError(qint32 processIdentifier, std::optional<AXError> error)
{
    std::lock_guard lock(mutex_);
    if (error)
        observerErrors_[processIdentifier] = *error;
    else
        observerErrors_.erase(processIdentifier);
}

void FakeAccessibility::setProcessStartTime(qint32 processIdentifier, quint64 microseconds)
{
    std::lock_guard lock(mutex_);
    startTimes_[processIdentifier] = microseconds;
}

void FakeAccessibility::setRunningApplication(qint32 processIdentifier, std::optional<RunningApplication> application)
{
    std::lock_guard lock(mutex_);
    if (application)
        runningApplications_[processIdentifier] = std::move(application);
    else
        runningApplications_.erase(processIdentifier);
}

void FakeAccessibility::setTrusted(bool trusted)
{
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

void FakeAccessibility::setGrantOnPrompt(bool grantOnPrompt)
{
    std::lock_guard lock(mutex_);
    grantOnPrompt_ = grantOnPrompt;
}

void FakeAccessibility::post(const AXElement& element, const QString& notification)
{
    QList<AXObserver::Callback> callbacks;
    {
        std::lock_guard lock(mutex_);
        const Node* node = find(element);
        if (!node)
            return;
        const AXElement application = applications_.value(node->processIdentifier);
        for (Observer* observer : std::as_const(observers_)) {
            if (observer->processIdentifier_ != node->processIdentifier)
                continue;
            if (observer->registrations_.contains({element, notification})
                || observer->registrations_.contains({application, notification}))
                callbacks.push_back(observer->callback_);
        }
    }
    for (const auto& callback : callbacks)
        callback(notification, element);
}

int FakeAccessibility::trustChecks() const
{
    std::lock_guard lock(mutex_);
    return trustChecks_;
}

int FakeAccessibility::promptingTrustChecks() const
{
    std::lock_guard lock(mutex_);
    return promptingTrustChecks_;
}

int FakeAccessibility::batchReads() const
{
    std::lock_guard lock(mutex_);
    return batchReads_;
}

int FakeAccessibility::singleReads() const
{
    std::lock_guard lock(mutex_);
    return singleReads_;
}

void FakeAccessibility::resetCounters()
{
    std::lock_guard lock(mutex_);
    trustChecks_ = promptingTrustChecks_ = batchReads_ = singleReads_ = 0;
}

QCoro::Task<bool> FakeAccessibility::isProcessTrusted(bool prompt)
{
    std::lock_guard lock(mutex_);
    ++trustChecks_;
    if (prompt) {
        ++promptingTrustChecks_;
        if (grantOnPrompt_)
            trusted_ = true;
    }
    co_return trusted_;
}

QCoro::Task<AXResult<AXElement>> FakeAccessibility::applicationElement(qint32 processIdentifier)
{
    std::lock_guard lock(mutex_);
    auto it = applications_.find(processIdentifier);
    if (it == applications_.end() || !nodes_.contains(*it))
        co_return AXResult<AXElement>(AXError::InvalidUIElement);
    co_return AXResult<AXElement>(*it);
}

QCoro::Task<AXResult<AXValue>> FakeAccessibility::copyAttributeValue(AXElement element, QString attribute)
{
    std::lock_guard lock(mutex_);
    ++singleReads_;
    const Node* node = find(element);
    if (!node)
        co_return AXResult<AXValue>(AXError::InvalidUIElement);
    if (node->readError)
        co_return AXResult<AXValue>(*node->readError);
    auto it = node->attributes.find(attribute);
    if (it == node->attributes.end())
        co_return AXResult<AXValue>(AXError::AttributeUnsupported);
    if (auto error = it->error())
        co_return AXResult<AXValue>(*error);
    co_return AXResult<AXValue>(*it);
}

QCoro::Task<AXResult<QList<AXValue>>> FakeAccessibility::copyMultipleAttributeValues(AXElement element,
                                                                                     QStringList attributes)
{
    std::lock_guard lock(mutex_);
    ++batchReads_;
    const Node* node = find(element);
    if (!node)
        co_return AXResult<QList<AXValue>>(AXError::InvalidUIElement);
    if (node->batchError)
        co_return AXResult<QList<AXValue>>(*node->batchError);
    QList<AXValue> values;
    values.reserve(attributes.size());
    for (const QString& attribute : std::as_const(attributes))
        values.push_back(node->attributes.value(attribute, AXValue(AXError::AttributeUnsupported)));
    co_return AXResult<QList<AXValue>>(std::move(values));
}

QCoro::Task<AXResult<qint32>> FakeAccessibility::processIdentifier(AXElement element)
{
    std::lock_guard lock(mutex_);
    const Node* node = find(element);
    if (!node || element.isSystemWide())
        co_return AXResult<qint32>(node ? AXError::IllegalArgument : AXError::InvalidUIElement);
    if (node->pidError)
        co_return AXResult<qint32>(*node->pidError);
    co_return AXResult<qint32>(node->processIdentifier);
}

QCoro::Task<AXResult<quint32>> FakeAccessibility::windowNumber(AXElement element)
{
    std::lock_guard lock(mutex_);
    const Node* node = find(element);
    if (!node)
        co_return AXResult<quint32>(AXError::InvalidUIElement);
    if (node->windowNumberError)
        co_return AXResult<quint32>(*node->windowNumberError);
    if (!node->windowNumber)
        co_return AXResult<quint32>(AXError::CannotComplete);
    co_return AXResult<quint32>(*node->windowNumber);
}

QCoro::Task<AXResult<std::shared_ptr<AXObserver>>> FakeAccessibility::createObserver(qint32 processIdentifier,
                                                                                     AXObserver::Callback callback)
{
    std::lock_guard lock(mutex_);
    if (auto it = observerErrors_.find(processIdentifier); it != observerErrors_.end())
        co_return AXResult<std::shared_ptr<AXObserver>>(it->second);
    if (processIdentifier < 1)
        co_return AXResult<std::shared_ptr<AXObserver>>(AXError::IllegalArgument);
    auto observer = std::make_shared<Observer>(*this, processIdentifier, std::move(callback));
    observers_.push_back(observer.get());
    co_return AXResult<std::shared_ptr<AXObserver>>(std::shared_ptr<AXObserver>(std::move(observer)));
}

quint64 FakeAccessibility::processStartTime(qint32 processIdentifier)
{
    std::lock_guard lock(mutex_);
    auto it = startTimes_.find(processIdentifier);
    if (it == startTimes_.end())
        throw PosixError(ESRCH);
    return it->second;
}

QCoro::Task<std::optional<RunningApplication>> FakeAccessibility::runningApplication(qint32 processIdentifier)
{
    std::lock_guard lock(mutex_);
    auto it = runningApplications_.find(processIdentifier);
    co_return it == runningApplications_.end() ? std::nullopt : it->second;
}

} // namespace vx
