#pragma once

#include "platform/accessibility/Element.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vx {

class AtSpiAccessibility;

// A selection that spans several elements, read part by part where each part lies: a page's
// document holds a placeholder per paragraph and each paragraph its part of the selection; a
// word processor's paragraphs each hold their part. Lives for one walk.
class AtSpiSelectionWalk {
public:
    AtSpiSelectionWalk(AtSpiAccessibility& backend, QDBusConnection bus);

    struct Covered {
        QString text;             // the words covered, in order, a line break between blocks
        bool spansBlocks = false; // more than one paragraph (or other block) holds a part
    };
    // The words the selection covers at and below `element`: its own selection in its text,
    // each placeholder in it standing for its child's part; without a text, its children's
    // parts in order.
    QCoro::Task<Covered> coveredBy(a11y::Element element);
    // How many elements at or below `element` hold a part of a selection, counted up to
    // `enough`.
    QCoro::Task<int> holdersBelow(a11y::Element element, int enough);

private:
    struct Facts {
        a11y::Element element;
        uint role = 0;
        quint64 states = 0;
        bool hasText = false;
        bool hasHypertext = false;
        qint64 childCount = -1;
        QString raw;
        std::optional<qint64> characterCount;
        std::optional<std::pair<qint64, qint64>> selection; // not empty, start before end
    };
    // Role, states, interfaces and child count of each, then the text and first selection of
    // those with a text: two rounds of calls sent together.
    QCoro::Task<QList<Facts>> factsOf(QList<a11y::Element> elements);
    // Its children, unless it claims more than can be read (a spreadsheet's sheet).
    QCoro::Task<QList<a11y::Element>> childrenOf(const Facts& facts);
    // The embedded children of a text, by the offset of their placeholder.
    QCoro::Task<QList<std::pair<qint64, a11y::Element>>> placedChildren(a11y::Element element);
    // The part of the selection at and below one element; `whole` when its parent's range
    // covers it all.
    QCoro::Task<QString> part(Facts facts, bool whole, int depth, bool& spansBlocks);

    AtSpiAccessibility& backend_;
    QDBusConnection bus_;
    int budget_ = 4096; // elements read, at most
    static constexpr int kMaxDepth = 32;
    static constexpr qint64 kMaxChildren = 4096;
};

} // namespace vx
