#include "context/monitor/CharacterCount.h"

#include <QTextBoundaryFinder>

namespace vx {

qsizetype graphemeCount(const QString& text)
{
    // Below U+0300 every character is a cluster of its own, except a carriage return
    // followed by a line feed; most texts need no boundary search.
    qsizetype pairs = 0;
    bool simple = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0x300) {
            simple = false;
            break;
        }
        if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++pairs;
    }
    if (simple)
        return text.size() - pairs;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

qint64 characterCount(const UIModel::ElementProperties& properties)
{
    auto text = [](const std::optional<QString>& value) -> qint64 { return value ? graphemeCount(*value) : 3; };
    qint64 total = text(properties.role) + text(properties.subrole) + text(properties.identifier) + text(properties.title)
                   + text(properties.description) + text(properties.help) + text(properties.value)
                   + text(properties.placeholder) + text(properties.label) + text(properties.roleDesc);
    total += properties.isEnabled ? (*properties.isEnabled ? 4 : 5) : 3;
    return total;
}

} // namespace vx
