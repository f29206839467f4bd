// The fixed mapping of the AT-SPI backend: roles, values, errors, events and text offsets.
#include "platform/accessibility/Vocabulary.h"
#include "platform/accessibility/linux/AtSpiObserver.h"
#include "platform/accessibility/linux/AtSpiProtocol.h"
#include "platform/accessibility/linux/AtSpiRoles.h"
#include "platform/accessibility/linux/AtSpiText.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVariant>

using namespace vx;
namespace R = AtSpiRoles;

TEST(AtSpiRoles, EveryRoleMapsToAKnownRoleSoNoSubtreeIsLost)
{
    for (uint role = 0; role <= 140; ++role) {
        for (bool window : {false, true}) {
            EXPECT_TRUE(a11y::roles::isKnownRole(R::role(role, 0, window))) << role;
            if (auto subrole = R::subrole(role, 0, window)) {
                EXPECT_TRUE(a11y::roles::isKnownSubrole(*subrole)) << role;
            }
        }
    }
}

TEST(AtSpiRoles, MapsTheCommonWidgets)
{
    const quint64 multiLine = 1ull << R::MultiLine;
    const quint64 editable = 1ull << R::Editable;
    const struct {
        uint role;
        quint64 states;
        bool window;
        const char* axRole;
        const char* subrole;
    } table[] = {
        {R::Application, 0, false, "AXApplication", nullptr},
        {R::Filler, 0, true, "AXWindow", "AXStandardWindow"},
        {R::Dialog, 0, true, "AXWindow", "AXDialog"},
        {R::Filler, 0, false, "AXGroup", nullptr},
        {R::PushButton, 0, false, "AXButton", nullptr},
        {R::ToggleButton, 0, false, "AXCheckBox", "AXToggle"},
        {R::Text, 0, false, "AXTextField", nullptr},
        {R::Text, multiLine, false, "AXTextArea", nullptr},
        {R::PasswordText, 0, false, "AXTextField", "AXSecureTextField"},
        {R::Entry, 0, false, "AXTextField", nullptr},
        {R::Label, 0, false, "AXStaticText", nullptr},
        {R::ComboBox, 0, false, "AXPopUpButton", nullptr},
        {R::ComboBox, editable, false, "AXComboBox", nullptr},
        {R::TableRow, 0, false, "AXRow", "AXTableRow"},
        {R::TreeItem, 0, false, "AXRow", "AXOutlineRow"},
        {R::MenuBar, 0, false, "AXMenuBar", nullptr},
        {R::DocumentWeb, 0, false, "AXWebArea", nullptr},
        {R::Invalid, 0, false, "AXUnknown", nullptr},
        {999, 0, false, "AXUnknown", nullptr},
    };
    for (const auto& row : table) {
        EXPECT_EQ(R::role(row.role, row.states, row.window), QLatin1String(row.axRole)) << row.role;
        EXPECT_EQ(R::subrole(row.role, row.states, row.window),
                  row.subrole ? std::optional<QString>(QLatin1String(row.subrole)) : std::nullopt)
            << row.role;
    }
}

TEST(AtSpiRoles, ValuesComeFromTheRightSourceAndNeverFromPasswords)
{
    using V = R::ValueSource;
    EXPECT_EQ(R::valueSource(R::PasswordText, 0, true, false), V::Hidden);
    EXPECT_TRUE(R::isSecret(R::PasswordText));
    EXPECT_FALSE(R::isSecret(R::Text));
    EXPECT_EQ(R::valueSource(R::Text, 0, true, false), V::Text);
    EXPECT_EQ(R::valueSource(R::Text, 0, false, false), V::None);
    EXPECT_EQ(R::valueSource(R::Slider, 0, false, true), V::Number);
    EXPECT_EQ(R::valueSource(R::SpinButton, 0, true, false), V::Text);
    EXPECT_EQ(R::valueSource(R::CheckBox, 0, false, false), V::Toggle);
    EXPECT_EQ(R::valueSource(R::PageTab, 0, false, false), V::Selected);
    // Static text reads its text, or its name where it has no text interface.
    EXPECT_EQ(R::valueSource(R::Label, 0, true, false), V::Content);
    EXPECT_EQ(R::valueSource(R::Static, 0, false, false), V::Name);
    EXPECT_EQ(R::valueSource(R::PushButton, 0, true, false), V::None);
    // A word processor's paragraphs are editable values; a page's paragraphs, headings, list
    // items and cells read their text; a page's containers and links do not.
    EXPECT_EQ(R::valueSource(R::Paragraph, 1ull << R::Editable, true, false), V::Text);
    for (uint role : {R::Paragraph, R::Heading, R::ListItem, R::TableCell, R::Section})
        EXPECT_EQ(R::valueSource(role, 0, true, false), V::Content) << role;
    EXPECT_EQ(R::valueSource(R::Paragraph, 0, false, false), V::None);
    for (uint role : {R::Link, R::DocumentWeb, R::Panel, R::Frame, R::Table, R::List})
        EXPECT_EQ(R::valueSource(role, 0, true, false), V::None) << role;
}

TEST(AtSpiRoles, TheNameIsTheTitleOnlyWhereItIsWhatTheElementShows)
{
    using N = R::NameUse;
    const struct {
        uint role;
        bool window;
        N use;
    } table[] = {
        {R::PushButton, false, N::Title},    {R::CheckBox, false, N::Title},          {R::RadioButton, false, N::Title},
        {R::ToggleButton, false, N::Title},  {R::MenuItem, false, N::Title},          {R::CheckMenuItem, false, N::Title},
        {R::Menu, false, N::Title},          {R::PageTab, false, N::Title},           {R::Frame, true, N::Title},
        {R::Filler, true, N::Title},         {R::Application, false, N::Title},       {R::Label, false, N::Value},
        {R::Static, false, N::Value},        {R::Link, false, N::Description},        {R::Image, false, N::Description},
        {R::Heading, false, N::Description}, {R::ListItem, false, N::Description},    {R::TableCell, false, N::Description},
        {R::Entry, false, N::Description},   {R::DocumentWeb, false, N::Description}, {R::Frame, false, N::Description},
        {R::Filler, false, N::Description},
    };
    for (const auto& row : table)
        EXPECT_EQ(R::nameUse(row.role, row.window), row.use) << row.role << (row.window ? " as a window" : "");
}

TEST(AtSpiText, TheOffsetUnitComesFromTheCharacterCount)
{
    using U = AtSpiText::OffsetUnit;
    const QString emoji = QStringLiteral("h\u00e9llo \U0001F600 w\u00f6rld");        // 13 code points, 14 UTF-16 units
    const QString padded = QStringLiteral("h\u00e9llo \U0001F600\uFEFF w\u00f6rld"); // Firefox: 14 and 15
    const struct {
        const char* name;
        QString text;
        std::optional<qint64> count;
        U usual;
        U expected;
    } table[] = {
        {"LibreOffice says GTK but counts UTF-16", emoji, 14, U::CodePoints, U::Utf16},
        {"Chromium counts code points", emoji, 13, U::Utf16, U::CodePoints},
        {"Firefox counts the code points of its padded text", padded, 14, U::Utf16, U::CodePoints},
        {"a count that matches neither", emoji, 40, U::Utf16, U::Utf16},
        {"no count", emoji, std::nullopt, U::CodePoints, U::CodePoints},
        {"no character above U+FFFF tells nothing", QStringLiteral("plain"), 5, U::Utf16, U::Utf16},
    };
    for (const auto& row : table)
        EXPECT_EQ(AtSpiText::offsetUnit(row.text, row.count, row.usual), row.expected) << row.name;
}

TEST(AtSpiText, PaddingAndPlaceholdersLeaveTheTextAndItsOffsetsFollow)
{
    using U = AtSpiText::OffsetUnit;
    // Firefox: U+FEFF after the emoji; its offsets count the padded code points, which are the
    // UTF-16 units of the text without padding.
    const AtSpiText::ElementText firefox(QStringLiteral("h\u00e9llo \U0001F600\uFEFF w\u00f6rld"), U::CodePoints, false);
    EXPECT_EQ(firefox.text(), QStringLiteral("h\u00e9llo \U0001F600 w\u00f6rld"));
    EXPECT_EQ(firefox.text().mid(firefox.index(6), firefox.index(9) - firefox.index(6)), QStringLiteral("\U0001F600 "));
    EXPECT_EQ(firefox.index(14), firefox.text().size());
    // LibreOffice: UTF-16 offsets into the text as it is.
    const AtSpiText::ElementText writer(QStringLiteral("h\u00e9llo \U0001F600 w\u00f6rld"), U::Utf16, false);
    EXPECT_EQ(writer.text().mid(writer.index(9), 5), QStringLiteral("w\u00f6rld"));
    EXPECT_EQ(writer.index(99), writer.text().size());
    // GTK and Chromium: code points.
    const AtSpiText::ElementText gtk(QStringLiteral("a\U0001F600bc"), U::CodePoints, false);
    EXPECT_EQ(gtk.index(2), 3);
    // A U+FEFF that follows no character above U+FFFF is text of its own.
    EXPECT_EQ(AtSpiText::ElementText(QStringLiteral("a\uFEFFb"), U::Utf16, false).text(), QStringLiteral("a\uFEFFb"));
    // Content drops its children's placeholders; offsets after one move back.
    const AtSpiText::ElementText content(QStringLiteral("see \uFFFC now"), U::CodePoints, true);
    EXPECT_EQ(content.text(), QStringLiteral("see  now"));
    EXPECT_EQ(content.index(6), 5);
    EXPECT_EQ(content.rawIndex(4), 4);
    // An editable value keeps them.
    EXPECT_EQ(AtSpiText::ElementText(QStringLiteral("see \uFFFC now"), U::CodePoints, false).text(),
              QStringLiteral("see \uFFFC now"));
}

TEST(AtSpiProtocol, MapsBusErrorsToAccessibilityErrors)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral(":1.1"), QStringLiteral("/a"),
                                                             QStringLiteral("i.f"), QStringLiteral("m"));
    const struct {
        const char* name;
        a11y::ErrorCode error;
    } table[] = {
        {"org.freedesktop.DBus.Error.UnknownMethod", a11y::ErrorCode::AttributeUnsupported},
        {"org.freedesktop.DBus.Error.UnknownInterface", a11y::ErrorCode::AttributeUnsupported},
        {"org.freedesktop.DBus.Error.UnknownProperty", a11y::ErrorCode::AttributeUnsupported},
        {"org.freedesktop.DBus.Error.UnknownObject", a11y::ErrorCode::InvalidUIElement},
        {"org.freedesktop.DBus.Error.ServiceUnknown", a11y::ErrorCode::InvalidUIElement},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", a11y::ErrorCode::InvalidUIElement},
        {"org.freedesktop.DBus.Error.NoReply", a11y::ErrorCode::CannotComplete},
        {"org.freedesktop.DBus.Error.Timeout", a11y::ErrorCode::CannotComplete},
        {"org.freedesktop.DBus.Error.Disconnected", a11y::ErrorCode::CannotComplete},
        {"org.freedesktop.DBus.Error.InvalidArgs", a11y::ErrorCode::IllegalArgument},
        {"org.example.Whatever", a11y::ErrorCode::CannotComplete},
    };
    for (const auto& row : table)
        EXPECT_EQ(AtSpiProtocol::errorFor(call.createErrorReply(QLatin1String(row.name), QString())), row.error) << row.name;
    EXPECT_TRUE(AtSpiProtocol::succeeded(call.createReply()));
}

TEST(AtSpiProtocol, ConvertsCharacterOffsetsToUtf16Units)
{
    const QString text = QStringLiteral("a\U0001F600bc");
    EXPECT_EQ(AtSpiProtocol::utf16Offset(text, 0), 0);
    EXPECT_EQ(AtSpiProtocol::utf16Offset(text, 1), 1);
    EXPECT_EQ(AtSpiProtocol::utf16Offset(text, 2), 3); // past the surrogate pair
    EXPECT_EQ(AtSpiProtocol::utf16Offset(text, 4), 5);
    EXPECT_EQ(AtSpiProtocol::utf16Offset(text, 99), 5);
}

namespace {

QDBusMessage event(const char* interface, const char* member, const char* detail, int detail1 = 0)
{
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/accessible/5"),
                                                      QLatin1String(interface), QLatin1String(member));
    message.setArguments({QLatin1String(detail), detail1, 0, QVariant::fromValue(QDBusVariant(QString())), QVariantMap()});
    return message;
}

QStringList names(const QDBusMessage& message)
{
    QStringList result;
    for (const auto& mapped : AtSpiObserver::map(message))
        result.push_back(mapped.notification);
    return result;
}

} // namespace

TEST(AtSpiObserver, MapsEventsToNotifications)
{
    const char* object = "org.a11y.atspi.Event.Object";
    const char* window = "org.a11y.atspi.Event.Window";
    const struct {
        QDBusMessage message;
        QStringList expected;
    } table[] = {
        {event(object, "TextChanged", "insert"), {a11y::notifications::valueChanged}},
        {event(object, "PropertyChange", "accessible-value"), {a11y::notifications::valueChanged}},
        {event(object, "PropertyChange", "accessible-name"), {a11y::notifications::titleChanged}},
        {event(object, "StateChanged", "focused", 1), {a11y::notifications::focusedUIElementChanged}},
        {event(object, "StateChanged", "focused", 0), {}},
        {event(object, "StateChanged", "checked", 1), {a11y::notifications::valueChanged}},
        {event(object, "StateChanged", "defunct", 1), {a11y::notifications::uiElementDestroyed}},
        {event(object, "TextCaretMoved", ""), {a11y::notifications::selectedTextChanged}},
        {event(object, "TextSelectionChanged", ""), {a11y::notifications::selectedTextChanged}},
        {event(object, "ChildrenChanged", "add"), {a11y::notifications::created}},
        {event(object, "ChildrenChanged", "remove"), {a11y::notifications::uiElementDestroyed}},
        {event(object, "SelectionChanged", ""), {a11y::notifications::selectedChildrenChanged}},
        {event(object, "RowInserted", ""), {a11y::notifications::rowCountChanged}},
        {event(object, "BoundsChanged", ""), {a11y::notifications::layoutChanged}},
        {event(window, "Activate", ""), {a11y::notifications::focusedWindowChanged, a11y::notifications::mainWindowChanged}},
        {event(window, "Move", ""), {a11y::notifications::windowMoved}},
        {event(window, "Resize", ""), {a11y::notifications::windowResized}},
        {event(window, "Create", ""), {a11y::notifications::created}},
        {event(object, "AttributesChanged", ""), {}},
    };
    for (const auto& row : table)
        EXPECT_EQ(names(row.message), row.expected) << row.message.member().toStdString();
}
