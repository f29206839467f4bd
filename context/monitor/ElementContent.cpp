#include "context/monitor/ElementContent.h"

#include <QSet>

namespace vx {

bool hasValueContent(const UIModel::ElementProperties& properties)
{
    return properties.value && !properties.value->trimmed().isEmpty()
           && properties.role.value_or(QString()) != u"AXStaticText";
}

bool hasLabelContent(const UIModel::ElementProperties& properties)
{
    static const QSet<QString> unlabelled = {
        QStringLiteral("AXGroup"),
        QStringLiteral("AXSplitGroup"),
        QStringLiteral("AXButton"),
        QStringLiteral("AXPopUpButton"),
        QStringLiteral("AXDisclosureTriangle"),
        QStringLiteral("AXUnknown"),
        QStringLiteral("AXScrollArea"),
        QStringLiteral("AXOutline"),
        QStringLiteral("AXScrollBar"),
        QStringLiteral("AXLayoutArea"),
        QStringLiteral("AXTable"),
        QStringLiteral("AXRow"),
        QStringLiteral("AXColumn"),
    };
    const std::optional<QString>& label = properties.description ? properties.description
                                          : properties.title     ? properties.title
                                                                 : properties.identifier;
    if (!label || label->trimmed().isEmpty())
        return false;
    return !unlabelled.contains(properties.role.value_or(QString()));
}

} // namespace vx
