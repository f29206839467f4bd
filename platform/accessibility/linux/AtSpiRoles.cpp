#include "platform/accessibility/linux/AtSpiRoles.h"

namespace vx {

QString AtSpiRoles::role(uint atspiRole, quint64 states, bool isWindow)
{
    if (atspiRole == Application)
        return QStringLiteral("AXApplication");
    if (isWindow)
        return QStringLiteral("AXWindow");
    switch (Role(atspiRole)) {
    case PushButton:
    case Arrow:
        return QStringLiteral("AXButton");
    case PushButtonMenu:
        return QStringLiteral("AXMenuButton");
    case RadioButton:
    case PageTab:
        return QStringLiteral("AXRadioButton");
    case CheckBox:
    case ToggleButton:
        return QStringLiteral("AXCheckBox");
    case Slider:
    case Dial:
        return QStringLiteral("AXSlider");
    case PageTabList:
        return QStringLiteral("AXTabGroup");
    case Entry:
    case PasswordText:
    case Autocomplete:
    case Editbar:
        return QStringLiteral("AXTextField");
    case Text:
        return has(states, MultiLine) ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField");
    case Terminal:
    case DocumentText:
    case DocumentEmail:
        return QStringLiteral("AXTextArea");
    case Label:
    case Static:
    case AcceleratorLabel:
        return QStringLiteral("AXStaticText");
    case ScrollPane:
    case Viewport:
        return QStringLiteral("AXScrollArea");
    case ComboBox:
        return has(states, Editable) ? QStringLiteral("AXComboBox") : QStringLiteral("AXPopUpButton");
    case Table:
    case TreeTable:
        return QStringLiteral("AXTable");
    case Tree:
        return QStringLiteral("AXOutline");
    case List:
    case ListBox:
    case DescriptionList:
        return QStringLiteral("AXList");
    case TableRow:
    case TreeItem:
        return QStringLiteral("AXRow");
    case TableCell:
    case ListItem:
    case ColumnHeader:
    case RowHeader:
    case TableColumnHeader:
    case TableRowHeader:
        return QStringLiteral("AXCell");
    case ScrollBar:
        return QStringLiteral("AXScrollBar");
    case Image:
    case Icon:
    case Animation:
    case DesktopIcon:
    case ImageMap:
        return QStringLiteral("AXImage");
    case MenuBar:
        return QStringLiteral("AXMenuBar");
    case Menu:
    case PopupMenu:
        return QStringLiteral("AXMenu");
    case MenuItem:
    case CheckMenuItem:
    case RadioMenuItem:
    case TearoffMenuItem:
        return QStringLiteral("AXMenuItem");
    case ToolBar:
        return QStringLiteral("AXToolbar");
    case ProgressBar:
        return QStringLiteral("AXProgressIndicator");
    case SplitPane:
        return QStringLiteral("AXSplitGroup");
    case Separator:
        return QStringLiteral("AXSplitter");
    case ToolTip:
        return QStringLiteral("AXHelpTag");
    case Link:
        return QStringLiteral("AXLink");
    case DocumentWeb:
    case DocumentFrame:
    case HtmlContainer:
        return QStringLiteral("AXWebArea");
    case SpinButton:
        return QStringLiteral("AXIncrementor");
    case LevelBar:
    case Rating:
        return QStringLiteral("AXLevelIndicator");
    case Ruler:
        return QStringLiteral("AXRuler");
    case Panel:
    case Filler:
    case Section:
    case Form:
    case Grouping:
    case LayeredPane:
    case RootPane:
    case GlassPane:
    case InternalFrame:
    case OptionPane:
    case DirectoryPane:
    case Header:
    case Footer:
    case Paragraph:
    case Heading:
    case Caption:
    case BlockQuote:
    case Article:
    case Landmark:
    case Log:
    case Marquee:
    case StatusBar:
    case InfoBar:
    case Notification:
    case DocumentSpreadsheet:
    case DocumentPresentation:
    case Embedded:
    case Chart:
    case Canvas:
    case DrawingArea:
    case Calendar:
    case DateEditor:
    case Page:
    case Comment:
    case Definition:
    case DescriptionTerm:
    case DescriptionValue:
    case Footnote:
    case Frame:
    case Window:
    case Dialog:
    case Alert:
    case FileChooser:
    case FontChooser:
    case ColorChooser:
    case TitleBar:
        return QStringLiteral("AXGroup");
    default:
        return QStringLiteral("AXUnknown");
    }
}

std::optional<QString> AtSpiRoles::subrole(uint atspiRole, quint64 states, bool isWindow)
{
    Q_UNUSED(states);
    if (atspiRole == Application)
        return std::nullopt;
    if (isWindow) {
        switch (Role(atspiRole)) {
        case Dialog:
        case Alert:
        case FileChooser:
        case FontChooser:
        case ColorChooser:
            return QStringLiteral("AXDialog");
        default:
            return QStringLiteral("AXStandardWindow");
        }
    }
    switch (Role(atspiRole)) {
    case PasswordText:
        return QStringLiteral("AXSecureTextField");
    case ToggleButton:
        return QStringLiteral("AXToggle");
    case TableRow:
        return QStringLiteral("AXTableRow");
    case TreeItem:
        return QStringLiteral("AXOutlineRow");
    case Rating:
        return QStringLiteral("AXRatingIndicator");
    case DescriptionList:
        return QStringLiteral("AXDescriptionList");
    default:
        return std::nullopt;
    }
}

AtSpiRoles::ValueSource AtSpiRoles::valueSource(uint atspiRole, quint64 states, bool hasTextInterface,
                                                bool hasValueInterface)
{
    switch (Role(atspiRole)) {
    case PasswordText:
        return ValueSource::Hidden;
    case Label:
    case Static:
    case AcceleratorLabel:
        return hasTextInterface ? ValueSource::Content : ValueSource::Name;
    case CheckBox:
    case ToggleButton:
    case RadioButton:
    case CheckMenuItem:
    case RadioMenuItem:
        return ValueSource::Toggle;
    case PageTab:
        return ValueSource::Selected;
    case Slider:
    case Dial:
    case ScrollBar:
    case ProgressBar:
    case LevelBar:
    case Rating:
    case SpinButton:
        if (hasValueInterface)
            return ValueSource::Number;
        return hasTextInterface ? ValueSource::Text : ValueSource::None;
    case ComboBox:
        return hasTextInterface && has(states, Editable) ? ValueSource::Text : ValueSource::Name;
    case Entry:
    case Text:
    case Terminal:
    case Autocomplete:
    case Editbar:
    case DocumentText:
    case DocumentEmail:
        return hasTextInterface ? ValueSource::Text : ValueSource::None;
    default:
        // Other editable text (rich-text areas, a word processor's paragraphs) reads like a
        // field; paragraphs, headings and cells of a page read their text.
        if (hasTextInterface && has(states, Editable))
            return ValueSource::Text;
        return hasTextInterface && textIsContent(atspiRole) ? ValueSource::Content : ValueSource::None;
    }
}

AtSpiRoles::NameUse AtSpiRoles::nameUse(uint atspiRole, bool isWindow)
{
    if (isWindow || atspiRole == Application)
        return NameUse::Title;
    switch (Role(atspiRole)) {
    case PushButton:
    case PushButtonMenu:
    case Arrow:
    case ToggleButton:
    case CheckBox:
    case RadioButton:
    case MenuItem:
    case CheckMenuItem:
    case RadioMenuItem:
    case TearoffMenuItem:
    case Menu:
    case MenuBar:
    case PageTab:
    case ComboBox:
        return NameUse::Title;
    case Label:
    case Static:
    case AcceleratorLabel:
        return NameUse::Value;
    default:
        return NameUse::Description;
    }
}

bool AtSpiRoles::textIsContent(uint atspiRole)
{
    switch (Role(atspiRole)) {
    case Label:
    case Static:
    case AcceleratorLabel:
    case Caption:
    case Paragraph:
    case Heading:
    case Section:
    case BlockQuote:
    case ListItem:
    case TableCell:
    case ColumnHeader:
    case RowHeader:
    case TableColumnHeader:
    case TableRowHeader:
    case DescriptionTerm:
    case DescriptionValue:
    case Footnote:
    case Comment:
    case Mark:
    case Subscript:
    case Superscript:
    case ContentDeletion:
    case ContentInsertion:
        return true;
    default:
        return false;
    }
}

bool AtSpiRoles::isInlineText(uint atspiRole)
{
    switch (Role(atspiRole)) {
    case Static:
    case Mark:
    case Subscript:
    case Superscript:
    case ContentDeletion:
    case ContentInsertion:
    case Definition:
    case DescriptionTerm:
    case Suggestion:
        return true;
    default:
        return false;
    }
}

bool AtSpiRoles::isSecret(uint atspiRole)
{
    return atspiRole == PasswordText;
}

} // namespace vx
