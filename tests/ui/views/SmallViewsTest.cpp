#include "core/runtime/Error.h"
#include "ui/views/ShortcutConverters.h"
#include "ui/views/SmallViews.h"
#include "ui/windows/WindowRegistry.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QLabel>
#include <QPointer>
#include <QMessageBox>
#include <QMimeData>
#include <QClipboard>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vx;
namespace flags = vx::shortcutFlags;

TEST(ShortcutConverters, KeyCapLabels)
{
    struct Case {
        quint64 flags;
        QString description;
        QStringList labels;
    };
    const Case cases[] = {
        {flags::option, "Alt+Space", {"Alt", "Space"}},
        {0, "F5", {"F5"}},
        {flags::control | flags::option | flags::shift, "Ctrl+Alt+Shift+K", {"Ctrl", "Alt", "Shift", "K"}},
        {flags::command | flags::shift, "Shift+Super+K", {"Shift", "Super", "K"}},
        {flags::control, "Ctrl++", {"Ctrl", "+"}},
        {flags::option | flags::command | flags::shift, "Super+K", {"Super", "K"}}, // fewer names than bits
        {flags::option, "", {""}},
        {0xffffffff00000000ull, "A", {"A"}}, // bits above 31 do not count
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortcutKeyCapLabels({0, c.flags, {}, c.description}), c.labels) << c.description.toStdString();
}

TEST(ShortcutConverters, MenusNameModifiersAsTheDesktopDoes)
{
    struct Case {
        QKeySequence sequence;
        QString shown;
    };
    const Case cases[] = {
        {QKeySequence(Qt::AltModifier | Qt::Key_Space), "Alt+Space"},
        {QKeySequence(Qt::MetaModifier | Qt::Key_Space), "Super+Space"},
        {QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_K), "Ctrl+Shift+K"},
        {QKeySequence(Qt::MetaModifier | Qt::AltModifier | Qt::Key_F5), "Super+Alt+F5"},
    };
    ModifierNamesTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    for (const Case& c : cases)
        EXPECT_EQ(c.sequence.toString(QKeySequence::NativeText), c.shown);
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(modifierNames(Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier),
              (QStringList{"Ctrl", "Alt", "Shift", "Super"}));
    EXPECT_EQ(modifierNames(Qt::KeypadModifier), QStringList());
}

TEST(ShortcutConverters, EventModifiersAndKeyEquivalent)
{
    EXPECT_EQ(shortcutEventModifiers(0), Qt::KeyboardModifiers());
    EXPECT_EQ(shortcutEventModifiers(flags::command | flags::shift), Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(shortcutEventModifiers(flags::option | flags::control | flags::numericPad),
              Qt::AltModifier | Qt::ControlModifier | Qt::KeypadModifier);
    // Caps lock and function have no Qt modifier; unknown bits are ignored.
    EXPECT_EQ(shortcutEventModifiers(flags::capsLock | flags::function | 0x1), Qt::KeyboardModifiers());

    EXPECT_EQ(shortcutKeyEquivalent({0, 0, "", ""}), std::nullopt);
    EXPECT_EQ(shortcutKeyEquivalent({0, 0, "k", ""}), std::optional<QString>("k"));
    EXPECT_EQ(shortcutKeyEquivalent({0, 0, "e\u0301x", ""}), std::optional<QString>("e\u0301"));
    EXPECT_EQ(shortcutMenuKeySequence({0, flags::option, " ", ""}), QKeySequence(Qt::AltModifier | Qt::Key_Space));
    EXPECT_TRUE(shortcutMenuKeySequence({0, flags::option, "", ""}).isEmpty());
}

TEST(RawTextEditor, EveryEditIsAnnouncedAndTheCaretSurvivesARedraw)
{
    RawTextEditor editor;
    editor.show();
    QString bound;
    QObject::connect(&editor, &RawTextEditor::textEdited, [&](const QString& text) { bound = text; });

    QTest::keyClicks(&editor, "hello");
    EXPECT_EQ(bound, QStringLiteral("hello"));
    QTest::keyClick(&editor, Qt::Key_Left);
    QTest::keyClick(&editor, Qt::Key_Left);
    QTest::keyClicks(&editor, "X");
    EXPECT_EQ(bound, QStringLiteral("helXlo"));
    EXPECT_EQ(editor.textCursor().position(), 4);

    // The owner gives the text back changed (say, trimmed elsewhere): the caret stays put.
    editor.setText(QStringLiteral("HELXLO"));
    EXPECT_EQ(editor.textCursor().position(), 4);
    EXPECT_EQ(bound, QStringLiteral("helXlo")); // setting is not an edit

    // A shorter text clamps the caret to its end.
    editor.setText(QStringLiteral("ab"));
    EXPECT_EQ(editor.textCursor().position(), 2);

    // Pasted rich text arrives as its plain text.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>bold</b>"));
    rich->setText(QStringLiteral("bold"));
    QApplication::clipboard()->setMimeData(rich);
    editor.paste();
    EXPECT_EQ(bound, QStringLiteral("abbold"));
}

// Text from data on a button or a menu item reads as written and makes no mnemonic.
TEST(SmallViews, EscapedTextReadsAsWrittenWithoutMnemonics)
{
    const QString texts[] = {QStringLiteral("Allow search & list for 5 minutes"),
                             QStringLiteral("R&D"),
                             QStringLiteral("&Start"),
                             QStringLiteral("Tom && Jerry &"),
                             QStringLiteral("plain"),
                             QString()};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QPushButton button(mnemonicEscaped(text));
        QMenu menu;
        QAction* action = menu.addAction(mnemonicEscaped(text));
        QAccessibleInterface* buttonReading = QAccessible::queryAccessibleInterface(&button);
        QAccessibleInterface* menuReading = QAccessible::queryAccessibleInterface(&menu);
        ASSERT_NE(buttonReading, nullptr);
        ASSERT_NE(menuReading, nullptr);
        ASSERT_EQ(menuReading->childCount(), 1);
        EXPECT_EQ(buttonReading->text(QAccessible::Name), text);
        EXPECT_EQ(menuReading->child(0)->text(QAccessible::Name), text);
        EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());
    }
}

TEST(ErrorAlert, ShowsTheErrorsOwnTextAndOneOkButton)
{
    class RenameError final : public Error {
    public:
        RenameError() : Error(QStringLiteral("The conversation could not be renamed.")) {}
    };
    QString text, informative;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        informative = box->informativeText();
        for (QAbstractButton* button : box->buttons())
            buttons.push_back(button->text());
        box->buttons().first()->click();
    });
    showErrorAlert(nullptr, QStringLiteral("Rename failed"), RenameError());
    EXPECT_EQ(text, QStringLiteral("Rename failed"));
    EXPECT_EQ(informative, QStringLiteral("The conversation could not be renamed."));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
}

TEST(SmallViews, AddressAlertHandsOverTheAddressWholeAndGoesWhenNoLongerOfUse)
{
    const QString address =
        QStringLiteral("https://id.example/user_management/authorize?client_id=c&redirect_uri=http%3A%2F%2F"
                       "127.0.0.1%3A5000%2Fcallback&state=abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG");
    auto lifetime = std::make_unique<QObject>();
    QPointer<QDialog> alert =
        showAddressAlert(nullptr, QStringLiteral("The web browser could not be opened"),
                         QStringLiteral("Copy this address into your web browser."), address, lifetime.get());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    QStringList texts;
    for (const QLabel* label : alert->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("The web browser could not be opened")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Copy this address into your web browser.")));

    // The address reads whole and as it is, for the user to select; it cannot be changed.
    auto* field = alert->findChild<QPlainTextEdit*>(QStringLiteral("address"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), address);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_TRUE(field->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(field->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Address"));

    // "Copy Address" puts exactly the address on the clipboard and keeps the alert.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QPushButton* copy = nullptr;
    QStringList buttons;
    for (QPushButton* button : alert->findChildren<QPushButton*>()) {
        buttons << button->text();
        if (button->text() == QStringLiteral("Copy Address"))
            copy = button;
    }
    EXPECT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons.contains(QStringLiteral("OK")));
    ASSERT_TRUE(copy);
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_TRUE(alert->isVisible());

    // Once the address is of no use, the alert goes by itself.
    lifetime.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 5000));

    // "OK" dismisses it.
    QPointer<QDialog> second = showAddressAlert(nullptr, QStringLiteral("t"), QStringLiteral("d"), address, nullptr);
    ASSERT_TRUE(second);
    for (QPushButton* button : second->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("OK"))
            button->click();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 5000));
}

TEST(WindowRegistry, OneWindowPerIdentifierMadeAgainAfterItIsDeleted)
{
    WindowRegistry registry;
    int made = 0;
    registry.registerWindow(WindowRegistry::settings, [&] {
        ++made;
        auto* window = new QLabel(QStringLiteral("Settings"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    });
    QStringList opened;
    QObject::connect(&registry, &WindowRegistry::windowOpened, [&](const QString& id) { opened.push_back(id); });

    EXPECT_FALSE(registry.openWindow(QStringLiteral("nothing")));
    EXPECT_TRUE(registry.openWindow(WindowRegistry::settings));
    EXPECT_TRUE(registry.openWindow(WindowRegistry::settings));
    EXPECT_EQ(made, 1);
    QWidget* window = registry.window(WindowRegistry::settings);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(registry.identifierOf(window), QStringLiteral("settings"));

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry.window(WindowRegistry::settings), nullptr);
    EXPECT_TRUE(registry.openWindow(WindowRegistry::settings));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(opened.size(), 3);

    // At quit the windows go before what they show; the registry stays usable.
    QPointer<QWidget> last = registry.window(WindowRegistry::settings);
    registry.destroyWindows();
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(registry.window(WindowRegistry::settings), nullptr);
}
