#pragma once

#include "context/xml/XmlModel.h"
#include "context/screen/WindowSnapshot.h"

#include <QList>
#include <QSet>

#include <map>

namespace vx {

class PrivacyModeStore;
class UIMonitor;
class WindowServer;

// The windows that are visible on each display, as the UI monitor knows them, and their XML
// form for the language model: a "screen" element per display holding a "window" element
// per window, with the accessibility elements inside when contents are asked for. Only
// windows the monitor has read and the window server shows appear; applications in Privacy
// Mode and those without a bundle identifier never do.
class OnScreenWindows {
public:
    // Display number -> the snapshots of the windows on it. Its order means nothing.
    using DisplayMap = std::map<quint32, QList<WindowSnapshot>>;

    explicit OnScreenWindows(UIMonitor& monitor, WindowServer& windowServer, PrivacyModeStore& blacklist);
    OnScreenWindows();

    // Each window goes to the display it overlaps most (the first listed on a tie); one that
    // overlaps none with a positive area is left out.
    DisplayMap collectOnScreenWindows(bool includeElements) const;
    // The numbers of the application windows the window server shows (desktop backgrounds
    // and panels left out).
    QSet<quint32> onScreenWindowNumbers() const;

    // The content of the root element: the displays in ascending number order.
    static QList<xml::Node> screenNodes(const DisplayMap& displays);
    // One display's element: its windows in key order.
    static xml::Element screenElement(quint32 displayId, const QList<WindowSnapshot>& snapshots);

private:
    UIMonitor& monitor_;
    WindowServer& windowServer_;
    PrivacyModeStore& blacklist_;
};

} // namespace vx
