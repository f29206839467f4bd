#include "context/access/ElementHelpers.h"
#include "context/access/FocusedElementWatcher.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "core/runtime/Error.h"
#include "core/runtime/Log.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vx;

namespace {

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

class ElementHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([this](const QString& line) { lines.push_back(line); });
        accessibility.setProcessStartTime(1234, 1700000000ull * 1000000ull + 123456ull);
        accessibility.addApplication(
            1234, RunningApplication{1234, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")});
    }
    void TearDown() override { log::setSink({}); }

    a11y::Element element(const char* role, qint32 pid = 1234)
    {
        return accessibility.addElement(pid, {{QStringLiteral("role"), a11y::Value(QLatin1String(role))}});
    }

    FakeAccessibility accessibility;
    QStringList lines;
};

} // namespace

TEST_F(ElementHelpersTest, WindowKeysEndInTheWindowNumber)
{
    const a11y::Element window = element("AXWindow");
    accessibility.setWindowNumber(window, 4711);
    EXPECT_EQ(await(elementStableKey(window, accessibility)), QStringLiteral("YA-GQLL7VDGZK-4711"));
    EXPECT_EQ(await(elementStableKey(window, accessibility)), QStringLiteral("YA-GQLL7VDGZK-4711"));
    // The same key from the process and the window number alone.
    EXPECT_EQ(windowStableKey(1234, 4711, accessibility), QStringLiteral("YA-GQLL7VDGZK-4711"));
    EXPECT_THROW(windowStableKey(999, 4711, accessibility), PosixError);

    accessibility.setWindowNumberError(window, a11y::ErrorCode::CannotComplete);
    EXPECT_EQ(await(elementStableKey(window, accessibility)), std::nullopt);
}

TEST_F(ElementHelpersTest, ElementKeysEndInTheElementsOwnPart)
{
    const a11y::Element button = element("AXButton");
    EXPECT_EQ(await(elementStableKey(button, accessibility)), QStringLiteral("YA-GQLL7VDGZK-") + button.keyComponent());
    // Another run of the same process id is another key.
    accessibility.setProcessStartTime(1234, 1700000999ull * 1000000ull);
    EXPECT_NE(await(elementStableKey(button, accessibility)), QStringLiteral("YA-GQLL7VDGZK-") + button.keyComponent());
}

TEST_F(ElementHelpersTest, SiblingsKeysSortInTheOrderTheApplicationMadeThemKnown)
{
    // Twelve cells made known in order (the fake numbers its elements as it makes them, as
    // toolkits do): their keys in plain text order are that order, past 9 and 10 too.
    QStringList made;
    for (int i = 0; i < 12; ++i)
        made.push_back(*await(elementStableKey(element("AXCell"), accessibility)));
    QStringList sorted = made;
    sorted.sort();
    EXPECT_EQ(sorted, made);
}

TEST_F(ElementHelpersTest, ApplicationKeysAreTheBundleIdentifier)
{
    const a11y::Element application = *await(accessibility.applicationElement(1234));
    EXPECT_EQ(await(elementStableKey(application, accessibility)), QStringLiteral("org.example.Editor"));

    accessibility.addApplication(55, RunningApplication{55, std::nullopt, QStringLiteral("tool")});
    EXPECT_EQ(await(elementStableKey(*await(accessibility.applicationElement(55)), accessibility)), std::nullopt);
    accessibility.addApplication(56, RunningApplication{56, QString(), QStringLiteral("tool")});
    EXPECT_EQ(await(elementStableKey(*await(accessibility.applicationElement(56)), accessibility)), std::nullopt);
    accessibility.addApplication(57, std::nullopt);
    EXPECT_EQ(await(elementStableKey(*await(accessibility.applicationElement(57)), accessibility)), std::nullopt);
}

TEST_F(ElementHelpersTest, KeysMadeWithKnownProcessPartsUseThemAndLearnTheRest)
{
    const a11y::Element button = element("AXButton");
    const a11y::Element window = element("AXWindow");
    accessibility.setWindowNumber(window, 4711);
    ProcessKeys known;
    EXPECT_EQ(await(elementStableKey(button, QStringLiteral("AXButton"), accessibility, &known)),
              QStringLiteral("YA-GQLL7VDGZK-") + button.keyComponent());
    EXPECT_EQ(known.value(1234), QStringLiteral("YA-GQLL7VDGZK"));
    // The part learned is used as it is: the start is not read again while it is held.
    accessibility.setProcessStartTime(1234, 1700000999ull * 1000000ull);
    EXPECT_EQ(await(elementStableKey(window, QStringLiteral("AXWindow"), accessibility, &known)),
              QStringLiteral("YA-GQLL7VDGZK-4711"));
    // A process whose start cannot be read is no key, and nothing is learned of it.
    EXPECT_EQ(await(elementStableKey(element("AXButton", 999), QStringLiteral("AXButton"), accessibility, &known)),
              std::nullopt);
    EXPECT_FALSE(known.contains(999));
}

TEST_F(ElementHelpersTest, NoKeyWithoutAKnownRoleOrAReadableProcess)
{
    EXPECT_EQ(await(elementStableKey(element("AXHeading"), accessibility)), std::nullopt);
    EXPECT_EQ(await(elementStableKey(element("axbutton"), accessibility)), std::nullopt);
    EXPECT_EQ(await(elementStableKey(accessibility.addElement(1234), accessibility)), std::nullopt);

    const a11y::Element failing = element("AXButton");
    accessibility.setReadError(failing, a11y::ErrorCode::CannotComplete);
    EXPECT_EQ(await(elementStableKey(failing, accessibility)), std::nullopt);

    const a11y::Element orphan = element("AXButton");
    accessibility.setProcessIdentifierError(orphan, a11y::ErrorCode::InvalidUIElement);
    EXPECT_EQ(await(elementStableKey(orphan, accessibility)), std::nullopt);

    // A process whose start cannot be read.
    EXPECT_EQ(await(elementStableKey(element("AXButton", 999), accessibility)), std::nullopt);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ElementHelpersTest, ProcessStartTimeThrowsForNoProcess)
{
    EXPECT_EQ(processStartTime(1234, accessibility), 1700000000123456ull);
    try {
        processStartTime(999, accessibility);
        FAIL() << "no error";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.code(), ESRCH);
    }
}

TEST_F(ElementHelpersTest, FramesComeFromPositionAndSize)
{
    const a11y::Element button = element("AXButton");
    accessibility.setAttribute(button, QStringLiteral("position"), a11y::Value(a11y::Point{10, 20}));
    EXPECT_EQ(await(elementFrame(button, accessibility)), std::nullopt);
    accessibility.setAttribute(button, QStringLiteral("size"), a11y::Value(a11y::Size{30, 40}));
    EXPECT_EQ(await(elementFrame(button, accessibility)), (a11y::Rect{10, 20, 30, 40}));
    accessibility.setAttribute(button, QStringLiteral("size"), a11y::Value(QStringLiteral("big")));
    EXPECT_EQ(await(elementFrame(button, accessibility)), std::nullopt);
    accessibility.setBatchError(button, a11y::ErrorCode::CannotComplete);
    EXPECT_EQ(await(elementFrame(button, accessibility)), std::nullopt);
}

TEST_F(ElementHelpersTest, FocusedElementIsReadFromTheSystemWideElement)
{
    const a11y::Element field = element("AXTextField");
    EXPECT_EQ(await(FocusedElementWatcher::getCurrent(accessibility)), std::nullopt);
    accessibility.setAttribute(accessibility.systemWide(), QStringLiteral("focusedElement"),
                               a11y::Value(a11y::ErrorCode::NoValue));
    EXPECT_EQ(await(FocusedElementWatcher::getCurrent(accessibility)), std::nullopt);
    EXPECT_TRUE(lines.isEmpty());

    accessibility.setAttribute(accessibility.systemWide(), QStringLiteral("focusedElement"), a11y::Value(field));
    EXPECT_EQ(await(FocusedElementWatcher::getCurrent(accessibility)), field);

    accessibility.setAttribute(accessibility.systemWide(), QStringLiteral("focusedElement"),
                               a11y::Value(a11y::ErrorCode::CannotComplete));
    EXPECT_EQ(await(FocusedElementWatcher::getCurrent(accessibility)), std::nullopt);
    accessibility.setAttribute(accessibility.systemWide(), QStringLiteral("focusedElement"),
                               a11y::Value(QStringLiteral("x")));
    EXPECT_EQ(await(FocusedElementWatcher::getCurrent(accessibility)), std::nullopt);
    const QStringList expected = {
        QStringLiteral("FocusedElementWatcher getCurrent failed: AXError -25204 (cannot complete)"),
        QStringLiteral("FocusedElementWatcher getCurrent failed: AXError -25201 (illegal argument)"),
    };
    EXPECT_EQ(lines, expected);
}

TEST(Base36, WritesUpperCaseDigitsWithoutLeadingZeros)
{
    EXPECT_EQ(base36(0), QStringLiteral("0"));
    EXPECT_EQ(base36(35), QStringLiteral("Z"));
    EXPECT_EQ(base36(36), QStringLiteral("10"));
    EXPECT_EQ(base36(1234), QStringLiteral("YA"));
    EXPECT_EQ(base36(1700000000123456ull), QStringLiteral("GQLL7VDGZK"));
    EXPECT_EQ(base36(~0ull), QStringLiteral("3W5E11264SGSF"));
}
