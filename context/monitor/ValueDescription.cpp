#include "context/monitor/ValueDescription.h"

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

QString describeValue(const std::optional<a11y::Value>& value)
{
    if (!value)
        return QString();
    switch (value->kind()) {
    case a11y::Value::Kind::Text: {
        QString text = *value->text();
        return text.replace(u'\n', QStringLiteral("\\n"));
    }
    case a11y::Value::Kind::Number:
        return QString::number(*value->number(), 'g', QLocale::FloatingPointShortest);
    case a11y::Value::Kind::Boolean:
        return *value->boolean() ? QStringLiteral("1") : QStringLiteral("0");
    case a11y::Value::Kind::Point: {
        const a11y::Point point = *value->point();
        return QStringLiteral("(%1, %2)").arg(coordinate(point.x), coordinate(point.y));
    }
    case a11y::Value::Kind::Size: {
        const a11y::Size size = *value->size();
        return QStringLiteral("w=%1 h=%2").arg(coordinate(size.width), coordinate(size.height));
    }
    case a11y::Value::Kind::Rect: {
        const a11y::Rect rect = *value->rect();
        return QStringLiteral("x=%1 y=%2 w=%3 h=%4")
            .arg(coordinate(rect.x), coordinate(rect.y), coordinate(rect.width), coordinate(rect.height));
    }
    case a11y::Value::Kind::Range: {
        const a11y::Range range = *value->range();
        return QStringLiteral("loc=%1 len=%2").arg(range.location).arg(range.length);
    }
    case a11y::Value::Kind::Url:
        return value->url()->toString(QUrl::FullyEncoded);
    case a11y::Value::Kind::List: {
        const qsizetype count = value->list()->size();
        return count == 0 ? QStringLiteral("empty array") : QStringLiteral("array with %1 elements").arg(count);
    }
    case a11y::Value::Kind::Element:
        return QStringLiteral("AXUIElement");
    case a11y::Value::Kind::Error:
        return describe(*value->error());
    }
    return QString();
}

} // namespace vx
