#include "context/selection/SelectionContext.h"

#include "context/monitor/ElementReader.h"
#include "core/stores/PrivacyModeStore.h"
#include "context/access/ElementHelpers.h"
#include "context/access/FocusedElementWatcher.h"
#include "platform/accessibility/Accessibility.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace vx {
namespace {

constexpr qsizetype kPreviewLimit = 450;

// The offsets (UTF-16) at which the user-perceived characters of `text` begin, and its end.
QList<qsizetype> graphemeBoundaries(const QString& text)
{
    QList<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype next;
    while ((next = finder.toNextBoundary()) > 0)
        boundaries.push_back(next);
    if (boundaries.last() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

} // namespace

QString selectionPreview(const UIModel::ElementSelection& selection, qsizetype limit)
{
    using namespace UIModel;
    QString text;
    if (const auto* range = selection.as<ElementRangeSelection>())
        text = range->text;
    else if (const auto* someRange = selection.as<ElementSomeRangeSelection>())
        text = someRange->text;
    else if (const auto* point = selection.as<ElementPointSelection>())
        text = point->text;

    static const QRegularExpression runs(QStringLiteral("(\\s)\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    text.replace(runs, QStringLiteral("\\1"));

    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    const qsizetype characters = boundaries.size() - 1;
    if (characters <= limit)
        return text;
    const qsizetype part = limit / 3;
    const QString head = text.left(boundaries[part]);
    const QString tail = text.mid(boundaries[characters - part]);
    return head + QStringLiteral("\n[\u2026]\n") + tail;
}

QCoro::Task<std::optional<SelectionContext>> captureSelectionContext(Accessibility& accessibility,
                                                                     PrivacyModeStore& blacklist, Scheduler& clock)
{
    const auto element = co_await FocusedElementWatcher::getCurrent(accessibility);
    if (!element)
        co_return std::nullopt;
    const auto pid = co_await accessibility.processIdentifier(*element);
    if (!pid)
        co_return std::nullopt;
    const auto application = co_await accessibility.runningApplication(*pid);
    if (!application || !application->bundleIdentifier || application->bundleIdentifier->isEmpty())
        co_return std::nullopt;
    if (blacklist.bundleIds().contains(*application->bundleIdentifier))
        co_return std::nullopt;

    const ElementReader reader(accessibility, clock);
    const auto selection = co_await reader.readElementSelection(*element);
    if (!selection)
        co_return std::nullopt;
    // The rest is read all at once; each may come back empty.
    auto propertiesRead = reader.readElementProperties(*element);
    auto keyRead = elementStableKey(*element, accessibility);
    auto windowRead = reader.readWindow(*element);
    auto applicationRead = reader.readApplication(*element);
    UIModel::ElementProperties properties = co_await propertiesRead;
    std::optional<QString> key = co_await keyRead;
    std::optional<UIModel::Window> window = co_await windowRead;
    std::optional<UIModel::Application> record = co_await applicationRead;

    SelectionContextData data(*selection, std::move(properties), std::move(key), std::move(window), std::move(record));
    QString preview = selectionPreview(*selection, kPreviewLimit);
    co_return SelectionContext{*element, std::move(data), std::move(preview)};
}

QCoro::Task<std::optional<SelectionContext>> captureSelectionContext()
{
    return captureSelectionContext(Accessibility::shared(), PrivacyModeStore::shared());
}

} // namespace vx
