#include "platform/accessibility/Vocabulary.h"

#include <QSet>

namespace vx::a11y::notifications {

const QStringList& all()
{
    static const QStringList names = {
        valueChanged,        titleChanged,         focusedUIElementChanged, focusedWindowChanged, mainWindowChanged,
        selectedTextChanged, uiElementDestroyed,   selectedChildrenChanged, rowCountChanged,      selectedRowsChanged,
        layoutChanged,       selectedCellsChanged, windowResized,           windowMoved,          created,
    };
    return names;
}

} // namespace vx::a11y::notifications

namespace vx::a11y::roles {

const QStringList& knownRoles()
{
    static const QStringList roles = {
        QStringLiteral("AXUnknown"),
        QStringLiteral("AXButton"),
        QStringLiteral("AXRadioButton"),
        QStringLiteral("AXCheckBox"),
        QStringLiteral("AXSlider"),
        QStringLiteral("AXTabGroup"),
        QStringLiteral("AXTextField"),
        QStringLiteral("AXStaticText"),
        QStringLiteral("AXTextArea"),
        QStringLiteral("AXScrollArea"),
        QStringLiteral("AXPopUpButton"),
        QStringLiteral("AXMenuButton"),
        QStringLiteral("AXTable"),
        QStringLiteral("AXApplication"),
        QStringLiteral("AXGroup"),
        QStringLiteral("AXRadioGroup"),
        QStringLiteral("AXList"),
        QStringLiteral("AXScrollBar"),
        QStringLiteral("AXValueIndicator"),
        QStringLiteral("AXImage"),
        QStringLiteral("AXMenuBar"),
        QStringLiteral("AXMenu"),
        QStringLiteral("AXMenuItem"),
        QStringLiteral("AXMenuBarItem"),
        QStringLiteral("AXColumn"),
        QStringLiteral("AXRow"),
        QStringLiteral("AXToolbar"),
        QStringLiteral("AXBusyIndicator"),
        QStringLiteral("AXProgressIndicator"),
        QStringLiteral("AXWindow"),
        QStringLiteral("AXDrawer"),
        QStringLiteral("AXSystemWide"),
        QStringLiteral("AXOutline"),
        QStringLiteral("AXIncrementor"),
        QStringLiteral("AXBrowser"),
        QStringLiteral("AXComboBox"),
        QStringLiteral("AXSplitGroup"),
        QStringLiteral("AXSplitter"),
        QStringLiteral("AXColorWell"),
        QStringLiteral("AXGrowArea"),
        QStringLiteral("AXSheet"),
        QStringLiteral("AXHelpTag"),
        QStringLiteral("AXMatte"),
        QStringLiteral("AXRuler"),
        QStringLiteral("AXRulerMarker"),
        QStringLiteral("AXLink"),
        QStringLiteral("AXDisclosureTriangle"),
        QStringLiteral("AXGrid"),
        QStringLiteral("AXRelevanceIndicator"),
        QStringLiteral("AXLevelIndicator"),
        QStringLiteral("AXCell"),
        QStringLiteral("AXPopover"),
        QStringLiteral("AXLayoutArea"),
        QStringLiteral("AXLayoutItem"),
        QStringLiteral("AXHandle"),
        QStringLiteral("AXWebArea"),
    };
    return roles;
}

const QStringList& knownSubroles()
{
    static const QStringList subroles = {
        QStringLiteral("AXUnknown"),
        QStringLiteral("AXCloseButton"),
        QStringLiteral("AXZoomButton"),
        QStringLiteral("AXMinimizeButton"),
        QStringLiteral("AXToolbarButton"),
        QStringLiteral("AXTableRow"),
        QStringLiteral("AXOutlineRow"),
        QStringLiteral("AXSecureTextField"),
        QStringLiteral("AXStandardWindow"),
        QStringLiteral("AXDialog"),
        QStringLiteral("AXSystemDialog"),
        QStringLiteral("AXFloatingWindow"),
        QStringLiteral("AXSystemFloatingWindow"),
        QStringLiteral("AXIncrementArrow"),
        QStringLiteral("AXDecrementArrow"),
        QStringLiteral("AXIncrementPage"),
        QStringLiteral("AXDecrementPage"),
        QStringLiteral("AXSearchField"),
        QStringLiteral("AXTextAttachment"),
        QStringLiteral("AXTextLink"),
        QStringLiteral("AXTimeline"),
        QStringLiteral("AXSortButton"),
        QStringLiteral("AXRatingIndicator"),
        QStringLiteral("AXContentList"),
        QStringLiteral("AXDefinitionList"),
        QStringLiteral("AXFullScreenButton"),
        QStringLiteral("AXToggle"),
        QStringLiteral("AXSwitch"),
        QStringLiteral("AXDescriptionList"),
    };
    return subroles;
}

bool isKnownRole(const QString& role)
{
    static const QSet<QString> roles(knownRoles().begin(), knownRoles().end());
    return roles.contains(role);
}

bool isKnownSubrole(const QString& subrole)
{
    static const QSet<QString> subroles(knownSubroles().begin(), knownSubroles().end());
    return subroles.contains(subrole);
}

} // namespace vx::a11y::roles
