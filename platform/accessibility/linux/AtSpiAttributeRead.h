#pragma once

#include "platform/accessibility/Element.h"
#include "platform/accessibility/Value.h"
#include "platform/accessibility/linux/AtSpiRoles.h"
#include "platform/accessibility/linux/AtSpiText.h"
#include "platform/accessibility/linux/AtSpiTreeSnapshot.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace vx {

class AtSpiAccessibility;

// One read of several attributes of an element (not the system-wide one) over AT-SPI: plans
// what to ask from the attributes wanted, asks it in two rounds of calls sent together (what
// depends on nothing, then what the first answers lead to; a third for the children where a
// sorted tree lets them wait for the text; one round where the tree snapshot tells all the second
// depends on), finds the element's window, and
// maps the answers onto the product's attributes (docs/accessibility-mapping.md). Lives for
// one read; what the backend remembers per application (role names, whether ids are set, the
// tree snapshot) it asks the backend.
class AtSpiAttributeRead {
public:
    // The attributes a read answers.
    enum class Attribute : quint8 {
        Other,
        Role,
        Subrole,
        RoleDescription,
        Title,
        Description,
        Identifier,
        Value,
        PlaceholderValue,
        Enabled,
        Focused,
        Offscreen,
        Position,
        Size,
        Frame,
        Parent,
        Children,
        Windows,
        Window,
        Document,
        SelectedText,
        SelectedTextRange,
        SelectedTextRanges,
        FocusedWindow,
        MainWindow,
        FocusedUIElement
    };

    AtSpiAttributeRead(AtSpiAccessibility& backend, QDBusConnection bus, a11y::Element element, QStringList attributes);
    ~AtSpiAttributeRead();
    AtSpiAttributeRead(const AtSpiAttributeRead&) = delete;
    AtSpiAttributeRead& operator=(const AtSpiAttributeRead&) = delete;

    // The values in the order asked, an attribute that cannot be read holding its error; an
    // error when the element (or its application) is gone.
    QCoro::Task<a11y::Result<QList<a11y::Value>>> read();

private:
    // The questions of the second round, besides the children's states.
    enum class Second {
        Text,
        CurrentValue,
        SelectionCount,
        FirstSelection,
        Caret,
        CharacterCount,
        Document,
        RoleName,
        Attributes,
        Children,
        ChildState,
        ChildRole
    };
    // Cells read of an element that manages its descendants, at most.
    static constexpr int kMaxManagedChildren = 4096;

    // What the attributes need, and what the tree snapshot answers already.
    void plan();
    // Asks what depends on nothing else; the error when a question every element answers
    // shows the element gone.
    QCoro::Task<std::optional<a11y::ErrorCode>> askFirstRound();
    // Chooses what the first answers lead to: text, value, selection, document, the role name,
    // text attributes, the states of the children.
    void planSecondRound();
    // Takes the second round's answers, and asks what they lead to in turn.
    QCoro::Task<void> finishSecondRound();
    // Notes what the answers tell of the toolkit's habits: role names, accessible ids.
    void noteToolkitHabits();
    // A field, or other text the user edits: what may show a placeholder.
    bool mayShowPlaceholder() const;
    // A web document with nothing in it yet, or one still loading.
    bool isUnloadedDocument() const;
    // Wakes an application that has not made the element's children yet and asks again for a
    // moment.
    QCoro::Task<void> waitForChildren();
    static constexpr int kChildrenAttempts = 30;
    void askChildStates(QList<QDBusMessage>& questions, QList<Second>& asked);
    void takeChildStates(const QList<Second>& asked, const QList<QDBusMessage>& replies);
    QCoro::Task<void> readManagedDescendants();
    QCoro::Task<QList<a11y::Element>> visibleCells(a11y::Rect frame);
    QCoro::Task<QList<a11y::Element>> cellsIn(int firstRow, int lastRow, int firstColumn, int lastColumn);
    QCoro::Task<void> settleChildren();
    // Whether what the element holds is part of a document, as far as known without asking:
    // a document's own children are, a window's are not, and a traversal remembers the rest.
    std::optional<bool> knownDocumentContent() const;
    QCoro::Task<void> settleOffscreen();
    QCoro::Task<void> settleWindowTitle();
    // The texts of the inline children standing for the placeholders of an element's text.
    QCoro::Task<QStringList> inlineTextsOf(a11y::Element element, QString raw, int depth);
    static constexpr qsizetype kMaxInlineLinks = 512;
    QCoro::Task<void> settleInlineTexts();
    QCoro::Task<void> settleChosenOption();
    // A paragraph of a page: its inline children are read in its text, not as children.
    bool foldsInlineChildren() const;
    void settleValue();
    QCoro::Task<void> settleSelection();
    // Whether a selection covers the placeholder of a child whose words are not in the text.
    bool coversOwnChildren(const AtSpiText::ElementText& text, const QDBusMessage& selection) const;
    void settleDocument();
    // The element's window: itself for a window, the application's only window, or the
    // ancestor that is a child of the application.
    QCoro::Task<void> settleWindow();
    void settleFocusedWindow();
    QCoro::Task<void> settleFocus();
    // The answer for one attribute.
    a11y::Value answer(Attribute attribute) const;
    bool asks(Attribute attribute) const;

    // First-round facts.
    std::optional<a11y::ErrorCode> failure(quint32 need) const;
    QVariant value(quint32 need) const;
    uint role() const;
    quint64 states() const;
    QStringList interfaces() const;
    bool hasInterface(const char* interface) const;
    std::optional<a11y::Element> parent() const;
    bool isWindow() const;
    QList<a11y::Element> children() const;
    std::optional<QDBusMessage> second(Second which) const;
    void askSecond(Second which, QDBusMessage question);

    AtSpiAccessibility& backend_;
    QDBusConnection bus_;
    const a11y::Element element_;
    const QStringList attributes_;
    const bool application_;
    QList<Attribute> kinds_; // the attributes, in their order

    // The plan.
    quint32 needs_ = 0;
    quint32 deferred_ = 0; // asked in the second round, or not at all
    bool idsLeftEmpty_ = false;
    std::shared_ptr<const AtSpiTreeSnapshot> snapshot_;
    const AtSpiTreeSnapshot::Item* item_ = nullptr;
    const AtSpiTreeSnapshot::Kind* kind_ = nullptr; // where the snapshot has no item
    quint32 cached_ = 0;                            // answered by the snapshot
    QList<a11y::Element> cachedChildren_;
    std::optional<quint64> learnedStates_; // asked by the parent's read, during a traversal
    bool childrenWaitForStates_ = false;
    bool managed_ = false; // manages its descendants: its child list is never asked

    // Properties asked together in one question, when the application answers that.
    quint32 allAsked_ = 0;
    std::optional<qint64> childCount_; // told along with them

    // The answers of the first round, by need, and what they lead to.
    QHash<quint32, QDBusMessage> replies_;
    mutable std::optional<QStringList> interfaces_;
    mutable std::optional<bool> isWindow_;
    mutable std::optional<std::optional<a11y::Rect>> extents_;
    uint role_ = 0;
    quint64 states_ = 0;
    bool secret_ = false;
    bool hasText_ = false;
    AtSpiRoles::ValueSource ownSource_ = AtSpiRoles::ValueSource::None;
    AtSpiRoles::ValueSource source_ = AtSpiRoles::ValueSource::None; // where the asked value comes from
    bool foldsPlaceholders_ = false; // inline children's words in place of their placeholders, the others left out
    bool wantsSelection_ = false;
    bool placeholderAsked_ = false;
    AtSpiRoles::NameUse nameUse_ = AtSpiRoles::NameUse::Description;
    QString name_;
    QString ownDescription_;
    bool nameMayRepeatText_ = false;
    std::optional<QString> knownRoleName_;
    QList<a11y::Element> children_;
    QList<std::optional<quint64>> childStates_; // from the snapshot, or asked in the second round
    QList<std::optional<uint>> childRoles_;     // where inline children are folded
    QStringList inlineTexts_;
    std::optional<QString> chosenOption_;

    // The second round.
    bool secondPlanned_ = false; // planned, and asked with the first
    bool childrenNow_ = false;
    bool childrenAfterText_ = false;
    QList<QDBusMessage> secondQuestions_;
    QList<Second> secondAsked_;
    QList<QDBusMessage> secondReplies_;

    // What the attributes read.
    QList<a11y::Element> shownChildren_;
    std::optional<QString> windowTitle_;
    std::optional<a11y::Value> value_;
    std::optional<a11y::Value> offscreen_;
    std::optional<a11y::Value> window_;
    std::optional<a11y::Value> document_;
    std::optional<a11y::Value> focusedWindow_;
    std::optional<a11y::Value> focus_;
    std::optional<a11y::Value> selectedText_;
    std::optional<a11y::Value> selectedRange_;
    std::optional<a11y::Value> selectedRanges_;
};

} // namespace vx
