// Reading, matching and writing another application's element.

#include "tools/patch/PatchManager.h"

#include "context/monitor/UIMonitor.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/Accessibility.h"

namespace vx::patch {

namespace {

QString patchValueWithLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

namespace {

QString patchWriteFailureText(a11y::ErrorCode code)
{
    switch (code) {
    case a11y::ErrorCode::AttributeUnsupported:
    case a11y::ErrorCode::ActionUnsupported:
        return QStringLiteral("The element does not offer editable text.");
    case a11y::ErrorCode::InvalidUIElement:
        return QStringLiteral("The element no longer exists.");
    case a11y::ErrorCode::CannotComplete:
        return QStringLiteral("The application did not accept the new text.");
    default:
        return a11y::describe(code);
    }
}

struct PatchTarget {
    a11y::Element element;
    QString value;
};

// The element of the key and its current value. A password field, or an application that
// Privacy Mode blocks now, is never read: both count as not found.
QCoro::Task<PatchTarget> readPatchTarget(QString elementKey, ElementAccess access)
{
    Accessibility& accessibility = access.accessibility ? *access.accessibility : Accessibility::shared();
    std::optional<a11y::Element> element =
        access.elementReference ? access.elementReference(elementKey) : UIMonitor::shared().elementReference(elementKey);
    if (!element)
        throw PatchError(PatchError::Kind::ElementNotFound);

    const a11y::Result<qint32> process = co_await accessibility.processIdentifier(*element);
    if (!process)
        throw PatchError(PatchError::Kind::ElementNotFound);
    const std::optional<RunningApplication> application = co_await accessibility.runningApplication(*process);
    PrivacyModeStore& blacklist = access.blacklist ? *access.blacklist : PrivacyModeStore::shared();
    if (!application || !application->bundleIdentifier || blacklist.bundleIds().contains(*application->bundleIdentifier))
        throw PatchError(PatchError::Kind::ElementNotFound);

    const a11y::Result<a11y::Value> subrole = co_await accessibility.copyAttributeValue(*element, QStringLiteral("subrole"));
    if (subrole && subrole->text() == QStringLiteral("AXSecureTextField"))
        throw PatchError(PatchError::Kind::ElementNotFound);

    const a11y::Result<a11y::Value> value = co_await accessibility.copyAttributeValue(*element, QStringLiteral("value"));
    if (!value || !value->text())
        throw PatchError(PatchError::Kind::ElementValueReadFailure);
    co_return PatchTarget{*element, *value->text()};
}

} // namespace

QCoro::Task<ParsedPatch> preparePatch(QString elementKey, QString patch, ElementAccess access)
{
    const PatchTarget target = co_await readPatchTarget(std::move(elementKey), access);
    co_return matchPatch(target.value, patch);
}

QCoro::Task<void> applyPatch(QString elementKey, QString patch, ElementAccess access)
{
    const PatchTarget target = co_await readPatchTarget(std::move(elementKey), access);
    const ParsedPatch matched = matchPatch(target.value, patch);
    const QString edited = replaceAll(target.value, matched);
    if (edited == patchValueWithLineFeeds(target.value))
        throw PatchError(PatchError::Kind::SearchBlockNotFound);
    Accessibility& accessibility = access.accessibility ? *access.accessibility : Accessibility::shared();
    const a11y::ErrorCode written = co_await accessibility.setTextValue(target.element, edited);
    if (written != a11y::ErrorCode::Success)
        throw PatchError(PatchError::Kind::ApplicationFailed, patchWriteFailureText(written));
}

} // namespace vx::patch
