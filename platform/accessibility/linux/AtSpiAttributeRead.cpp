#include "platform/accessibility/linux/AtSpiAttributeRead.h"

#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/accessibility/linux/AtSpiProtocol.h"
#include "platform/accessibility/linux/AtSpiSelectionWalk.h"
#include "platform/accessibility/linux/AtSpiText.h"

#include <QCoroTimer>

#include <chrono>

namespace vx {

namespace P = AtSpiProtocol;
namespace R = AtSpiRoles;

namespace {

// What a read has to ask the application, by attribute.
enum Need : quint32 {
    NeedRole = 1u << 0,
    NeedState = 1u << 1,
    NeedInterfaces = 1u << 2,
    NeedParent = 1u << 3,
    NeedName = 1u << 4,
    NeedDescription = 1u << 5,
    NeedRoleName = 1u << 6,
    NeedId = 1u << 7,
    NeedAttributes = 1u << 8,
    NeedExtents = 1u << 9,
    NeedChildren = 1u << 10,
    // Questions that depend on the answers to the first ones.
    NeedValue = 1u << 11,
    NeedWindow = 1u << 12,
    NeedDocument = 1u << 13,
    NeedSelection = 1u << 14,
    NeedFocusedWindow = 1u << 15,
    NeedFocus = 1u << 16,
};

// The first round's questions, in the order their bits are numbered.
constexpr quint32 kFirstRound = NeedRole | NeedState | NeedInterfaces | NeedParent | NeedName | NeedDescription
                                | NeedRoleName | NeedId | NeedAttributes | NeedExtents | NeedChildren;

// What a snapshot of the tree answers for an element.
constexpr quint32 kSnapshotAnswers = NeedRole | NeedState | NeedInterfaces | NeedParent | NeedName | NeedDescription;

using Attribute = AtSpiAttributeRead::Attribute;

Attribute attributeNamed(const QString& name)
{
    static const QHash<QString, Attribute> byName = {
        {QStringLiteral("role"), Attribute::Role},
        {QStringLiteral("subrole"), Attribute::Subrole},
        {QStringLiteral("roleDescription"), Attribute::RoleDescription},
        {QStringLiteral("title"), Attribute::Title},
        {QStringLiteral("description"), Attribute::Description},
        {QStringLiteral("identifier"), Attribute::Identifier},
        {QStringLiteral("value"), Attribute::Value},
        {QStringLiteral("placeholderValue"), Attribute::PlaceholderValue},
        {QStringLiteral("enabled"), Attribute::Enabled},
        {QStringLiteral("focused"), Attribute::Focused},
        {QStringLiteral("offscreen"), Attribute::Offscreen},
        {QStringLiteral("position"), Attribute::Position},
        {QStringLiteral("size"), Attribute::Size},
        {QStringLiteral("frame"), Attribute::Frame},
        {QStringLiteral("parent"), Attribute::Parent},
        {QStringLiteral("children"), Attribute::Children},
        {QStringLiteral("windows"), Attribute::Windows},
        {QStringLiteral("window"), Attribute::Window},
        {QStringLiteral("document"), Attribute::Document},
        {QStringLiteral("selectedText"), Attribute::SelectedText},
        {QStringLiteral("selectedTextRange"), Attribute::SelectedTextRange},
        {QStringLiteral("selectedTextRanges"), Attribute::SelectedTextRanges},
        {QStringLiteral("focusedWindow"), Attribute::FocusedWindow},
        {QStringLiteral("mainWindow"), Attribute::MainWindow},
        {QStringLiteral("focusedElement"), Attribute::FocusedUIElement},
    };
    return byName.value(name, Attribute::Other);
}

quint32 needsFor(Attribute attribute, bool application)
{
    if (application) {
        switch (attribute) {
        case Attribute::RoleDescription:
            return NeedRoleName;
        case Attribute::Title:
            return NeedName;
        case Attribute::Enabled:
            return NeedState;
        case Attribute::Children:
        case Attribute::Windows:
            return NeedChildren;
        case Attribute::FocusedWindow:
        case Attribute::MainWindow:
            return NeedChildren | NeedFocusedWindow;
        case Attribute::FocusedUIElement:
            return NeedFocus;
        default:
            return 0;
        }
    }
    switch (attribute) {
    case Attribute::Role:
    case Attribute::Subrole:
        return NeedRole | NeedState | NeedParent;
    case Attribute::RoleDescription:
        return NeedRoleName | NeedRole;
    // Where the name goes depends on the role, and on whether the element has a description of
    // its own (docs/accessibility-mapping.md).
    case Attribute::Title:
        return NeedRole | NeedName | NeedParent | NeedDescription;
    case Attribute::Description:
        return NeedDescription | NeedRole | NeedName | NeedParent | NeedInterfaces;
    case Attribute::Identifier:
        return NeedId;
    case Attribute::Value:
        return NeedRole | NeedState | NeedInterfaces | NeedName | NeedValue;
    case Attribute::PlaceholderValue:
        return NeedAttributes | NeedInterfaces | NeedRole | NeedState;
    case Attribute::Enabled:
    case Attribute::Focused:
    case Attribute::Offscreen:
        return NeedState;
    case Attribute::Position:
    case Attribute::Size:
    case Attribute::Frame:
        return NeedInterfaces | NeedExtents;
    case Attribute::Parent:
        return NeedParent;
    // Whether the element manages its descendants decides how its children are asked.
    case Attribute::Children:
        return NeedChildren | NeedState | NeedRole | NeedInterfaces;
    case Attribute::Window:
        return NeedParent | NeedWindow;
    case Attribute::Document:
        return NeedInterfaces | NeedDocument;
    case Attribute::SelectedText:
    case Attribute::SelectedTextRange:
    case Attribute::SelectedTextRanges:
        return NeedRole | NeedState | NeedInterfaces | NeedSelection;
    default:
        return 0;
    }
}

QDBusMessage firstRoundQuestion(const a11y::Element& element, Need need)
{
    switch (need) {
    case NeedRole:
        return P::method(element, P::accessibleInterface, "GetRole");
    case NeedState:
        return P::method(element, P::accessibleInterface, "GetState");
    case NeedInterfaces:
        return P::method(element, P::accessibleInterface, "GetInterfaces");
    case NeedParent:
        return P::property(element, P::accessibleInterface, "Parent");
    case NeedName:
        return P::property(element, P::accessibleInterface, "Name");
    case NeedDescription:
        return P::property(element, P::accessibleInterface, "Description");
    case NeedRoleName:
        return P::method(element, P::accessibleInterface, "GetLocalizedRoleName");
    case NeedId:
        return P::property(element, P::accessibleInterface, "AccessibleId");
    case NeedAttributes:
        return P::method(element, P::accessibleInterface, "GetAttributes");
    case NeedExtents:
        return P::method(element, P::componentInterface, "GetExtents", {QVariant::fromValue(uint(0))});
    case NeedChildren:
        return P::method(element, P::accessibleInterface, "GetChildren");
    default:
        return {};
    }
}

bool isGoneOrSilent(a11y::ErrorCode error)
{
    return error == a11y::ErrorCode::InvalidUIElement || error == a11y::ErrorCode::CannotComplete;
}

a11y::Value noValue()
{
    return a11y::Value(a11y::ErrorCode::NoValue);
}
a11y::Value unsupported()
{
    return a11y::Value(a11y::ErrorCode::AttributeUnsupported);
}

a11y::Value textOrNoValue(const QString& text)
{
    return text.isEmpty() ? noValue() : a11y::Value(text);
}

} // namespace

AtSpiAttributeRead::AtSpiAttributeRead(AtSpiAccessibility& backend, QDBusConnection bus, a11y::Element element,
                                       QStringList attributes)
    : backend_(backend)
    , bus_(std::move(bus))
    , element_(std::move(element))
    , attributes_(std::move(attributes))
    , application_(element_.path() == P::rootPath())
{
}

AtSpiAttributeRead::~AtSpiAttributeRead() = default;

QCoro::Task<a11y::Result<QList<a11y::Value>>> AtSpiAttributeRead::read()
{
    using Result = a11y::Result<QList<a11y::Value>>;
    plan();
    if (const auto gone = co_await askFirstRound())
        co_return Result(*gone);
    if (!secondPlanned_) {
        planSecondRound();
        secondReplies_ = co_await backend_.send(bus_, secondQuestions_);
    }
    co_await finishSecondRound();
    noteToolkitHabits();
    co_await settleChildren();
    co_await settleWindowTitle();
    co_await settleInlineTexts();
    co_await settleChosenOption();
    settleValue();
    co_await settleOffscreen();
    co_await settleSelection();
    settleDocument();
    co_await settleWindow();
    settleFocusedWindow();
    co_await settleFocus();

    QList<a11y::Value> values;
    values.reserve(kinds_.size());
    for (const Attribute attribute : std::as_const(kinds_))
        values.push_back(answer(attribute));
    co_return Result(std::move(values));
}

// --- Planning.

void AtSpiAttributeRead::plan()
{
    // Each name is looked up once; the rest of the read goes by what it stands for.
    kinds_.reserve(attributes_.size());
    for (const QString& attribute : attributes_) {
        kinds_.push_back(attributeNamed(attribute));
        needs_ |= needsFor(kinds_.last(), application_);
    }
    if (application_)
        return;
    snapshot_ = backend_.snapshotOf(element_.service());
    if (snapshot_) {
        if ((item_ = snapshot_->item(element_))) {
            cached_ = kSnapshotAnswers;
            if (auto children = snapshot_->children.constFind(element_.path()); children != snapshot_->children.cend()) {
                cached_ |= NeedChildren;
                cachedChildren_ = *children;
            }
        }
    }
    if (snapshot_ && !item_ && (kind_ = snapshot_->kind(element_)))
        cached_ |= NeedRole | NeedState | NeedInterfaces;
    if (!(cached_ & NeedState) && snapshot_) {
        if ((learnedStates_ = snapshot_->learnedStates(element_)))
            cached_ |= NeedState;
    }
    // Children are asked with the rest only when the element's states are known and show that
    // it does not manage its descendants; otherwise they wait for its states.
    if ((needs_ & NeedChildren) && !(cached_ & NeedChildren)) {
        if (!(cached_ & NeedState))
            childrenWaitForStates_ = true;
        else if (R::has(states(), R::ManagesDescendants))
            managed_ = true;
    } else if ((needs_ & NeedChildren) && (cached_ & NeedState) && R::has(states(), R::ManagesDescendants)) {
        cached_ &= ~quint32(NeedChildren);
        cachedChildren_.clear();
        managed_ = true;
    }
    // An element's role name is the same for every element of its role in its application,
    // text attributes (the placeholder) matter for text only, and a toolkit that never sets
    // accessible ids is not asked for them again: those wait for the role and interfaces, or
    // are not asked at all.
    deferred_ = needs_ & (NeedRoleName | NeedAttributes);
    idsLeftEmpty_ = backend_.idsLeftEmpty(element_.service());
}

// --- The first round.

QCoro::Task<std::optional<a11y::ErrorCode>> AtSpiAttributeRead::askFirstRound()
{
    QList<QDBusMessage> questions;
    QList<quint32> asked;
    // The element's own properties in one question rather than one each, where the tree is
    // sorted (Chromium's): Qt's bridge stops answering anything once asked for them together.
    constexpr quint32 properties = NeedParent | NeedName | NeedDescription | NeedId;
    quint32 propertiesWanted = needs_ & properties & ~cached_ & ~deferred_;
    if (idsLeftEmpty_)
        propertiesWanted &= ~quint32(NeedId);
    if (kind_ && qPopulationCount(propertiesWanted) >= 2 && backend_.answersAllProperties(element_.service()).value_or(true))
        allAsked_ = propertiesWanted;
    // Where the tree is sorted (the states known), the children wait for the child count that
    // comes with the properties: an element without children is not asked for them.
    if (allAsked_ && kind_ && (needs_ & NeedChildren) && !(cached_ & NeedChildren) && !managed_)
        childrenWaitForStates_ = true;
    for (quint32 bit = 1; bit & kFirstRound; bit <<= 1) {
        if ((bit & deferred_) || (bit & cached_) || (bit == NeedId && idsLeftEmpty_) || (bit & allAsked_))
            continue;
        if (bit == NeedChildren && (childrenWaitForStates_ || managed_))
            continue;
        if (needs_ & bit) {
            questions.push_back(firstRoundQuestion(element_, Need(bit)));
            asked.push_back(bit);
        }
    }
    // The application's windows, for the element's window: asked now rather than after the
    // parent is known, to save a round trip.
    if (needs_ & NeedWindow) {
        questions.push_back(
            P::method(a11y::Element(element_.service(), P::rootPath()), P::accessibleInterface, "GetChildren"));
        asked.push_back(NeedWindow);
    }
    if (allAsked_) {
        questions.push_back(P::allProperties(element_, P::accessibleInterface));
        asked.push_back(0);
    }
    // Where the snapshot answers everything the second round is chosen by, it goes out with
    // the first: one round trip per element instead of two.
    const quint32 childrenNeed = needs_ & NeedChildren;
    secondPlanned_ = item_ && !allAsked_ && !childrenWaitForStates_ && (managed_ || (childrenNeed & ~cached_) == 0)
                     && (needs_ & kSnapshotAnswers & ~cached_) == 0;
    const qsizetype firstCount = questions.size();
    if (secondPlanned_) {
        planSecondRound();
        questions += secondQuestions_;
    }
    QList<QDBusMessage> replies = co_await backend_.send(bus_, questions);
    if (secondPlanned_) {
        secondReplies_ = replies.mid(firstCount);
        replies.resize(firstCount);
    }
    if (allAsked_) {
        const QDBusMessage all = replies.takeLast();
        asked.removeLast();
        // (Qt's bridge answers NoReply at once: only a vanished element counts as gone here.)
        const bool gone = !P::succeeded(all) && P::errorFor(all) == a11y::ErrorCode::InvalidUIElement;
        if (!gone && !backend_.answersAllProperties(element_.service()))
            backend_.noteAllProperties(element_.service(), P::succeeded(all));
        if (const QDBusMessage count = P::propertyAnswer(all, element_, P::accessibleInterface, "ChildCount");
            P::succeeded(count))
            childCount_ = P::value(count).toLongLong();
        // Each property as though it had been asked alone; one the answer lacks is asked alone.
        QList<QDBusMessage> again;
        QList<quint32> askedAgain;
        for (quint32 bit = 1; bit <= properties; bit <<= 1) {
            if (!(allAsked_ & bit))
                continue;
            const QDBusMessage question = firstRoundQuestion(element_, Need(bit));
            const QByteArray name = question.arguments().value(1).toString().toLatin1();
            const QDBusMessage answer = P::propertyAnswer(all, element_, P::accessibleInterface, name.constData());
            if (P::succeeded(answer) || gone) {
                asked.push_back(bit);
                replies.push_back(answer);
            } else {
                again.push_back(question);
                askedAgain.push_back(bit);
            }
        }
        if (!again.isEmpty()) {
            asked += askedAgain;
            replies += co_await backend_.send(bus_, again);
        }
    }
    for (qsizetype i = 0; i < replies.size(); ++i) {
        replies_.insert(asked[i], replies[i]);
        if (asked[i] == NeedWindow)
            continue;
        // A question every element answers failed: the element (or its application) is gone.
        const bool universal = asked[i] != NeedExtents && asked[i] != NeedId;
        if (universal && !P::succeeded(replies[i]) && isGoneOrSilent(P::errorFor(replies[i])))
            co_return P::errorFor(replies[i]);
    }
    co_return std::nullopt;
}

std::optional<a11y::ErrorCode> AtSpiAttributeRead::failure(quint32 need) const
{
    if ((cached_ & need) || (need == NeedChildren && managed_))
        return std::nullopt;
    auto it = replies_.find(need);
    if (it == replies_.end())
        return a11y::ErrorCode::CannotComplete;
    if (!P::succeeded(*it))
        return P::errorFor(*it);
    return std::nullopt;
}

QVariant AtSpiAttributeRead::value(quint32 need) const
{
    if (kind_ && (cached_ & need)) {
        switch (need) {
        case NeedRole:
            return QVariant(kind_->role);
        case NeedState:
            return QVariant::fromValue(QList<uint>{uint(kind_->states), uint(kind_->states >> 32)});
        case NeedInterfaces:
            return QVariant(kind_->interfaces);
        default:
            break;
        }
    }
    if (need == NeedState && learnedStates_ && !item_)
        return QVariant::fromValue(QList<uint>{uint(*learnedStates_), uint(*learnedStates_ >> 32)});
    if (item_ && (cached_ & need)) {
        switch (need) {
        case NeedRole:
            return QVariant(item_->role);
        case NeedState:
            return QVariant::fromValue(QList<uint>{uint(item_->states), uint(item_->states >> 32)});
        case NeedInterfaces:
            return QVariant(item_->interfaces);
        case NeedName:
            return QVariant(item_->name);
        case NeedDescription:
            return QVariant(item_->description);
        default:
            return {};
        }
    }
    return P::value(replies_.value(need));
}

uint AtSpiAttributeRead::role() const
{
    return value(NeedRole).toUInt();
}
quint64 AtSpiAttributeRead::states() const
{
    return P::states(value(NeedState));
}
QStringList AtSpiAttributeRead::interfaces() const
{
    // Read once: a read asks for several of them.
    if (!interfaces_)
        interfaces_ = P::stringList(value(NeedInterfaces));
    return *interfaces_;
}

bool AtSpiAttributeRead::hasInterface(const char* interface) const
{
    return interfaces().contains(QLatin1String(interface));
}

bool AtSpiAttributeRead::asks(Attribute attribute) const
{
    return kinds_.contains(attribute);
}

std::optional<a11y::Element> AtSpiAttributeRead::parent() const
{
    if (item_ && (cached_ & NeedParent))
        return item_->parent;
    return P::reference(value(NeedParent), element_.service());
}

bool AtSpiAttributeRead::isWindow() const
{
    if (!isWindow_) {
        const auto up = parent();
        isWindow_ = !failure(NeedParent) && up && up->path() == P::rootPath();
    }
    return *isWindow_;
}

QList<a11y::Element> AtSpiAttributeRead::children() const
{
    if (cached_ & NeedChildren)
        return cachedChildren_;
    if (managed_ || childrenWaitForStates_)
        return {};
    return P::references(value(NeedChildren), element_.service());
}

// --- The second round.

void AtSpiAttributeRead::askSecond(Second which, QDBusMessage question)
{
    secondQuestions_.push_back(std::move(question));
    secondAsked_.push_back(which);
}

std::optional<QDBusMessage> AtSpiAttributeRead::second(Second which) const
{
    const qsizetype index = secondAsked_.indexOf(which);
    if (index < 0)
        return std::nullopt;
    return secondReplies_[index];
}

void AtSpiAttributeRead::planSecondRound()
{
    role_ = role();
    states_ = states();
    secret_ = R::isSecret(role_);
    if ((deferred_ & NeedRoleName) && !failure(NeedRole)) {
        knownRoleName_ = backend_.knownRoleName(element_.service(), role_);
        if (!knownRoleName_)
            askSecond(Second::RoleName, firstRoundQuestion(element_, NeedRoleName));
    }
    hasText_ = hasInterface(P::textInterface);
    // Only a field shows a placeholder: browsers give every element a text, and asking each
    // for its attributes would cost a call per element of a page.
    placeholderAsked_ = (deferred_ & NeedAttributes) && hasText_ && mayShowPlaceholder();
    if (placeholderAsked_)
        askSecond(Second::Attributes, firstRoundQuestion(element_, NeedAttributes));
    ownSource_ = R::valueSource(role_, states_, hasText_, hasInterface(P::valueInterface));
    // What a page's element reads, and a page's editable area (a document's placeholders are
    // never written back as such): inline children's words in place, no placeholders.
    foldsPlaceholders_ =
        ownSource_ == R::ValueSource::Content || (ownSource_ == R::ValueSource::Text && hasInterface(P::hypertextInterface));
    source_ = (needs_ & NeedValue) ? ownSource_ : R::ValueSource::None;
    wantsSelection_ = (needs_ & NeedSelection) && !secret_ && hasText_;
    nameUse_ = application_ ? R::NameUse::Title : R::nameUse(role_, isWindow());
    name_ = failure(NeedName) ? QString() : value(NeedName).toString();
    ownDescription_ = failure(NeedDescription) ? QString() : value(NeedDescription).toString();
    // A name that only repeats the text the element reads is not written twice.
    nameMayRepeatText_ = asks(Attribute::Description) && nameUse_ == R::NameUse::Description && hasText_ && !secret_
                         && R::textIsContent(role_) && ownDescription_.isEmpty() && !name_.isEmpty();
    if (source_ == R::ValueSource::Text || source_ == R::ValueSource::Content || wantsSelection_ || nameMayRepeatText_)
        askSecond(Second::Text, P::method(element_, P::textInterface, "GetText", {0, -1}));
    if (source_ == R::ValueSource::Number)
        askSecond(Second::CurrentValue, P::property(element_, P::valueInterface, "CurrentValue"));
    if (wantsSelection_) {
        askSecond(Second::SelectionCount, P::method(element_, P::textInterface, "GetNSelections"));
        askSecond(Second::FirstSelection, P::method(element_, P::textInterface, "GetSelection", {0}));
        askSecond(Second::Caret, P::property(element_, P::textInterface, "CaretOffset"));
        askSecond(Second::CharacterCount, P::property(element_, P::textInterface, "CharacterCount"));
    }
    if ((needs_ & NeedDocument) && hasInterface(P::documentInterface))
        askSecond(Second::Document,
                  P::method(element_, P::documentInterface, "GetAttributeValue", {QStringLiteral("DocURL")}));
    childrenNow_ = !childrenWaitForStates_ && !managed_;
    if (childrenNow_) {
        children_ = children();
        askChildStates(secondQuestions_, secondAsked_);
    } else if (childrenWaitForStates_ && !failure(NeedState)) {
        if (R::has(states_, R::ManagesDescendants))
            managed_ = true;
        else if (childCount_ == 0 && !R::isDocument(role_)) // (a page's document may yet fill)
            replies_.insert(NeedChildren, firstRoundQuestion(element_, NeedChildren).createReply());
        else if (kind_ && foldsInlineChildren() && secondAsked_.contains(Second::Text))
            childrenAfterText_ = true;
        else
            askSecond(Second::Children, firstRoundQuestion(element_, NeedChildren));
    }
}

QCoro::Task<void> AtSpiAttributeRead::finishSecondRound()
{
    std::optional<QDBusMessage> childrenReply = second(Second::Children);
    if (childrenAfterText_) {
        // Every child but a run of plain text stands at a placeholder in a page's text: without
        // one, the children are the text's own runs, read in it already.
        const auto text = second(Second::Text);
        if (text && P::succeeded(*text) && !P::value(*text).toString().contains(QChar(AtSpiText::kPlaceholder))) {
            replies_.insert(NeedChildren, firstRoundQuestion(element_, NeedChildren).createReply());
        } else {
            QList<QDBusMessage> ask;
            ask.push_back(firstRoundQuestion(element_, NeedChildren));
            childrenReply = (co_await backend_.send(bus_, ask)).value(0);
        }
    }
    if (childrenNow_) {
        takeChildStates(secondAsked_, secondReplies_);
        if (!(cached_ & NeedChildren) && (needs_ & NeedChildren) && !application_
            && (P::nullReferences(value(NeedChildren)) > 0 || isUnloadedDocument()))
            co_await waitForChildren();
    } else if (childrenReply) {
        // The children, then their states: one more round.
        const QDBusMessage reply = *childrenReply;
        replies_.insert(NeedChildren, reply);
        children_ = P::succeeded(reply) ? P::references(P::value(reply), element_.service()) : QList<a11y::Element>();
        QList<QDBusMessage> questions;
        QList<Second> asked;
        askChildStates(questions, asked);
        const QList<QDBusMessage> replies = co_await backend_.send(bus_, questions);
        takeChildStates(asked, replies);
        if (P::nullReferences(P::value(reply)) > 0 || isUnloadedDocument())
            co_await waitForChildren();
    } else if (managed_ && (needs_ & NeedChildren)) {
        co_await readManagedDescendants();
    }
}

bool AtSpiAttributeRead::mayShowPlaceholder() const
{
    switch (role_) {
    case R::Entry:
    case R::PasswordText:
    case R::Text:
    case R::Autocomplete:
    case R::ComboBox:
    case R::SpinButton:
        return true;
    default:
        return R::has(states_, R::Editable);
    }
}

bool AtSpiAttributeRead::isUnloadedDocument() const
{
    const bool document = role_ == R::DocumentWeb || role_ == R::DocumentFrame;
    // An empty page stays empty: its document is waited for once.
    return document && !failure(NeedState) && (children_.isEmpty() || R::has(states_, R::Busy))
           && backend_.firstWaitFor(element_);
}

QCoro::Task<void> AtSpiAttributeRead::waitForChildren()
{
    // Chromium makes its elements only once a client reads an extended property (its
    // attributes) and answers null children until then; a page's document is empty or busy
    // until the page is in. Both come within moments: ask again for a little while.
    QList<QDBusMessage> wake;
    wake.push_back(P::method(element_, P::accessibleInterface, "GetAttributes"));
    co_await backend_.send(bus_, wake);
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < kChildrenAttempts; ++attempt) {
        QList<QDBusMessage> questions;
        questions.push_back(firstRoundQuestion(element_, NeedChildren));
        questions.push_back(P::method(element_, P::accessibleInterface, "GetState"));
        const QList<QDBusMessage> replies = co_await backend_.send(bus_, questions);
        if (!P::succeeded(replies[0]))
            co_return;
        const bool nulls = P::nullReferences(P::value(replies[0])) > 0;
        const bool busy = P::succeeded(replies[1]) && R::has(P::states(P::value(replies[1])), R::Busy);
        const QList<a11y::Element> found = P::references(P::value(replies[0]), element_.service());
        if (!nulls && !busy && !found.isEmpty()) {
            replies_.insert(NeedChildren, replies[0]);
            children_ = found;
            QList<QDBusMessage> stateQuestions;
            QList<Second> asked;
            askChildStates(stateQuestions, asked);
            const QList<QDBusMessage> stateReplies = co_await backend_.send(bus_, stateQuestions);
            takeChildStates(asked, stateReplies);
            co_return;
        }
        co_await QCoro::sleepFor(100ms);
    }
}

bool AtSpiAttributeRead::foldsInlineChildren() const
{
    return !application_ && !failure(NeedRole) && !failure(NeedInterfaces) && foldsPlaceholders_
           && hasInterface(P::hypertextInterface);
}

void AtSpiAttributeRead::askChildStates(QList<QDBusMessage>& questions, QList<Second>& asked)
{
    // A paragraph's inline children are read in its text: their roles tell which they are.
    childRoles_ = QList<std::optional<uint>>(children_.size());
    if ((needs_ & NeedChildren) && foldsInlineChildren()) {
        for (qsizetype i = 0; i < children_.size(); ++i) {
            if (const auto* item = snapshot_ ? snapshot_->item(children_[i]) : nullptr) {
                childRoles_[i] = item->role;
                continue;
            }
            if (const auto* kind = snapshot_ ? snapshot_->kind(children_[i]) : nullptr) {
                childRoles_[i] = kind->role;
                continue;
            }
            questions.push_back(P::method(children_[i], P::accessibleInterface, "GetRole"));
            asked.push_back(Second::ChildRole);
        }
    }
    // An application's windows are its children whatever their state; below them, only what
    // is on screen counts (toolkits keep hidden notebook pages and closed menus in the tree).
    childStates_ = QList<std::optional<quint64>>(children_.size());
    if (!(needs_ & NeedFocusedWindow) && !((needs_ & NeedChildren) && !application_))
        return;
    for (qsizetype i = 0; i < children_.size(); ++i) {
        if (snapshot_ && children_[i].service() == element_.service()) {
            if (const auto* item = snapshot_->item(children_[i])) {
                childStates_[i] = item->states;
                continue;
            }
            if (const auto* kind = snapshot_->kind(children_[i])) {
                childStates_[i] = kind->states;
                continue;
            }
        }
        questions.push_back(P::method(children_[i], P::accessibleInterface, "GetState"));
        asked.push_back(Second::ChildState);
    }
}

void AtSpiAttributeRead::takeChildStates(const QList<Second>& asked, const QList<QDBusMessage>& replies)
{
    for (qsizetype i = 0, child = 0; i < asked.size(); ++i) {
        if (asked[i] != Second::ChildRole)
            continue;
        while (child < childRoles_.size() && childRoles_[child])
            ++child;
        if (child < childRoles_.size() && P::succeeded(replies[i]))
            childRoles_[child] = P::value(replies[i]).toUInt();
        ++child;
    }
    // The children's states, in the places the snapshot left open; the snapshot keeps them for
    // the children's own reads.
    for (qsizetype i = 0, child = 0; i < asked.size(); ++i) {
        if (asked[i] != Second::ChildState)
            continue;
        while (child < childStates_.size() && childStates_[child])
            ++child;
        if (P::succeeded(replies[i])) {
            childStates_[child] = P::states(P::value(replies[i]));
            if (snapshot_ && children_[child].service() == element_.service())
                snapshot_->learnStates(children_[child], *childStates_[child]);
        }
        ++child;
    }
}

QCoro::Task<void> AtSpiAttributeRead::readManagedDescendants()
{
    // An element that manages its descendants (a spreadsheet's sheet, a long list) is read
    // through its Table interface, never through its own child list unless it counts few
    // children: a small table cell by cell, a large one by what is on screen, the cells between
    // the ones at its top-left and bottom-right corners that hold text; and its selected
    // children. Nothing more without a table.
    // A count the application can answer at once (Writer's page, a handful of paragraphs,
    // manages its descendants too) is asked as any child list is.
    {
        QList<QDBusMessage> count;
        count.push_back(P::property(element_, P::accessibleInterface, "ChildCount"));
        const QList<QDBusMessage> replies = co_await backend_.send(bus_, count);
        const qint64 children = P::succeeded(replies[0]) ? P::value(replies[0]).toLongLong() : -1;
        if (children >= 0 && children <= kMaxManagedChildren && !hasInterface(P::tableInterface)) {
            QList<QDBusMessage> ask;
            ask.push_back(firstRoundQuestion(element_, NeedChildren));
            const QList<QDBusMessage> listed = co_await backend_.send(bus_, ask);
            replies_.insert(NeedChildren, listed[0]);
            children_ =
                P::succeeded(listed[0]) ? P::references(P::value(listed[0]), element_.service()) : QList<a11y::Element>();
            QList<QDBusMessage> stateQuestions;
            QList<Second> asked;
            askChildStates(stateQuestions, asked);
            const QList<QDBusMessage> states = co_await backend_.send(bus_, stateQuestions);
            takeChildStates(asked, states);
            co_return;
        }
    }
    if (!hasInterface(P::tableInterface) && !hasInterface(P::selectionInterface))
        co_return;
    QList<QDBusMessage> questions;
    questions.push_back(P::method(element_, P::componentInterface, "GetExtents", {QVariant::fromValue(uint(0))}));
    questions.push_back(P::property(element_, P::tableInterface, "NRows"));
    questions.push_back(P::property(element_, P::tableInterface, "NColumns"));
    questions.push_back(P::property(element_, P::selectionInterface, "NSelectedChildren"));
    if (!hasInterface(P::tableInterface))
        questions[1] = questions[2] = QDBusMessage();
    if (!hasInterface(P::selectionInterface))
        questions[3] = QDBusMessage();
    QList<QDBusMessage> asked;
    for (const QDBusMessage& question : std::as_const(questions))
        if (question.type() != QDBusMessage::InvalidMessage)
            asked.push_back(question);
    const QList<QDBusMessage> answers = co_await backend_.send(bus_, asked);
    QList<QDBusMessage> facts;
    for (qsizetype i = 0, next = 0; i < questions.size(); ++i)
        facts.push_back(questions[i].type() != QDBusMessage::InvalidMessage ? answers[next++] : QDBusMessage());
    const auto frame = P::succeeded(facts[0]) ? P::rect(P::value(facts[0])) : std::nullopt;
    const qint64 rows = P::succeeded(facts[1]) ? P::value(facts[1]).toLongLong() : -1;
    const qint64 columns = P::succeeded(facts[2]) ? P::value(facts[2]).toLongLong() : -1;
    const int selected = P::succeeded(facts[3]) ? qMin(P::value(facts[3]).toInt(), kMaxManagedChildren) : 0;

    if (rows >= 0 && columns > 0 && rows * columns <= kMaxManagedChildren) {
        // Few enough to take them all, shown or not by their states as any children.
        children_ = co_await cellsIn(0, int(rows) - 1, 0, int(columns) - 1);
        QList<QDBusMessage> stateQuestions;
        QList<Second> asked;
        askChildStates(stateQuestions, asked);
        const QList<QDBusMessage> replies = co_await backend_.send(bus_, stateQuestions);
        takeChildStates(asked, replies);
    } else {
        if (rows > 0 && columns > 0 && frame && frame->width > 2 && frame->height > 2)
            children_ = co_await visibleCells(*frame);
        // Found on screen: no state filter applies.
        childStates_ = QList<std::optional<quint64>>(children_.size(), std::optional<quint64>(quint64(1) << R::Showing));
    }
    if (selected > 0) {
        QList<QDBusMessage> asked;
        for (int i = 0; i < selected; ++i)
            asked.push_back(P::method(element_, P::selectionInterface, "GetSelectedChild", {i}));
        for (const QDBusMessage& reply : co_await backend_.send(bus_, asked)) {
            const auto child = P::succeeded(reply) ? P::reference(P::value(reply), element_.service()) : std::nullopt;
            if (child && !children_.contains(*child)) {
                children_.push_back(*child);
                childStates_.push_back(quint64(1) << R::Showing);
            }
        }
    }
}

QCoro::Task<QList<a11y::Element>> AtSpiAttributeRead::cellsIn(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    QList<QDBusMessage> questions;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            questions.push_back(P::method(element_, P::tableInterface, "GetAccessibleAt", {row, column}));
    const QList<QDBusMessage> replies = co_await backend_.send(bus_, questions);
    QList<a11y::Element> cells;
    for (const QDBusMessage& reply : replies)
        if (const auto cell = P::succeeded(reply) ? P::reference(P::value(reply), element_.service()) : std::nullopt)
            if (!cells.contains(*cell)) // a cell spanning several places is one
                cells.push_back(*cell);
    co_return cells;
}

QCoro::Task<QList<a11y::Element>> AtSpiAttributeRead::visibleCells(a11y::Rect frame)
{
    auto atPoint = [&](double x, double y) {
        return P::method(element_, P::componentInterface, "GetAccessibleAtPoint",
                         {int(x), int(y), QVariant::fromValue(uint(0))});
    };
    QList<QDBusMessage> questions;
    questions.push_back(atPoint(frame.x + 1, frame.y + 1));
    questions.push_back(atPoint(frame.x + frame.width - 2, frame.y + frame.height - 2));
    QList<QDBusMessage> replies = co_await backend_.send(bus_, questions);
    QList<a11y::Element> corners;
    for (const QDBusMessage& reply : std::as_const(replies)) {
        const auto cell = P::succeeded(reply) ? P::reference(P::value(reply), element_.service()) : std::nullopt;
        if (!cell || *cell == element_)
            co_return {};
        corners.push_back(*cell);
    }
    questions.clear();
    for (const a11y::Element& corner : std::as_const(corners))
        questions.push_back(P::method(corner, P::accessibleInterface, "GetIndexInParent"));
    replies = co_await backend_.send(bus_, questions);
    questions.clear();
    for (const QDBusMessage& reply : std::as_const(replies)) {
        if (!P::succeeded(reply))
            co_return {};
        questions.push_back(P::method(element_, P::tableInterface, "GetRowColumnExtentsAtIndex", {P::value(reply).toInt()}));
    }
    replies = co_await backend_.send(bus_, questions);
    int rows[2] = {0, 0};
    int columns[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const QList<QVariant> place = replies[i].arguments();
        if (!P::succeeded(replies[i]) || place.size() < 3 || !place[0].toBool())
            co_return {};
        rows[i] = place[1].toInt();
        columns[i] = place[2].toInt();
    }
    const int width = qMax(1, columns[1] - columns[0] + 1);
    const int lastColumn = columns[0] + qMin(width, kMaxManagedChildren) - 1;
    const int lastRow = qMin(rows[1], rows[0] + qMax(1, kMaxManagedChildren / width) - 1);
    const QList<a11y::Element> cells = co_await cellsIn(rows[0], lastRow, columns[0], lastColumn);
    // Only the cells that hold something.
    questions.clear();
    for (const a11y::Element& cell : cells)
        questions.push_back(P::method(cell, P::textInterface, "GetText", {0, -1}));
    replies = co_await backend_.send(bus_, questions);
    QList<a11y::Element> filled;
    for (qsizetype i = 0; i < replies.size(); ++i)
        if (P::succeeded(replies[i]) && !P::value(replies[i]).toString().trimmed().isEmpty())
            filled.push_back(cells[i]);
    co_return filled;
}

void AtSpiAttributeRead::noteToolkitHabits()
{
    if (auto reply = second(Second::RoleName)) {
        replies_.insert(NeedRoleName, *reply);
        if (P::succeeded(*reply))
            backend_.rememberRoleName(element_.service(), role_, P::value(*reply).toString());
    }
    if (auto reply = second(Second::Attributes))
        replies_.insert(NeedAttributes, *reply);
    if ((needs_ & NeedId) && !idsLeftEmpty_) {
        const QDBusMessage reply = replies_.value(NeedId);
        if (P::succeeded(reply))
            backend_.noteAccessibleId(element_.service(), P::value(reply).toString().isEmpty());
    }
}

// --- What the answers read.

QCoro::Task<void> AtSpiAttributeRead::settleChildren()
{
    if (!(needs_ & NeedChildren) || application_) {
        shownChildren_ = children_;
        co_return;
    }
    std::optional<bool> marksShowing;
    // Whether what the element holds is part of a document: there a child scrolled out of view
    // (VISIBLE, not SHOWING) counts; elsewhere such a child is a hidden page or a closed menu.
    std::optional<bool> documentContent = knownDocumentContent();
    for (qsizetype i = 0; i < children_.size(); ++i) {
        if (const std::optional<uint> role = childRoles_.value(i); role && R::isInlineText(*role))
            continue;
        const std::optional<quint64>& states = childStates_.value(i);
        bool shown = !states || R::has(*states, R::Showing);
        if (!shown && R::has(*states, R::Visible)) {
            if (!marksShowing)
                marksShowing = co_await backend_.marksShowing(bus_, element_.service());
            if (!*marksShowing) {
                shown = true;
            } else {
                if (!documentContent)
                    documentContent = co_await backend_.insideDocument(bus_, element_);
                shown = *documentContent;
            }
        }
        if (shown)
            shownChildren_.push_back(children_[i]);
    }
    // The children's own reads in this traversal need not look up again.
    if (snapshot_ && documentContent)
        snapshot_->learnInDocument(shownChildren_, *documentContent);
}

std::optional<bool> AtSpiAttributeRead::knownDocumentContent() const
{
    if (!failure(NeedRole) && R::isDocument(role_))
        return true;
    if (snapshot_)
        if (const auto known = snapshot_->learnedInDocument(element_))
            return known;
    if (!failure(NeedParent) && isWindow())
        return false;
    return std::nullopt;
}

QCoro::Task<void> AtSpiAttributeRead::settleOffscreen()
{
    // Part of what is shown, scrolled out of view: VISIBLE without SHOWING, where the toolkit
    // sets SHOWING below its windows (GTK 4 does not).
    if (!asks(Attribute::Offscreen) || application_)
        co_return;
    if (const auto error = failure(NeedState)) {
        offscreen_ = a11y::Value(*error);
        co_return;
    }
    bool offscreen = false;
    if (!R::has(states_, R::Showing) && R::has(states_, R::Visible))
        offscreen = co_await backend_.marksShowing(bus_, element_.service());
    offscreen_ = a11y::Value(offscreen);
}

QCoro::Task<void> AtSpiAttributeRead::settleWindowTitle()
{
    // A window without a name of its own goes by its client window's title.
    if ((needs_ & NeedName) && !application_ && !failure(NeedName) && value(NeedName).toString().isEmpty() && isWindow()
        && asks(Attribute::Title)) {
        if (const auto client = co_await backend_.clientWindowOf(bus_, element_, QString()))
            windowTitle_ = client->title;
    }
}

QCoro::Task<QStringList> AtSpiAttributeRead::inlineTextsOf(a11y::Element element, QString raw, int depth)
{
    const qsizetype placeholders = raw.count(QChar(AtSpiText::kPlaceholder));
    // The objects the placeholders stand for, in the order of their places, and their roles
    // where known. A browser's paragraph has a child for each placeholder, in the same order:
    // when the counts agree its children are those objects, without asking for its links.
    QList<std::pair<qint64, a11y::Element>> placed;
    QList<std::optional<uint>> roles;
    if (depth == 0 && element == element_ && !children_.isEmpty() && children_.size() == placeholders) {
        for (qsizetype i = 0; i < children_.size(); ++i) {
            placed.push_back({i, children_[i]});
            roles.push_back(childRoles_.value(i));
        }
    } else if (placeholders > 0 && placeholders <= kMaxInlineLinks) {
        // Otherwise through its links, which come in the order of their places: one link for
        // each placeholder, and the object each stands for.
        QList<QDBusMessage> questions;
        for (qsizetype i = 0; i < placeholders; ++i)
            questions.push_back(P::method(element, P::hypertextInterface, "GetLink", {int(i)}));
        QList<QDBusMessage> replies = co_await backend_.send(bus_, questions);
        questions.clear();
        for (const QDBusMessage& reply : std::as_const(replies)) {
            const auto link = P::succeeded(reply) ? P::reference(P::value(reply), element.service()) : std::nullopt;
            if (!link)
                co_return {};
            questions.push_back(P::method(*link, P::hyperlinkInterface, "GetObject", {0}));
        }
        replies = co_await backend_.send(bus_, questions);
        for (qsizetype i = 0; i < replies.size(); ++i) {
            const auto object =
                P::succeeded(replies[i]) ? P::reference(P::value(replies[i]), element.service()) : std::nullopt;
            if (!object)
                co_return {};
            const auto* item = snapshot_ ? snapshot_->item(*object) : nullptr;
            const auto* kind = snapshot_ && !item ? snapshot_->kind(*object) : nullptr;
            placed.push_back({i, *object});
            roles.push_back(item ? std::optional<uint>(item->role) : kind ? std::optional<uint>(kind->role) : std::nullopt);
        }
    }
    if (placed.isEmpty() || placed.size() != placeholders)
        co_return {};
    QList<QDBusMessage> questions;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        if (!roles[i])
            questions.push_back(P::method(placed[i].second, P::accessibleInterface, "GetRole"));
        if (!roles[i] || R::isInlineText(*roles[i]))
            questions.push_back(P::method(placed[i].second, P::textInterface, "GetText", {0, -1}));
    }
    const QList<QDBusMessage> replies = co_await backend_.send(bus_, questions);
    // Inline text stands in place; links, fields and images stay elements of their own.
    QStringList texts;
    for (qsizetype i = 0, next = 0; i < placed.size(); ++i) {
        std::optional<uint> role = roles[i];
        if (!role) {
            const QDBusMessage& asked = replies[next++];
            if (P::succeeded(asked))
                role = P::value(asked).toUInt();
        }
        const bool inlineText = role && R::isInlineText(*role);
        if (!roles[i] || inlineText)
            ++next;
        const QDBusMessage& text = replies.value(next - 1);
        if (!inlineText || !P::succeeded(text)) {
            texts.push_back(QString());
            continue;
        }
        QString inner = P::value(text).toString();
        if (inner.contains(QChar(AtSpiText::kPlaceholder)) && depth < 3) {
            const QStringList nested = co_await inlineTextsOf(placed[i].second, inner, depth + 1);
            inner = AtSpiText::ElementText(inner, AtSpiText::OffsetUnit::Utf16, true, nested).text();
        }
        texts.push_back(inner.isEmpty() ? QString() : inner);
    }
    co_return texts;
}

QCoro::Task<void> AtSpiAttributeRead::settleChosenOption()
{
    // A drop-down that is not editable shows its chosen option. GTK names it after that option;
    // browsers name it after its label, and say which option is chosen through the selection of
    // its pop-up list.
    if (source_ != R::ValueSource::Name || role_ != R::ComboBox)
        co_return;
    // (Asked only of what offers a selection: GTK complains of the others.)
    QList<QDBusMessage> questions;
    questions.push_back(firstRoundQuestion(element_, NeedChildren));
    if (hasInterface(P::selectionInterface))
        questions.push_back(P::method(element_, P::selectionInterface, "GetSelectedChild", {0}));
    QList<QDBusMessage> replies = co_await backend_.send(bus_, questions);
    std::optional<a11y::Element> chosen = replies.size() > 1 && P::succeeded(replies[1])
                                              ? P::reference(P::value(replies[1]), element_.service())
                                              : std::nullopt;
    if (!chosen && P::succeeded(replies[0])) {
        const QList<a11y::Element> lists = P::references(P::value(replies[0]), element_.service()).mid(0, 4);
        questions.clear();
        for (const a11y::Element& list : lists)
            questions.push_back(P::method(list, P::accessibleInterface, "GetInterfaces"));
        const QList<QDBusMessage> interfaces = co_await backend_.send(bus_, questions);
        questions.clear();
        for (qsizetype i = 0; i < lists.size(); ++i)
            if (P::succeeded(interfaces[i])
                && P::stringList(P::value(interfaces[i])).contains(QLatin1String(P::selectionInterface)))
                questions.push_back(P::method(lists[i], P::selectionInterface, "GetSelectedChild", {0}));
        for (const QDBusMessage& reply : co_await backend_.send(bus_, questions)) {
            if ((chosen = P::succeeded(reply) ? P::reference(P::value(reply), element_.service()) : std::nullopt))
                break;
        }
    }
    if (!chosen)
        co_return;
    questions.clear();
    questions.push_back(P::property(*chosen, P::accessibleInterface, "Name"));
    replies = co_await backend_.send(bus_, questions);
    if (P::succeeded(replies[0]) && !P::value(replies[0]).toString().isEmpty())
        chosenOption_ = P::value(replies[0]).toString();
}

QCoro::Task<void> AtSpiAttributeRead::settleInlineTexts()
{
    // A paragraph's text with its inline children's text in place, for its value and selection.
    if (!foldsPlaceholders_ || !hasInterface(P::hypertextInterface))
        co_return;
    const auto reply = second(Second::Text);
    if (!reply || !P::succeeded(*reply))
        co_return;
    const QString raw = P::value(*reply).toString();
    if (raw.contains(QChar(AtSpiText::kPlaceholder)))
        inlineTexts_ = co_await inlineTextsOf(element_, raw, 0);
}

void AtSpiAttributeRead::settleValue()
{
    if (!(needs_ & NeedValue))
        return;
    switch (source_) {
    case R::ValueSource::None:
    case R::ValueSource::Hidden:
        value_ = unsupported();
        break;
    case R::ValueSource::Name:
        value_ = a11y::Value(chosenOption_.value_or(value(NeedName).toString()));
        break;
    case R::ValueSource::Toggle:
        value_ = a11y::Value(R::has(states_, R::Indeterminate) ? 2 : R::has(states_, R::Checked) ? 1 : 0);
        break;
    case R::ValueSource::Selected:
        value_ = a11y::Value(R::has(states_, R::Selected) ? 1 : 0);
        break;
    case R::ValueSource::Text:
    case R::ValueSource::Content: {
        // Offsets play no part here: the unit only maps them.
        const QDBusMessage reply = *second(Second::Text);
        const AtSpiText::ElementText text(P::value(reply).toString(), AtSpiText::OffsetUnit::Utf16, foldsPlaceholders_,
                                          inlineTexts_);
        // What is left of a container's text once its children's placeholders are out (the
        // spaces between a form's fields) is no text.
        const bool blank = source_ == R::ValueSource::Content && text.text().trimmed().isEmpty();
        value_ = P::succeeded(reply) ? a11y::Value(blank ? QString() : text.text()) : a11y::Value(P::errorFor(reply));
        // GTK 4's labels answer an empty text: their name is what they show.
        if (nameUse_ == R::NameUse::Value && P::succeeded(reply) && text.text().isEmpty())
            value_ = a11y::Value(value(NeedName).toString());
        break;
    }
    case R::ValueSource::Number: {
        const QDBusMessage reply = *second(Second::CurrentValue);
        value_ = P::succeeded(reply) ? a11y::Value(P::value(reply).toDouble()) : a11y::Value(P::errorFor(reply));
        break;
    }
    }
}

QCoro::Task<void> AtSpiAttributeRead::settleSelection()
{
    // The selection, in UTF-16 units of the element's text.
    if (!(needs_ & NeedSelection))
        co_return;
    if (!wantsSelection_) {
        selectedText_ = selectedRange_ = selectedRanges_ = unsupported();
        // A word processor's text has no text of its own: its paragraphs hold the parts of a
        // selection across them.
        if (!secret_ && !hasText_ && R::isDocument(role_)) {
            AtSpiSelectionWalk walk(backend_, bus_);
            const AtSpiSelectionWalk::Covered covered = co_await walk.coveredBy(element_);
            if (!covered.text.isEmpty()) {
                selectedText_ = a11y::Value(covered.text);
                selectedRange_ = selectedRanges_ = noValue();
            }
        }
        co_return;
    }
    const QDBusMessage textReply = *second(Second::Text);
    const QDBusMessage countReply = *second(Second::SelectionCount);
    if (!P::succeeded(textReply) || !P::succeeded(countReply)) {
        const a11y::ErrorCode error = P::errorFor(P::succeeded(textReply) ? countReply : textReply);
        selectedText_ = selectedRange_ = selectedRanges_ = a11y::Value(error);
        co_return;
    }
    const QString raw = P::value(textReply).toString();
    const QDBusMessage characterCountReply = *second(Second::CharacterCount);
    const std::optional<qint64> characterCount =
        P::succeeded(characterCountReply) ? std::optional<qint64>(P::value(characterCountReply).toLongLong()) : std::nullopt;
    const AtSpiText::OffsetUnit usual = co_await backend_.countsInUtf16(bus_, element_.service())
                                            ? AtSpiText::OffsetUnit::Utf16
                                            : AtSpiText::OffsetUnit::CodePoints;
    // The same text as the value, and offsets in the unit the element's own count shows it
    // uses.
    const AtSpiText::ElementText elementText(raw, AtSpiText::offsetUnit(raw, characterCount, usual), foldsPlaceholders_,
                                             inlineTexts_);
    const QString& text = elementText.text();
    auto units = [&](qint64 offset) { return elementText.index(offset); };
    const int count = P::value(countReply).toInt();
    QList<QDBusMessage> selections;
    if (count > 0)
        selections.push_back(*second(Second::FirstSelection));
    if (count > 1) {
        QList<QDBusMessage> more;
        for (int i = 1; i < count; ++i)
            more.push_back(P::method(element_, P::textInterface, "GetSelection", {i}));
        selections += co_await backend_.send(bus_, more);
    }
    QList<a11y::Value> ranges;
    for (const QDBusMessage& reply : std::as_const(selections)) {
        if (!P::succeeded(reply))
            continue;
        const qint64 start = units(reply.arguments().value(0).toLongLong());
        const qint64 end = units(reply.arguments().value(1).toLongLong());
        ranges.push_back(a11y::Value(a11y::Range{qMin(start, end), qAbs(end - start)}));
    }
    if (!ranges.isEmpty()) {
        const a11y::Range first = *ranges.first().range();
        selectedRange_ = ranges.first();
        selectedText_ = a11y::Value(text.mid(first.location, first.length));
        // Over the placeholders of children that stay elements of their own (a page's
        // paragraphs in its document): the words are in those children.
        if (coversOwnChildren(elementText, selections.first())) {
            AtSpiSelectionWalk walk(backend_, bus_);
            const AtSpiSelectionWalk::Covered covered = co_await walk.coveredBy(element_);
            if (covered.spansBlocks)
                selectedText_ = a11y::Value(covered.text);
        }
    } else {
        selectedText_ = a11y::Value(QString());
        const QDBusMessage caretReply = *second(Second::Caret);
        const qint64 caret = P::succeeded(caretReply) ? P::value(caretReply).toLongLong() : -1;
        if (caret >= 0) {
            selectedRange_ = a11y::Value(a11y::Range{units(caret), 0});
            ranges.push_back(*selectedRange_);
        } else {
            selectedRange_ = noValue();
        }
    }
    selectedRanges_ = ranges.isEmpty() ? noValue() : a11y::Value(ranges);
}

bool AtSpiAttributeRead::coversOwnChildren(const AtSpiText::ElementText& text, const QDBusMessage& selection) const
{
    if (!hasInterface(P::hypertextInterface) || !P::succeeded(selection))
        return false;
    const qint64 a = text.rawIndex(selection.arguments().value(0).toLongLong());
    const qint64 b = text.rawIndex(selection.arguments().value(1).toLongLong());
    const QString& raw = text.raw();
    qsizetype placeholder = raw.left(qMin(a, b)).count(QChar(AtSpiText::kPlaceholder));
    for (qint64 i = qMin(a, b); i < qMax(a, b); ++i) {
        if (raw.at(i) != QChar(AtSpiText::kPlaceholder))
            continue;
        // Folded in (an emphasis' words) or left out (a link, a paragraph).
        if (!foldsPlaceholders_ || inlineTexts_.value(placeholder).isNull())
            return true;
        ++placeholder;
    }
    return false;
}

void AtSpiAttributeRead::settleDocument()
{
    if (!(needs_ & NeedDocument))
        return;
    if (auto reply = second(Second::Document))
        document_ = P::succeeded(*reply) ? textOrNoValue(P::value(*reply).toString()) : a11y::Value(P::errorFor(*reply));
    else
        document_ = unsupported();
}

QCoro::Task<void> AtSpiAttributeRead::settleWindow()
{
    if (!(needs_ & NeedWindow))
        co_return;
    if (const auto error = failure(NeedParent)) {
        window_ = a11y::Value(*error);
        co_return;
    }
    if (isWindow()) {
        window_ = a11y::Value(element_);
        co_return;
    }
    if (!parent()) {
        window_ = noValue();
        co_return;
    }
    const QDBusMessage windowsReply = replies_.value(NeedWindow);
    const QList<a11y::Element> windows =
        P::succeeded(windowsReply) ? P::references(P::value(windowsReply), element_.service()) : QList<a11y::Element>();
    if (windows.size() == 1) {
        window_ = a11y::Value(windows.first());
        co_return;
    }
    // Up through the parents to the child of the application.
    window_ = noValue();
    a11y::Element current = *parent();
    for (int depth = 0; depth < 256; ++depth) {
        const QDBusMessage up = co_await backend_.sendOne(bus_, P::property(current, P::accessibleInterface, "Parent"));
        if (!P::succeeded(up)) {
            window_ = a11y::Value(P::errorFor(up));
            co_return;
        }
        const auto next = P::reference(P::value(up), current.service());
        if (!next)
            co_return;
        if (next->path() == P::rootPath()) {
            window_ = a11y::Value(current);
            co_return;
        }
        current = *next;
    }
}

void AtSpiAttributeRead::settleFocusedWindow()
{
    if (!(needs_ & NeedFocusedWindow))
        return;
    focusedWindow_ = noValue();
    for (qsizetype i = 0; i < children_.size(); ++i) {
        if (childStates_.value(i) && R::has(*childStates_[i], R::Active)) {
            focusedWindow_ = a11y::Value(children_[i]);
            return;
        }
    }
}

QCoro::Task<void> AtSpiAttributeRead::settleFocus()
{
    if (!(needs_ & NeedFocus))
        co_return;
    const auto focused = co_await backend_.focusedElement(bus_, element_);
    focus_ = focused ? focused.value() : a11y::Value(focused.error());
}

// --- The answers, attribute by attribute.

a11y::Value AtSpiAttributeRead::answer(Attribute attribute) const
{
    auto fromReply = [&](quint32 need, auto convert) -> a11y::Value {
        if (auto error = failure(need))
            return a11y::Value(*error);
        return convert(value(need));
    };
    auto text = [](const QVariant& v) { return textOrNoValue(v.toString()); };
    if (application_ && attribute == Attribute::Role)
        return a11y::Value(QStringLiteral("AXApplication"));
    if (needsFor(attribute, application_) == 0)
        return application_ && attribute == Attribute::Parent ? noValue() : unsupported();
    if (attribute == Attribute::Role)
        return fromReply(NeedRole, [&](const QVariant&) { return a11y::Value(R::role(role_, states_, isWindow())); });
    if (attribute == Attribute::Subrole) {
        return fromReply(NeedRole, [&](const QVariant&) {
            const auto subrole = R::subrole(role_, states_, isWindow());
            return subrole ? a11y::Value(*subrole) : noValue();
        });
    }
    if (attribute == Attribute::RoleDescription)
        return knownRoleName_ ? textOrNoValue(*knownRoleName_) : fromReply(NeedRoleName, text);
    if (attribute == Attribute::Title) {
        return fromReply(NeedName, [&](const QVariant&) {
            if (windowTitle_)
                return textOrNoValue(*windowTitle_);
            switch (nameUse_) {
            case R::NameUse::Title:
                return textOrNoValue(name_);
            case R::NameUse::Value:
                return noValue();
            case R::NameUse::Description:
                // The name gives way to a description of the element's own, and stays as its
                // title then.
                return !ownDescription_.isEmpty() && ownDescription_ != name_ ? textOrNoValue(name_) : noValue();
            }
            return noValue();
        });
    }
    if (attribute == Attribute::Description) {
        return fromReply(NeedDescription, [&](const QVariant&) {
            if (nameUse_ != R::NameUse::Description || !ownDescription_.isEmpty())
                return textOrNoValue(ownDescription_);
            // A root pane is named after its window (LibreOffice's): the window's title already
            // says it.
            if (role_ == R::RootPane)
                return noValue();
            if (nameMayRepeatText_) {
                const QDBusMessage reply = *second(Second::Text);
                const AtSpiText::ElementText text(P::value(reply).toString(), AtSpiText::OffsetUnit::Utf16, true,
                                                  inlineTexts_);
                // Firefox names a list item after its text and its sub-items' too.
                const QString own = text.text().trimmed();
                if (P::succeeded(reply) && !own.isEmpty() && name_.trimmed().startsWith(own))
                    return noValue();
            }
            return textOrNoValue(name_);
        });
    }
    if (attribute == Attribute::Identifier)
        return idsLeftEmpty_ ? noValue() : fromReply(NeedId, text);
    if (attribute == Attribute::Value)
        return *value_;
    if (attribute == Attribute::PlaceholderValue) {
        if ((deferred_ & NeedAttributes) && !placeholderAsked_)
            return noValue();
        return fromReply(NeedAttributes, [](const QVariant& v) {
            return textOrNoValue(P::stringMap(v).value(QStringLiteral("placeholder-text")));
        });
    }
    if (attribute == Attribute::Enabled)
        // GTK 4 says SENSITIVE alone.
        return fromReply(NeedState, [&](const QVariant&) {
            return a11y::Value(R::has(states_, R::Enabled) || R::has(states_, R::Sensitive));
        });
    if (attribute == Attribute::Focused)
        return fromReply(NeedState, [&](const QVariant&) { return a11y::Value(R::has(states_, R::Focused)); });
    if (attribute == Attribute::Offscreen)
        return *offscreen_;
    if (attribute == Attribute::Position || attribute == Attribute::Size || attribute == Attribute::Frame) {
        if (!hasInterface(P::componentInterface))
            return unsupported();
        return fromReply(NeedExtents, [&](const QVariant& v) -> a11y::Value {
            // Position, size and frame come from the same extents.
            if (!extents_)
                extents_ = P::rect(v);
            const auto& rect = *extents_;
            if (!rect)
                return a11y::Value(a11y::ErrorCode::CannotComplete);
            // Extents a toolkit does not know (Firefox's document says -1 for each) are no frame.
            if (rect->width < 0 || rect->height < 0)
                return noValue();
            if (attribute == Attribute::Position)
                return a11y::Value(a11y::Point{rect->x, rect->y});
            if (attribute == Attribute::Size)
                return a11y::Value(a11y::Size{rect->width, rect->height});
            return a11y::Value(*rect);
        });
    }
    if (attribute == Attribute::Parent) {
        return fromReply(NeedParent, [&](const QVariant&) {
            const auto up = parent();
            return up ? a11y::Value(*up) : noValue();
        });
    }
    if (attribute == Attribute::Children || attribute == Attribute::Windows) {
        return fromReply(NeedChildren, [&](const QVariant&) {
            QList<a11y::Value> items;
            for (const a11y::Element& child : shownChildren_)
                items.push_back(a11y::Value(child));
            return a11y::Value(items);
        });
    }
    if (attribute == Attribute::Window)
        return *window_;
    if (attribute == Attribute::Document)
        return *document_;
    if (attribute == Attribute::SelectedText)
        return *selectedText_;
    if (attribute == Attribute::SelectedTextRange)
        return *selectedRange_;
    if (attribute == Attribute::SelectedTextRanges)
        return *selectedRanges_;
    if (attribute == Attribute::FocusedWindow || attribute == Attribute::MainWindow)
        return failure(NeedChildren) ? a11y::Value(*failure(NeedChildren)) : *focusedWindow_;
    if (attribute == Attribute::FocusedUIElement)
        return *focus_;
    return unsupported();
}

} // namespace vx
