#pragma once

#include <QMap>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QVariant>

// A settings element for QML documents: every property a document declares on it is persisted
// under settingsGroup in the user's native settings store. Stored values replace the declared
// defaults when the element is complete; each later change is written back at once. The class's
// own properties are never stored. GUI thread only.
class SorvantaSettings : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString settingsGroup READ settingsGroup WRITE setSettingsGroup NOTIFY settingsGroupChanged FINAL)

public:
    // The application's store (organisation, or its domain when none is set, and application name).
    explicit SorvantaSettings(QObject* parent = nullptr);
    // An explicitly addressed store.
    SorvantaSettings(QSettings::Scope scope, const QString& organization, const QString& application,
                     QObject* parent = nullptr);
    ~SorvantaSettings() override;

    QString settingsGroup() const { return m_settingsGroup; }

    void classBegin() override {}
    void componentComplete() override { init(); }

signals:
    void settingsGroupChanged(QString settingsGroup);

public slots:
    void setSettingsGroup(QString settingsGroup);

protected slots:
    // Writes every persisted property whose value differs from what was last loaded or written.
    void storeProperties();

private slots:
    void init();

protected:
    // Adds the properties of the current meta-object to the names that are never stored; the last
    // step of every constructor, including those of subclasses that declare properties.
    void collectOwnProperties();
    void storeValue(const QString& key, const QVariant& value);
    // Puts the store on settingsGroup.
    void enterGroup();
    // Leaves every group of the store.
    void leaveGroups();

    QSettings settings;

private:
    QSet<QString> ownProperties;
    QMap<QString, QVariant> cache;
    QString m_settingsGroup;
};
