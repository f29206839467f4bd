// The readers through the AT-SPI backend, reading the fixture application.
#include "context/monitor/ElementReader.h"
#include "context/access/ElementHelpers.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "core/runtime/Log.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

using namespace vx;
using namespace vx::UIModel;
using vx::test::A11yFixture;

namespace {

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

class ReaderAtSpiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([this](const QString& line) { lines.push_back(line); });
        A11yFixture::installDesktopEntry(QStringLiteral("com.vextaro.tests.A11yFixture"), QStringLiteral("A11y Fixture"));
        ASSERT_TRUE(fixture.isReady());
        QDeadlineTimer deadline(10000);
        while (!application) {
            ASSERT_FALSE(deadline.hasExpired());
            if (auto found = await(accessibility.applicationElement(fixture.processIdentifier())))
                application = *found;
            else
                QThread::msleep(20);
        }
        window =
            *(await(accessibility.copyAttributeValue(*application, QStringLiteral("windows"))))->list()->first().element();
    }
    void TearDown() override { log::setSink({}); }

    a11y::Element child(const QString& title)
    {
        const QList<a11y::Value> children =
            await(accessibility.copyAttributeValue(window, QStringLiteral("children")))->list().value();
        for (const a11y::Value& item : children) {
            const auto name = await(accessibility.copyAttributeValue(*item.element(), QStringLiteral("title")));
            const auto description = await(accessibility.copyAttributeValue(*item.element(), QStringLiteral("description")));
            if ((name && name->text() == title) || (description && description->text() == title))
                return *item.element();
        }
        ADD_FAILURE() << "no child titled " << title.toStdString();
        return {};
    }

    A11yFixture fixture;
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    ElementReader reader{accessibility};
    std::optional<a11y::Element> application;
    a11y::Element window;
    QStringList lines;
};

} // namespace

TEST_F(ReaderAtSpiTest, ReadsPropertiesOfTheWidgets)
{
    const ElementProperties field = await(reader.readElementProperties(child(QStringLiteral("Name"))));
    EXPECT_EQ(field.role, QStringLiteral("AXTextField"));
    EXPECT_EQ(field.value, QStringLiteral("hello world hello"));
    EXPECT_EQ(field.isEnabled, true);
    // A field's name says what it is for: its description.
    EXPECT_EQ(field.description, QStringLiteral("Name"));
    EXPECT_EQ(field.title, std::nullopt);
    EXPECT_TRUE(field.roleDesc);

    const ElementProperties notes = await(reader.readElementProperties(child(QStringLiteral("Notes"))));
    EXPECT_EQ(notes.role, QStringLiteral("AXTextArea"));
    EXPECT_EQ(notes.value, QStringLiteral("first line\\nsecond line"));

    const ElementProperties box = await(reader.readElementProperties(child(QStringLiteral("Remember"))));
    EXPECT_EQ(box.role, QStringLiteral("AXCheckBox"));
    EXPECT_EQ(box.value, QStringLiteral("1"));
    EXPECT_EQ(box.isEnabled, false);

    const ElementProperties password = await(reader.readElementProperties(child(QStringLiteral("Password"))));
    EXPECT_EQ(password.subrole, QStringLiteral("AXSecureTextField"));
    EXPECT_EQ(password.value, QString());
    EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
}

TEST_F(ReaderAtSpiTest, ReadsTheWindowApplicationAndFrames)
{
    const a11y::Element button = child(QStringLiteral("Press"));
    const auto windowRecord = await(reader.readWindow(button));
    ASSERT_TRUE(windowRecord);
    const QString prefix = base36(quint64(fixture.processIdentifier())) + u'-'
                           + base36(accessibility.processStartTime(fixture.processIdentifier())) + u'-';
    EXPECT_EQ(windowRecord->key, prefix + QString::number(fixture.windowId()));
    EXPECT_EQ(windowRecord->title, QStringLiteral("Fixture Window"));
    ASSERT_TRUE(windowRecord->frameInScreen);
    EXPECT_EQ(windowRecord->frameInScreen->width, 420);

    const auto applicationRecord = await(reader.readApplication(button));
    ASSERT_TRUE(applicationRecord);
    EXPECT_EQ(applicationRecord->key, QStringLiteral("com.vextaro.tests.A11yFixture"));
    EXPECT_EQ(applicationRecord->name, QStringLiteral("A11y Fixture"));

    const auto frame = await(reader.readFrameInWindow(button));
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->x, 0);
    EXPECT_GE(frame->y, 0);
    EXPECT_LT(frame->x + frame->width, 420 + 1);

    // Element keys: the process prefix and the element's number; the same on every computation.
    const auto key = await(elementStableKey(button, accessibility));
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, prefix + button.keyComponent());
    EXPECT_EQ(await(elementStableKey(button, accessibility)), key);
    EXPECT_EQ(await(elementStableKey(*application, accessibility)), QStringLiteral("com.vextaro.tests.A11yFixture"));
    EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
}

TEST_F(ReaderAtSpiTest, ReadsTheSelectionSetByTheTest)
{
    const a11y::Element field = child(QStringLiteral("Name"));
    ASSERT_TRUE(fixture.command(QStringLiteral("select edit 12 5")));
    EXPECT_EQ(await(reader.readElementSelection(field)),
              ElementSelection(ElementRangeSelection{QStringLiteral("hello world hello"), 12, 5}));
    ASSERT_TRUE(fixture.command(QStringLiteral("caret edit 4")));
    EXPECT_EQ(await(reader.readElementSelection(field)),
              ElementSelection(ElementPointSelection{QStringLiteral("hello world hello"), 4}));

    // A password field shows nothing of its text.
    ASSERT_TRUE(fixture.command(QStringLiteral("select password 0 4")));
    EXPECT_EQ(await(reader.readElementSelection(child(QStringLiteral("Password")))), std::nullopt);
}
