#include "shell/readiness/ConfigurationManager.h"

#include "core/preferences/Preferences.h"
#include "core/runtime/Log.h"
#include "core/runtime/Scheduler.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QMetaProperty>

namespace vx {
namespace {

QMetaProperty sourceProperty(const ConfigurationManager::Source& source)
{
    const QMetaObject* meta = source.object->metaObject();
    return meta->property(meta->indexOfProperty(source.property.constData()));
}

} // namespace

ConfigurationManager::ConfigurationManager(Source authentication, Source accessibility, Preferences& preferences,
                                           const Scheduler& clock, QObject* parent)
    : QObject(parent)
    , authentication_(std::move(authentication))
    , accessibility_(std::move(accessibility))
    , preferences_(preferences)
{
    isAuthenticated_ = read(authentication_);
    accessibilityIsGranted_ = read(accessibility_);
    if (!preferences_.contains(QLatin1String(firstLaunchDateKey))) {
        const auto now = std::chrono::duration_cast<Milliseconds>(clock.now().time_since_epoch()).count();
        preferences_.set(QLatin1String(firstLaunchDateKey), QDateTime::fromMSecsSinceEpoch(now, Qt::UTC));
    }
    startMirror(authentication_, "mirrorAuthentication()");
    startMirror(accessibility_, "mirrorAccessibility()");
    lastAnnounced_ = isReady();
}

bool ConfigurationManager::read(const Source& source)
{
    if (!source.object)
        return false;
    return source.object->property(source.property.constData()).toBool();
}

void ConfigurationManager::startMirror(const Source& source, const char* slot)
{
    if (!source.object)
        return;
    const QMetaProperty property = sourceProperty(source);
    if (!property.isValid() || !property.hasNotifySignal())
        log::fatal("ConfigurationManager",
                   QStringLiteral("the source has no notifying property %1").arg(QString::fromLatin1(source.property)));
    const QMetaMethod mirror = metaObject()->method(metaObject()->indexOfSlot(slot));
    // Queued: the copy happens on a later turn of this object's thread, reading the source's
    // value at that time.
    connect(source.object, property.notifySignal(), this, mirror, Qt::QueuedConnection);
}

void ConfigurationManager::mirrorAuthentication()
{
    const bool value = read(authentication_);
    if (value == isAuthenticated_)
        return;
    isAuthenticated_ = value;
    Q_EMIT isAuthenticatedChanged(value);
    conditionNotified(authenticationCondition);
}

void ConfigurationManager::mirrorAccessibility()
{
    const bool value = read(accessibility_);
    if (value == accessibilityIsGranted_)
        return;
    accessibilityIsGranted_ = value;
    Q_EMIT accessibilityIsGrantedChanged(value);
    conditionNotified(accessibilityCondition);
}

bool ConfigurationManager::walkthroughCompleted() const
{
    return preferences_.boolean(QLatin1String(walkthroughCompletedKey));
}

void ConfigurationManager::setWalkthroughCompleted(bool completed)
{
    preferences_.set(QLatin1String(walkthroughCompletedKey), completed);
    Q_EMIT walkthroughCompletedChanged(completed);
    conditionNotified(walkthroughCondition);
}

bool ConfigurationManager::isReady() const
{
    observed_ = authenticationCondition;
    if (!isAuthenticated_)
        return false;
    observed_ |= accessibilityCondition;
    if (!accessibilityIsGranted_)
        return false;
    observed_ |= walkthroughCondition;
    return walkthroughCompleted();
}

void ConfigurationManager::conditionNotified(Condition condition)
{
    const bool wasObserved = (observed_ & condition) != 0;
    const bool ready = isReady();
    if (wasObserved)
        Q_EMIT readinessNotified();
    if (ready != lastAnnounced_) {
        lastAnnounced_ = ready;
        Q_EMIT isReadyChanged(ready);
    }
}

} // namespace vx
