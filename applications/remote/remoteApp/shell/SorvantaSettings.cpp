/*
 * Mirrors the properties a document adds to the element into a settings group. The constructors
 * note the names the C++ classes declare; init, run at completion, loads the stored values of the
 * other properties and connects their notify signals to storeProperties, which writes what differs
 * from the cache. Since subclasses may move the store to another group, each access goes through
 * enterGroup first.
 */
#include "SorvantaSettings.h"

#include "ShellLogging.h"

#include <QDebug>
#include <QMetaProperty>
#include <QQmlProperty>
#include <QStringList>

SorvantaSettings::SorvantaSettings(QObject* parent)
    : QObject(parent)
{
    collectOwnProperties();
}

SorvantaSettings::SorvantaSettings(QSettings::Scope scope, const QString& organization, const QString& application,
                                   QObject* parent)
    : QObject(parent)
    , settings(scope, organization, application)
{
    collectOwnProperties();
}

SorvantaSettings::~SorvantaSettings()
{
    settings.sync();
}

void SorvantaSettings::setSettingsGroup(QString settingsGroup)
{
    // Only the name changes here; the store follows at the next enterGroup.
    if (settingsGroup == m_settingsGroup)
        return;
    m_settingsGroup = settingsGroup;
    emit settingsGroupChanged(settingsGroup);
}

void SorvantaSettings::collectOwnProperties()
{
    // While a constructor runs, metaObject() describes that constructor's class, so properties
    // declared in QML are not yet among these names.
    const QMetaObject* meta = metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        ownProperties.insert(QString::fromLatin1(meta->property(i).name()));
}

void SorvantaSettings::leaveGroups()
{
    while (!settings.group().isEmpty())
        settings.endGroup();
}

void SorvantaSettings::enterGroup()
{
    if (settings.group() == m_settingsGroup)
        return;
    leaveGroups();
    settings.beginGroup(m_settingsGroup);
}

void SorvantaSettings::storeValue(const QString& key, const QVariant& value)
{
    enterGroup();
    settings.setValue(key, value);
}

void SorvantaSettings::init()
{
    enterGroup();
    const QStringList childKeys = settings.childKeys();
    // The text must match the slot's signature; after a rename indexOfSlot would return -1.
    const int storeSlot = metaObject()->indexOfSlot("storeProperties()");
    const QMetaObject* meta = metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (ownProperties.contains(name))
            continue;
        // The default is cached too, so it is not written until the property changes.
        cache.insert(name, property.read(this));
        if (childKeys.contains(name)) {
            const QVariant stored = settings.value(name);
            property.write(this, stored);
            cache.insert(name, stored);
        }
        // Connected after the stored value is set, so that loading does not trigger a write for
        // this property.
        QQmlProperty(this, name).connectNotifySignal(this, storeSlot);
    }
    // Keys without a matching property are deleted, so two elements with different properties must
    // not share a group.
    for (const QString& key : childKeys) {
        if (cache.contains(key))
            continue;
        settings.remove(key);
        qCDebug(lcShell) << "Removed unused setting:" << key;
    }
}

void SorvantaSettings::storeProperties()
{
    // The notify signal does not say which property changed, so the whole cache is compared.
    for (auto entry = cache.begin(); entry != cache.end(); ++entry) {
        const QQmlProperty property(this, entry.key());
        if (!property.isValid() || property.propertyType() == QMetaType::UnknownType)
            continue;
        const QVariant value = property.read();
        // The comparison converts the cached value to the type read, so a stored text "true"
        // equals the boolean true and is not written again.
        if (value == entry.value())
            continue;
        storeValue(entry.key(), value);
        entry.value() = value;
    }
}
