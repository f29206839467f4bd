#include "context/access/ElementHelpers.h"

#include "platform/accessibility/Vocabulary.h"
#include "core/runtime/Error.h"

namespace vx {

QString base36(quint64 number)
{
    return QString::number(number, 36).toUpper();
}

namespace {

// "YA-GQLL7VDGZK": the process and its start, which the keys of its windows and elements
// begin with. Throws PosixError.
QString processKey(qint32 processIdentifier, Accessibility& accessibility)
{
    return base36(quint64(processIdentifier)) + u'-' + base36(accessibility.processStartTime(processIdentifier));
}

} // namespace

QString windowStableKey(qint32 processIdentifier, quint32 windowNumber, Accessibility& accessibility)
{
    return processKey(processIdentifier, accessibility) + u'-' + QString::number(windowNumber);
}

QCoro::Task<std::optional<QString>> elementStableKey(a11y::Element element, Accessibility& accessibility)
{
    const auto read = co_await accessibility.copyAttributeValue(element, QStringLiteral("role"));
    std::optional<QString> role;
    if (read)
        role = read->text();
    co_return co_await elementStableKey(std::move(element), std::move(role), accessibility);
}

QCoro::Task<std::optional<QString>> elementStableKey(a11y::Element element, std::optional<QString> role,
                                                     Accessibility& accessibility)
{
    return elementStableKey(std::move(element), std::move(role), accessibility, nullptr);
}

QCoro::Task<std::optional<QString>> elementStableKey(a11y::Element element, std::optional<QString> role,
                                                     Accessibility& accessibility, ProcessKeys* known)
{
    if (!role || !a11y::roles::isKnownRole(*role))
        co_return std::nullopt;
    const auto pid = co_await accessibility.processIdentifier(element);
    if (!pid)
        co_return std::nullopt;

    if (*role == u"AXApplication") {
        const auto application = co_await accessibility.runningApplication(*pid);
        if (!application || !application->bundleIdentifier || application->bundleIdentifier->isEmpty())
            co_return std::nullopt;
        co_return application->bundleIdentifier;
    }

    QString prefix = known ? known->value(*pid) : QString();
    if (prefix.isEmpty()) {
        try {
            prefix = processKey(*pid, accessibility);
        } catch (const PosixError&) {
            co_return std::nullopt;
        }
        if (known)
            known->insert(*pid, prefix);
    }
    if (*role == u"AXWindow") {
        const auto number = co_await accessibility.windowNumber(element);
        if (!number)
            co_return std::nullopt;
        co_return prefix + u'-' + QString::number(*number);
    }
    co_return prefix + u'-' + element.keyComponent();
}

quint64 processStartTime(qint32 processIdentifier, Accessibility& accessibility)
{
    return accessibility.processStartTime(processIdentifier);
}

QCoro::Task<std::optional<a11y::Rect>> elementFrame(a11y::Element element, Accessibility& accessibility)
{
    const QStringList names = {QStringLiteral("position"), QStringLiteral("size")};
    const auto values = co_await accessibility.copyMultipleAttributeValues(element, names);
    if (!values || values->size() != 2)
        co_return std::nullopt;
    const auto position = (*values)[0].point();
    const auto size = (*values)[1].size();
    if (!position || !size)
        co_return std::nullopt;
    co_return a11y::Rect{position->x, position->y, size->width, size->height};
}

} // namespace vx
