#include "core/ElementHelpers.h"

#include "platform/accessibility/AXRoles.h"
#include "platform/runtime/Error.h"

namespace vx {

QString base36(quint64 number)
{
    return QString::number(number, 36).toUpper();
}

QCoro::Task<std::optional<QString>> elementStableKey(AXElement element, Accessibility& accessibility)
{
    const auto role = co_await accessibility.copyAttributeValue(element, QStringLiteral("AXRole"));
    if (!role || !role->text() || !AXRoles::isKnownRole(*role->text()))
        co_return std::nullopt;
    const auto pid = co_await accessibility.processIdentifier(element);
    if (!pid)
        co_return std::nullopt;

    if (*role->text() == u"AXApplication") {
        const auto application = co_await accessibility.runningApplication(*pid);
        if (!application || !application->bundleIdentifier || application->bundleIdentifier->isEmpty())
            co_return std::nullopt;
        co_return application->bundleIdentifier;
    }

    quint64 started = 0;
    try {
        started = accessibility.processStartTime(*pid);
    } catch (const PosixError&) {
        co_return std::nullopt;
    }
    const QString prefix = base36(quint64(*pid)) + u'-' + base36(started);
    if (*role->text() == u"AXWindow") {
        const auto number = co_await accessibility.windowNumber(element);
        if (!number)
            co_return std::nullopt;
        co_return prefix + u'-' + QString::number(*number);
    }
    co_return prefix + u'-' + QString::number(element.stableHash());
}

quint64 processStartTime(qint32 processIdentifier, Accessibility& accessibility)
{
    return accessibility.processStartTime(processIdentifier);
}

QCoro::Task<std::optional<AXRect>> elementFrame(AXElement element, Accessibility& accessibility)
{
    const QStringList names = {QStringLiteral("AXPosition"), QStringLiteral("AXSize")};
    const auto values = co_await accessibility.copyMultipleAttributeValues(element, names);
    if (!values || values->size() != 2)
        co_return std::nullopt;
    const auto position = (*values)[0].point();
    const auto size = (*values)[1].size();
    if (!position || !size)
        co_return std::nullopt;
    co_return AXRect{position->x, position->y, size->width, size->height};
}

} // namespace vx
