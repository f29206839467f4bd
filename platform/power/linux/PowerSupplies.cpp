#include "platform/power/linux/PowerSupplies.h"

#include <QDir>
#include <QFile>

namespace vx {
namespace {

// One attribute of a supply: a short line of text.
QString attribute(const QString& supply, const char* name)
{
    QFile file(supply + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(64)).trimmed();
}

} // namespace

bool pluggedInFromPowerSupplies(const QString& root)
{
    bool discharging = false;
    bool charging = false;
    const QDir folder(root);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString supply = folder.filePath(name);
        const QString type = attribute(supply, "type");
        if (type == u"Mains" || type == u"USB" || type.startsWith(QStringLiteral("USB_"))) {
            if (attribute(supply, "online") == u"1")
                return true;
        } else if (type == u"Battery" && attribute(supply, "scope") != u"Device") {
            const QString status = attribute(supply, "status");
            discharging = discharging || status == u"Discharging";
            charging = charging || status == u"Charging";
        }
    }
    return !discharging || charging;
}

} // namespace vx
