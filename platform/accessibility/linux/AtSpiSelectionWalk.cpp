#include "platform/accessibility/linux/AtSpiSelectionWalk.h"

#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/accessibility/linux/AtSpiProtocol.h"
#include "platform/accessibility/linux/AtSpiRoles.h"
#include "platform/accessibility/linux/AtSpiText.h"

#include <algorithm>

namespace vx {

namespace P = AtSpiProtocol;
namespace R = AtSpiRoles;

namespace {

// Parts of a sentence: their words run on with the text around them. Anything else (a
// paragraph, a heading, a list item, a cell) stands on lines of its own.
bool standsInline(uint role)
{
    switch (role) {
    case R::Link:
    case R::Image:
    case R::Label:
    case R::Entry:
    case R::PasswordText:
    case R::PushButton:
    case R::ToggleButton:
    case R::CheckBox:
    case R::RadioButton:
    case R::ComboBox:
        return true;
    default:
        return R::isInlineText(role);
    }
}

// Adds a part to the words covered so far: a block's part on a line of its own.
void append(QString& covered, bool& afterBlock, const QString& part, bool block)
{
    if (part.isEmpty())
        return;
    if ((block || afterBlock) && !covered.isEmpty() && !covered.endsWith(u'\n'))
        covered += u'\n';
    covered += part;
    afterBlock = block;
}

} // namespace

AtSpiSelectionWalk::AtSpiSelectionWalk(AtSpiAccessibility& backend, QDBusConnection bus)
    : backend_(backend)
    , bus_(std::move(bus))
{
}

QCoro::Task<QList<AtSpiSelectionWalk::Facts>> AtSpiSelectionWalk::factsOf(QList<a11y::Element> elements)
{
    if (elements.size() > budget_)
        elements.resize(qMax(budget_, 0));
    budget_ -= int(elements.size());
    QList<QDBusMessage> questions;
    for (const a11y::Element& element : std::as_const(elements)) {
        questions.push_back(P::method(element, P::accessibleInterface, "GetRole"));
        questions.push_back(P::method(element, P::accessibleInterface, "GetState"));
        questions.push_back(P::method(element, P::accessibleInterface, "GetInterfaces"));
        questions.push_back(P::property(element, P::accessibleInterface, "ChildCount"));
    }
    QList<QDBusMessage> replies = co_await backend_.send(bus_, questions);
    QList<Facts> facts;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QDBusMessage* reply = &replies[4 * i];
        if (!P::succeeded(reply[0]))
            continue;
        Facts fact;
        fact.element = elements[i];
        fact.role = P::value(reply[0]).toUInt();
        fact.states = P::succeeded(reply[1]) ? P::states(P::value(reply[1])) : 0;
        const QStringList interfaces = P::succeeded(reply[2]) ? P::stringList(P::value(reply[2])) : QStringList();
        fact.hasText = interfaces.contains(QLatin1String(P::textInterface)) && !R::isSecret(fact.role);
        fact.hasHypertext = interfaces.contains(QLatin1String(P::hypertextInterface));
        fact.childCount = P::succeeded(reply[3]) ? P::value(reply[3]).toLongLong() : -1;
        facts.push_back(fact);
    }
    questions.clear();
    QList<qsizetype> asked;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        if (!facts[i].hasText)
            continue;
        const a11y::Element& element = facts[i].element;
        questions.push_back(P::method(element, P::textInterface, "GetText", {0, -1}));
        questions.push_back(P::property(element, P::textInterface, "CharacterCount"));
        questions.push_back(P::method(element, P::textInterface, "GetNSelections"));
        questions.push_back(P::method(element, P::textInterface, "GetSelection", {0}));
        asked.push_back(i);
    }
    replies = co_await backend_.send(bus_, questions);
    for (qsizetype k = 0; k < asked.size(); ++k) {
        Facts& fact = facts[asked[k]];
        const QDBusMessage* reply = &replies[4 * k];
        if (!P::succeeded(reply[0])) {
            fact.hasText = false;
            continue;
        }
        fact.raw = P::value(reply[0]).toString();
        if (P::succeeded(reply[1]))
            fact.characterCount = P::value(reply[1]).toLongLong();
        if (P::succeeded(reply[2]) && P::value(reply[2]).toInt() > 0 && P::succeeded(reply[3])) {
            const qint64 a = reply[3].arguments().value(0).toLongLong();
            const qint64 b = reply[3].arguments().value(1).toLongLong();
            if (a != b)
                fact.selection = std::pair(qMin(a, b), qMax(a, b));
        }
    }
    co_return facts;
}

QCoro::Task<QList<a11y::Element>> AtSpiSelectionWalk::childrenOf(const Facts& facts)
{
    // An element that manages its descendants is asked for them only when it counts few and is
    // no table (a spreadsheet's sheet claims two thousand million cells and stops answering).
    if (R::has(facts.states, R::ManagesDescendants)
        && (facts.childCount < 0 || facts.childCount > kMaxChildren || facts.role == R::Table))
        co_return {};
    if (facts.childCount == 0)
        co_return {};
    const QDBusMessage reply =
        co_await backend_.sendOne(bus_, P::method(facts.element, P::accessibleInterface, "GetChildren"));
    co_return P::succeeded(reply) ? P::references(P::value(reply), facts.element.service()) : QList<a11y::Element>();
}

QCoro::Task<QList<std::pair<qint64, a11y::Element>>> AtSpiSelectionWalk::placedChildren(a11y::Element element)
{
    QList<std::pair<qint64, a11y::Element>> placed = co_await backend_.linkedObjects(bus_, element, 4096);
    placed.removeIf([&](const auto& entry) { return entry.second == element; });
    co_return placed;
}

QCoro::Task<QString> AtSpiSelectionWalk::part(Facts facts, bool whole, int depth, bool& spansBlocks)
{
    QString covered;
    bool afterBlock = false;
    if (depth > kMaxDepth)
        co_return covered;
    if (!facts.hasText) {
        // Its children's parts, in their order (a word processor's text, a table, a cell).
        QList<a11y::Element> below = co_await childrenOf(facts);
        const QList<Facts> children = co_await factsOf(std::move(below));
        int blocks = 0;
        for (const Facts& child : children) {
            const QString inner = co_await part(child, false, depth + 1, spansBlocks);
            const bool block = !standsInline(child.role);
            if (block && !inner.isEmpty())
                ++blocks;
            append(covered, afterBlock, inner, block);
        }
        if (blocks > 1)
            spansBlocks = true;
        co_return covered;
    }

    const AtSpiText::OffsetUnit usual = co_await backend_.countsInUtf16(bus_, facts.element.service())
                                            ? AtSpiText::OffsetUnit::Utf16
                                            : AtSpiText::OffsetUnit::CodePoints;
    const AtSpiText::ElementText text(facts.raw, AtSpiText::offsetUnit(facts.raw, facts.characterCount, usual), false);
    std::optional<std::pair<qint64, qint64>> range = facts.selection;
    if (!range && whole)
        range = std::pair<qint64, qint64>(0, facts.characterCount.value_or(facts.raw.size()));
    if (!range)
        co_return covered;
    const qint64 from = text.rawIndex(range->first);
    const qint64 to = text.rawIndex(range->second);
    const QString segment = facts.raw.mid(from, to - from);

    // The children whose placeholders the range covers, read together.
    QList<std::pair<qint64, a11y::Element>> placed;
    if (facts.hasHypertext && segment.contains(QChar(AtSpiText::kPlaceholder))) {
        const QList<std::pair<qint64, a11y::Element>> links = co_await placedChildren(facts.element);
        for (const auto& [offset, child] : links) {
            const qint64 at = text.rawIndex(offset);
            if (at >= from && at < to)
                placed.push_back({at, child});
        }
    }
    QList<a11y::Element> inside;
    for (const auto& entry : std::as_const(placed))
        inside.push_back(entry.second);
    const QList<Facts> children = co_await factsOf(inside);

    QString run;
    int blocks = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (facts.raw.at(i) != QChar(AtSpiText::kPlaceholder)) {
            run += facts.raw.at(i);
            continue;
        }
        append(covered, afterBlock, AtSpiText::ElementText(run, AtSpiText::OffsetUnit::Utf16, false).text(), false);
        run.clear();
        const auto found = std::find_if(placed.cbegin(), placed.cend(), [&](const auto& entry) { return entry.first == i; });
        if (found == placed.cend())
            continue;
        const auto child = std::find_if(children.cbegin(), children.cend(),
                                        [&](const Facts& fact) { return fact.element == found->second; });
        if (child == children.cend())
            continue;
        const QString inner = co_await part(*child, true, depth + 1, spansBlocks);
        const bool block = !standsInline(child->role);
        if (block && !inner.isEmpty())
            ++blocks;
        append(covered, afterBlock, inner, block);
    }
    append(covered, afterBlock, AtSpiText::ElementText(run, AtSpiText::OffsetUnit::Utf16, false).text(), false);
    if (blocks > 1 || (blocks == 1 && covered.contains(u'\n')))
        spansBlocks = true;
    co_return covered;
}

QCoro::Task<AtSpiSelectionWalk::Covered> AtSpiSelectionWalk::coveredBy(a11y::Element element)
{
    Covered covered;
    QList<a11y::Element> start;
    start.push_back(element);
    const QList<Facts> facts = co_await factsOf(std::move(start));
    if (facts.isEmpty())
        co_return covered;
    covered.text = co_await part(facts.first(), false, 0, covered.spansBlocks);
    co_return covered;
}

QCoro::Task<int> AtSpiSelectionWalk::holdersBelow(a11y::Element element, int enough)
{
    // Level by level; an element with a text holds its part itself, one without (a table, a
    // cell) holds it in its children.
    int holders = 0;
    QList<a11y::Element> level{element};
    for (int depth = 0; depth < kMaxDepth && !level.isEmpty() && budget_ > 0; ++depth) {
        const QList<Facts> facts = co_await factsOf(level);
        level.clear();
        for (const Facts& fact : facts) {
            if (fact.selection && ++holders >= enough)
                co_return holders;
            if (!fact.hasText)
                level += co_await childrenOf(fact);
        }
    }
    co_return holders;
}

} // namespace vx
