#pragma once

#include <QString>

#include <optional>

// The fixed mapping from AT-SPI roles and states to the product's roles, subroles and
// attribute kinds.
namespace vx::AtSpiRoles {

// AT-SPI role numbers used by the mapping.
enum Role : uint {
    Invalid = 0,
    AcceleratorLabel = 1,
    Alert = 2,
    Animation = 3,
    Arrow = 4,
    Calendar = 5,
    Canvas = 6,
    CheckBox = 7,
    CheckMenuItem = 8,
    ColorChooser = 9,
    ColumnHeader = 10,
    ComboBox = 11,
    DateEditor = 12,
    DesktopIcon = 13,
    DesktopFrame = 14,
    Dial = 15,
    Dialog = 16,
    DirectoryPane = 17,
    DrawingArea = 18,
    FileChooser = 19,
    Filler = 20,
    FocusTraversable = 21,
    FontChooser = 22,
    Frame = 23,
    GlassPane = 24,
    HtmlContainer = 25,
    Icon = 26,
    Image = 27,
    InternalFrame = 28,
    Label = 29,
    LayeredPane = 30,
    List = 31,
    ListItem = 32,
    Menu = 33,
    MenuBar = 34,
    MenuItem = 35,
    OptionPane = 36,
    PageTab = 37,
    PageTabList = 38,
    Panel = 39,
    PasswordText = 40,
    PopupMenu = 41,
    ProgressBar = 42,
    PushButton = 43,
    RadioButton = 44,
    RadioMenuItem = 45,
    RootPane = 46,
    RowHeader = 47,
    ScrollBar = 48,
    ScrollPane = 49,
    Separator = 50,
    Slider = 51,
    SpinButton = 52,
    SplitPane = 53,
    StatusBar = 54,
    Table = 55,
    TableCell = 56,
    TableColumnHeader = 57,
    TableRowHeader = 58,
    TearoffMenuItem = 59,
    Terminal = 60,
    Text = 61,
    ToggleButton = 62,
    ToolBar = 63,
    ToolTip = 64,
    Tree = 65,
    TreeTable = 66,
    Unknown = 67,
    Viewport = 68,
    Window = 69,
    Extended = 70,
    Header = 71,
    Footer = 72,
    Paragraph = 73,
    Ruler = 74,
    Application = 75,
    Autocomplete = 76,
    Editbar = 77,
    Embedded = 78,
    Entry = 79,
    Chart = 80,
    Caption = 81,
    DocumentFrame = 82,
    Heading = 83,
    Page = 84,
    Section = 85,
    RedundantObject = 86,
    Form = 87,
    Link = 88,
    InputMethodWindow = 89,
    TableRow = 90,
    TreeItem = 91,
    DocumentSpreadsheet = 92,
    DocumentPresentation = 93,
    DocumentText = 94,
    DocumentWeb = 95,
    DocumentEmail = 96,
    Comment = 97,
    ListBox = 98,
    Grouping = 99,
    ImageMap = 100,
    Notification = 101,
    InfoBar = 102,
    LevelBar = 103,
    TitleBar = 104,
    BlockQuote = 105,
    Audio = 106,
    Video = 107,
    Definition = 108,
    Article = 109,
    Landmark = 110,
    Log = 111,
    Marquee = 112,
    Math = 113,
    Rating = 114,
    Timer = 115,
    Static = 116,
    MathFraction = 117,
    MathRoot = 118,
    Subscript = 119,
    Superscript = 120,
    DescriptionList = 121,
    DescriptionTerm = 122,
    DescriptionValue = 123,
    Footnote = 124,
    ContentDeletion = 125,
    ContentInsertion = 126,
    Mark = 127,
    Suggestion = 128,
    PushButtonMenu = 129,
};

// AT-SPI state bits used by the mapping.
enum State : uint {
    Active = 1,
    Busy = 3,
    Checked = 4,
    Defunct = 6,
    Editable = 7,
    Enabled = 8,
    Focused = 12,
    Indeterminate = 32,
    MultiLine = 17,
    Selected = 23,
    Sensitive = 24,
    Showing = 25,
    Visible = 30,
    ManagesDescendants = 31,
};

inline bool has(quint64 states, State state)
{
    return (states >> state) & 1u;
}

// The product's role of an element of the given AT-SPI role; `isWindow` for the direct
// children of an application. Roles without a counterpart become "AXGroup" or "AXUnknown",
// both of which keep the element's subtree.
QString role(uint atspiRole, quint64 states, bool isWindow);
// Its subrole, when it has one.
std::optional<QString> subrole(uint atspiRole, quint64 states, bool isWindow);

// How the element's value is read.
enum class ValueSource {
    None,     // no value
    Text,     // the text interface's whole text: an editable value
    Content,  // the text interface's text without its embedded children: what the element reads
    Name,     // the element's name (static text without text interface, pop-up buttons)
    Number,   // the value interface
    Toggle,   // 1, 0 or 2 from the checked and indeterminate states
    Selected, // 1 or 0 from the selected state (tabs)
    Hidden,   // a password field: never read
};
ValueSource valueSource(uint atspiRole, quint64 states, bool hasTextInterface, bool hasValueInterface);

// Where an element's accessible name goes in the model, as the same element presents itself
// elsewhere: the title of controls and windows whose name is what they show, the value of
// static text, the description of everything else (links, images, headings, list items,
// cells, fields). docs/accessibility-mapping.md has the whole table.
enum class NameUse { Title, Value, Description };
NameUse nameUse(uint atspiRole, bool isWindow);
// Whether the element's own text is what it reads: static text, paragraphs, headings, list
// items, cells and the like.
bool textIsContent(uint atspiRole);
// Inline parts of a sentence that a browser makes children of their paragraph (emphasis, code,
// marked text, sub- and superscripts, insertions, deletions, definitions, text leaves): their
// text belongs in the paragraph's, in place.
bool isInlineText(uint atspiRole);
// Password fields: their text and selection are never read.
bool isSecret(uint atspiRole);
// A document: a web page (its frames' too), a word processor's text. What such an element holds
// is what the user reads, scrolled into view or not.
bool isDocument(uint atspiRole);

} // namespace vx::AtSpiRoles
