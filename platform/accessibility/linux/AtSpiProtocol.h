#pragma once

#include "platform/accessibility/Element.h"
#include "platform/accessibility/Value.h"

#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// The AT-SPI2 wire protocol: names, message builders and decoders of its replies.
namespace vx::AtSpiProtocol {

inline QString rootPath()
{
    return QStringLiteral("/org/a11y/atspi/accessible/root");
}
inline QString nullPath()
{
    return QStringLiteral("/org/a11y/atspi/null");
}
inline constexpr char registryService[] = "org.a11y.atspi.Registry";

inline constexpr char accessibleInterface[] = "org.a11y.atspi.Accessible";
inline constexpr char applicationInterface[] = "org.a11y.atspi.Application";
inline constexpr char componentInterface[] = "org.a11y.atspi.Component";
inline constexpr char textInterface[] = "org.a11y.atspi.Text";
inline constexpr char editableTextInterface[] = "org.a11y.atspi.EditableText";
inline constexpr char valueInterface[] = "org.a11y.atspi.Value";
inline constexpr char documentInterface[] = "org.a11y.atspi.Document";
inline constexpr char hypertextInterface[] = "org.a11y.atspi.Hypertext";
inline constexpr char hyperlinkInterface[] = "org.a11y.atspi.Hyperlink";
inline constexpr char tableInterface[] = "org.a11y.atspi.Table";
inline constexpr char selectionInterface[] = "org.a11y.atspi.Selection";
inline constexpr char actionInterface[] = "org.a11y.atspi.Action";
inline constexpr char collectionInterface[] = "org.a11y.atspi.Collection";

QDBusMessage method(const a11y::Element& element, const char* interface, const char* member,
                    const QList<QVariant>& arguments = {});
QDBusMessage property(const a11y::Element& element, const char* interface, const char* name);

// A search of an element's descendants (Collection.GetMatches, in tree order, at most `limit`,
// none for no limit): those with every one of `states`, any one of `roles` (any role when
// empty) and every one of `interfaces` (short names: "text", "table", ...).
QDBusMessage matches(const a11y::Element& element, const QList<uint>& states, const QList<uint>& roles,
                     const QStringList& interfaces, int limit);

// Every property of an interface in one question (Properties.GetAll), and the answer to it
// written as the answer to the question for one of them, `property(element, interface, name)`.
QDBusMessage allProperties(const a11y::Element& element, const char* interface);
QDBusMessage propertyAnswer(const QDBusMessage& allReply, const a11y::Element& element, const char* interface,
                            const char* name);

// Whether a reply is an answer rather than an error.
bool succeeded(const QDBusMessage& reply);
// The error code a failed reply stands for: the element or its application is gone, the
// element does not offer what was asked, or the application did not answer in time.
a11y::ErrorCode errorFor(const QDBusMessage& reply);

// The first value of a reply, unwrapped from the variant of a property read.
QVariant value(const QDBusMessage& reply);

// A reference "(so)" as our own connection answers it (QtDBus gives a QDBusArgument).
struct ObjectReference {
    QString service;
    QString path;
};

// An object reference "(so)"; nothing for the null reference. References without a bus
// name belong to `defaultService`.
std::optional<a11y::Element> reference(const QVariant& value, const QString& defaultService);
// A list of references "a(so)", without the null ones.
QList<a11y::Element> references(const QVariant& value, const QString& defaultService);
// How many null references such a list holds: children the application has not made yet.
qsizetype nullReferences(const QVariant& value);
// A state set "au" as one 64-bit mask.
quint64 states(const QVariant& value);
// A rectangle "(iiii)" (or a QRect).
std::optional<a11y::Rect> rect(const QVariant& value);
// A map "a{ss}".
QMap<QString, QString> stringMap(const QVariant& value);
QStringList stringList(const QVariant& value);

// A text offset counted in characters (code points), as UTF-16 units of `text`; clamped to
// the text's end.
qint64 utf16Offset(const QString& text, qint64 codePoints);

} // namespace vx::AtSpiProtocol

Q_DECLARE_METATYPE(vx::AtSpiProtocol::ObjectReference)
