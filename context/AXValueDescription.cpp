#include "context/AXValueDescription.h"

#include <QLocale>

namespace vx {
namespace {

// The shortest decimal text that reads back to the same number; whole numbers keep ".0".
QString coordinate(double number)
{
    QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf") && !text.contains(u"nan"))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString axValueDescription(const std::optional<AXValue>& value)
{
    if (!value)
        return QString();
    switch (value->kind()) {
    case AXValue::Kind::Text: {
        QString text = *value->text();
        return text.replace(u'\n', QStringLiteral("\\n"));
    }
    case AXValue::Kind::Number:
        return QString::number(*value->number(), 'g', QLocale::FloatingPointShortest);
    case AXValue::Kind::Boolean:
        return *value->boolean() ? QStringLiteral("1") : QStringLiteral("0");
    case AXValue::Kind::Point: {
        const AXPoint point = *value->point();
        return QStringLiteral("(%1, %2)").arg(coordinate(point.x), coordinate(point.y));
    }
    case AXValue::Kind::Size: {
        const AXSize size = *value->size();
        return QStringLiteral("w=%1 h=%2").arg(coordinate(size.width), coordinate(size.height));
    }
    case AXValue::Kind::Rect: {
        const AXRect rect = *value->rect();
        return QStringLiteral("x=%1 y=%2 w=%3 h=%4")
            .arg(coordinate(rect.x), coordinate(rect.y), coordinate(rect.width), coordinate(rect.height));
    }
    case AXValue::Kind::Range: {
        const AXRange range = *value->range();
        return QStringLiteral("loc=%1 len=%2").arg(range.location).arg(range.length);
    }
    case AXValue::Kind::Url:
        return value->url()->toString(QUrl::FullyEncoded);
    case AXValue::Kind::List: {
        const qsizetype count = value->list()->size();
        return count == 0 ? QStringLiteral("empty array") : QStringLiteral("array with %1 elements").arg(count);
    }
    case AXValue::Kind::Element:
        return QStringLiteral("AXUIElement");
    case AXValue::Kind::Error:
        return describe(*value->error());
    }
    return QString();
}

} // namespace vx
