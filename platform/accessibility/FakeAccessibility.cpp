#include "platform/accessibility/FakeAccessibility.h"

#include "platform/accessibility/Vocabulary.h"
#include "core/runtime/Error.h"

#include <QSet>

#include <cerrno>

namespace vx {

class FakeAccessibility::Observer final : public a11y::Observer {
public:
    Observer(FakeAccessibility& owner, qint32 processIdentifier, Callback callback)
        : owner_(owner)
        , processIdentifier_(processIdentifier)
        , callback_(std::move(callback))
    {
    }
    ~Observer() override { owner_.forget(this); }

    a11y::ErrorCode addNotification(const a11y::Element& element, const QString& notification) override
    {
        if (!a11y::notifications::all().contains(notification))
            return a11y::ErrorCode::NotificationUnsupported;
        std::lock_guard lock(owner_.mutex_);
        const Node* node = owner_.find(element);
        if (!node)
            return a11y::ErrorCode::InvalidUIElement;
        if (node->processIdentifier != processIdentifier_)
            return a11y::ErrorCode::IllegalArgument;
        if (registrations_.contains({element, notification}))
            return a11y::ErrorCode::NotificationAlreadyRegistered;
        registrations_.insert({element, notification});
        return a11y::ErrorCode::Success;
    }

    a11y::ErrorCode removeNotification(const a11y::Element& element, const QString& notification) override
    {
        std::lock_guard lock(owner_.mutex_);
        return registrations_.remove({element, notification}) ? a11y::ErrorCode::Success
                                                              : a11y::ErrorCode::NotificationNotRegistered;
    }

    FakeAccessibility& owner_;
    const qint32 processIdentifier_;
    const Callback callback_;
    QSet<std::pair<a11y::Element, QString>> registrations_;
};

FakeAccessibility::FakeAccessibility()
{
    nodes_.insert(a11y::Element::systemWide(), Node{});
}

FakeAccessibility::~FakeAccessibility() = default;

FakeAccessibility::Node* FakeAccessibility::find(const a11y::Element& element)
{
    auto it = nodes_.find(element);
    return it == nodes_.end() ? nullptr : &it.value();
}

void FakeAccessibility::forget(Observer* observer)
{
    std::lock_guard lock(mutex_);
    observers_.removeAll(observer);
}

a11y::Element FakeAccessibility::addElement(qint32 processIdentifier, QHash<QString, a11y::Value> attributes)
{
    std::lock_guard lock(mutex_);
    a11y::Element element(QStringLiteral("fake.%1").arg(processIdentifier), QStringLiteral("/element/%1").arg(nextId_++));
    Node node;
    node.processIdentifier = processIdentifier;
    node.attributes = std::move(attributes);
    nodes_.insert(element, std::move(node));
    return element;
}

a11y::Element FakeAccessibility::addApplication(qint32 processIdentifier, std::optional<RunningApplication> application,
                                                QHash<QString, a11y::Value> attributes)
{
    attributes.insert(QStringLiteral("role"), a11y::Value(QStringLiteral("AXApplication")));
    const a11y::Element element = addElement(processIdentifier, std::move(attributes));
    std::lock_guard lock(mutex_);
    applications_.insert(processIdentifier, element);
    if (application)
        runningApplications_[processIdentifier] = std::move(application);
    return element;
}

a11y::Element FakeAccessibility::systemWide()
{
    return a11y::Element::systemWide();
}

void FakeAccessibility::setAttribute(const a11y::Element& element, const QString& attribute, a11y::Value value)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->attributes.insert(attribute, std::move(value));
}

void FakeAccessibility::setChildren(const a11y::Element& parent, const QList<a11y::Element>& children)
{
    QList<a11y::Value> items;
    for (const a11y::Element& child : children) {
        items.push_back(a11y::Value(child));
        setAttribute(child, QStringLiteral("parent"), a11y::Value(parent));
    }
    setAttribute(parent, QStringLiteral("children"), a11y::Value(items));
}

void FakeAccessibility::removeAttribute(const a11y::Element& element, const QString& attribute)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->attributes.remove(attribute);
}

void FakeAccessibility::removeElement(const a11y::Element& element)
{
    std::lock_guard lock(mutex_);
    nodes_.remove(element);
}

void FakeAccessibility::setBatchError(const a11y::Element& element, std::optional<a11y::ErrorCode> error)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->batchError = error;
}

void FakeAccessibility::setReadError(const a11y::Element& element, std::optional<a11y::ErrorCode> error)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->readError = error;
}

void FakeAccessibility::setProcessIdentifierError(const a11y::Element& element, std::optional<a11y::ErrorCode> error)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->pidError = error;
}

void FakeAccessibility::setWindowNumber(const a11y::Element& element, quint32 number)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->windowNumber = number;
}

void FakeAccessibility::setWindowNumberError(const a11y::Element& element, std::optional<a11y::ErrorCode> error)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->windowNumberError = error;
}

void FakeAccessibility::setObserverError(qint32 processIdentifier, std::optional<a11y::ErrorCode> error)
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

void FakeAccessibility::post(const a11y::Element& element, const QString& notification)
{
    QList<a11y::Observer::Callback> callbacks;
    {
        std::lock_guard lock(mutex_);
        const Node* node = find(element);
        if (!node)
            return;
        const a11y::Element application = applications_.value(node->processIdentifier);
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

int FakeAccessibility::textWrites() const
{
    std::lock_guard lock(mutex_);
    return textWrites_;
}

void FakeAccessibility::setWriteError(const a11y::Element& element, std::optional<a11y::ErrorCode> error)
{
    std::lock_guard lock(mutex_);
    if (Node* node = find(element))
        node->writeError = error;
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

QCoro::Task<a11y::Result<a11y::Element>> FakeAccessibility::applicationElement(qint32 processIdentifier)
{
    std::lock_guard lock(mutex_);
    auto it = applications_.find(processIdentifier);
    if (it == applications_.end() || !nodes_.contains(*it))
        co_return a11y::Result<a11y::Element>(a11y::ErrorCode::InvalidUIElement);
    co_return a11y::Result<a11y::Element>(*it);
}

QCoro::Task<a11y::Result<a11y::Value>> FakeAccessibility::copyAttributeValue(a11y::Element element, QString attribute)
{
    std::lock_guard lock(mutex_);
    ++singleReads_;
    const Node* node = find(element);
    if (!node)
        co_return a11y::Result<a11y::Value>(a11y::ErrorCode::InvalidUIElement);
    if (node->readError)
        co_return a11y::Result<a11y::Value>(*node->readError);
    auto it = node->attributes.find(attribute);
    if (it == node->attributes.end())
        co_return a11y::Result<a11y::Value>(a11y::ErrorCode::AttributeUnsupported);
    if (auto error = it->error())
        co_return a11y::Result<a11y::Value>(*error);
    co_return a11y::Result<a11y::Value>(*it);
}

QCoro::Task<a11y::ErrorCode> FakeAccessibility::setTextValue(a11y::Element element, QString text)
{
    std::lock_guard lock(mutex_);
    Node* node = find(element);
    if (!node)
        co_return a11y::ErrorCode::InvalidUIElement;
    const auto value = node->attributes.find(QStringLiteral("value"));
    const auto subrole = node->attributes.find(QStringLiteral("subrole"));
    const bool password = subrole != node->attributes.end() && subrole->text() == QStringLiteral("AXSecureTextField");
    if (value == node->attributes.end() || !value->text() || password)
        co_return a11y::ErrorCode::AttributeUnsupported;
    if (node->writeError)
        co_return *node->writeError;
    ++textWrites_;
    *value = a11y::Value(text);
    co_return a11y::ErrorCode::Success;
}

QCoro::Task<a11y::Result<QList<a11y::Value>>> FakeAccessibility::copyMultipleAttributeValues(a11y::Element element,
                                                                                             QStringList attributes)
{
    std::lock_guard lock(mutex_);
    ++batchReads_;
    const Node* node = find(element);
    if (!node)
        co_return a11y::Result<QList<a11y::Value>>(a11y::ErrorCode::InvalidUIElement);
    if (node->batchError)
        co_return a11y::Result<QList<a11y::Value>>(*node->batchError);
    QList<a11y::Value> values;
    values.reserve(attributes.size());
    for (const QString& attribute : std::as_const(attributes))
        values.push_back(node->attributes.value(attribute, a11y::Value(a11y::ErrorCode::AttributeUnsupported)));
    co_return a11y::Result<QList<a11y::Value>>(std::move(values));
}

QCoro::Task<a11y::Result<qint32>> FakeAccessibility::processIdentifier(a11y::Element element)
{
    std::lock_guard lock(mutex_);
    const Node* node = find(element);
    if (!node || element.isSystemWide())
        co_return a11y::Result<qint32>(node ? a11y::ErrorCode::IllegalArgument : a11y::ErrorCode::InvalidUIElement);
    if (node->pidError)
        co_return a11y::Result<qint32>(*node->pidError);
    co_return a11y::Result<qint32>(node->processIdentifier);
}

QCoro::Task<a11y::Result<quint32>> FakeAccessibility::windowNumber(a11y::Element element)
{
    std::lock_guard lock(mutex_);
    const Node* node = find(element);
    if (!node)
        co_return a11y::Result<quint32>(a11y::ErrorCode::InvalidUIElement);
    if (node->windowNumberError)
        co_return a11y::Result<quint32>(*node->windowNumberError);
    if (!node->windowNumber)
        co_return a11y::Result<quint32>(a11y::ErrorCode::CannotComplete);
    co_return a11y::Result<quint32>(*node->windowNumber);
}

QCoro::Task<a11y::Result<std::shared_ptr<a11y::Observer>>>
FakeAccessibility::createObserver(qint32 processIdentifier, a11y::Observer::Callback callback)
{
    std::lock_guard lock(mutex_);
    if (auto it = observerErrors_.find(processIdentifier); it != observerErrors_.end())
        co_return a11y::Result<std::shared_ptr<a11y::Observer>>(it->second);
    if (processIdentifier < 1)
        co_return a11y::Result<std::shared_ptr<a11y::Observer>>(a11y::ErrorCode::IllegalArgument);
    auto observer = std::make_shared<Observer>(*this, processIdentifier, std::move(callback));
    observers_.push_back(observer.get());
    co_return a11y::Result<std::shared_ptr<a11y::Observer>>(std::shared_ptr<a11y::Observer>(std::move(observer)));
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
