#pragma once

// Where the floating panel opens: beside a target rectangle (the selection, or the mouse
// pointer as an empty rectangle), on the side with more room, kept 50 points inside the
// screen's usable area.
//
// placementFrame works in y-up coordinates (origin at the bottom left of the primary screen,
// "above" meaning larger y), which is how the rules are stated; panelGeometry converts Qt's
// y-down global coordinates in and out.

#include <QList>
#include <QRectF>

#include <optional>

namespace vx::chatui {

inline constexpr qreal floatingPanelWidth = 450;
inline constexpr qreal floatingPanelHeight = 800;

// One screen: its whole frame and its usable part (without panels and docks).
struct PlacementScreen {
    QRectF frame;
    QRectF visibleFrame;
};

// The panel's frame for target `r`, all in y-up coordinates. The screen is the first whose
// frame holds all of r, else the main one; without any screen the panel starts at r's origin.
QRectF placementFrame(const QRectF& r, const QList<PlacementScreen>& screens, std::optional<qsizetype> mainScreen);

// A screen as Qt reports it: y-down logical coordinates and its device pixel ratio.
struct ScreenArea {
    QRectF geometry;
    QRectF availableGeometry;
    qreal devicePixelRatio = 1.0;
};

// The panel's geometry in Qt's global coordinates for a target in the same coordinates;
// `primary` is the screen the y-up origin belongs to (and the main screen).
QRectF panelGeometry(const QRectF& target, const QList<ScreenArea>& screens, qsizetype primary);

// A rectangle in device pixels of the X screen (as the accessibility bus reports elements) in
// Qt's logical coordinates: each screen keeps its top left corner and divides the rest by its
// ratio. The screen is the one whose device area holds the rectangle's top left corner.
QRectF logicalFromDevicePixels(const QRectF& device, const QList<ScreenArea>& screens);

// The screens of the running application.
QList<ScreenArea> currentScreens();
qsizetype primaryScreenIndex();

} // namespace vx::chatui
