#include "context/screen/OnScreenWindows.h"

#include "context/xml/XmlBuilder.h"
#include "context/monitor/UIMonitor.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/x11/WindowServer.h"

#include <algorithm>

namespace vx {
namespace {

// The area two rectangles share; nothing when they do not meet at all (touching edges meet,
// with an area of zero).
std::optional<double> overlap(const UIModel::Frame& frame, const QRect& bounds)
{
    const double left = std::max(frame.x, double(bounds.x()));
    const double top = std::max(frame.y, double(bounds.y()));
    const double right = std::min(frame.x + frame.width, double(bounds.x()) + bounds.width());
    const double bottom = std::min(frame.y + frame.height, double(bounds.y()) + bounds.height());
    if (right < left || bottom < top)
        return std::nullopt;
    return (right - left) * (bottom - top);
}

} // namespace

OnScreenWindows::OnScreenWindows(UIMonitor& monitor, WindowServer& windowServer, PrivacyModeStore& blacklist)
    : monitor_(monitor)
    , windowServer_(windowServer)
    , blacklist_(blacklist)
{
}

OnScreenWindows::OnScreenWindows() : OnScreenWindows(UIMonitor::shared(), WindowServer::shared(), PrivacyModeStore::shared())
{
}

QSet<quint32> OnScreenWindows::onScreenWindowNumbers() const
{
    QSet<quint32> numbers;
    for (const ClientWindow& window : windowServer_.clientWindows()) {
        if (window.isOnScreen && !window.isDesktopElement)
            numbers.insert(window.id);
    }
    return numbers;
}

OnScreenWindows::DisplayMap OnScreenWindows::collectOnScreenWindows(bool includeElements) const
{
    const QList<DisplayInfo> displays = windowServer_.displays();
    const QSet<quint32> onScreen = onScreenWindowNumbers();
    const GlobalState state = monitor_.globalState();
    const QSet<QString> blocked = blacklist_.bundleIds();
    DisplayMap result;
    for (const ApplicationState& application : state) {
        const QString bundleId = application.application.bundleId.value_or(QString());
        if (bundleId.isEmpty() || blocked.contains(bundleId))
            continue;
        for (const WindowState& window : application.windows) {
            if (!window.window.frameInScreen || onScreen.isEmpty() || !onScreen.contains(window.id) || displays.isEmpty())
                continue;
            std::optional<quint32> chosen;
            double best = 0;
            for (const DisplayInfo& display : displays) {
                const auto area = overlap(*window.window.frameInScreen, display.bounds);
                if (area && *area > best) {
                    best = *area;
                    chosen = display.id;
                }
            }
            if (!chosen)
                continue;
            WindowSnapshot snapshot;
            snapshot.key = window.window.key;
            snapshot.appName = application.application.name;
            snapshot.bundleId = application.application.bundleId;
            snapshot.documentUri = window.window.documentUri;
            snapshot.title = window.window.title;
            if (includeElements)
                snapshot.elements = window.roots.values();
            result[*chosen].push_back(std::move(snapshot));
        }
    }
    return result;
}

QList<xml::Node> OnScreenWindows::screenNodes(const DisplayMap& displays)
{
    xml::Builder builder;
    // The map is ordered by display number already.
    builder.forEach(displays, [](xml::Builder& inner, const DisplayMap::value_type& display) {
        inner.add(screenElement(display.first, display.second));
    });
    return builder.nodes();
}

xml::Element OnScreenWindows::screenElement(quint32 displayId, const QList<WindowSnapshot>& snapshots)
{
    QList<WindowSnapshot> sorted = snapshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WindowSnapshot& a, const WindowSnapshot& b) { return a.key < b.key; });
    return xml::Element(
        QStringLiteral("screen"), {{QStringLiteral("displayId"), QString::number(displayId)}}, [&](xml::Builder& builder) {
            builder.forEach(sorted,
                            [](xml::Builder& inner, const WindowSnapshot& snapshot) { inner.add(snapshot.xmlElement()); });
        });
}

} // namespace vx
