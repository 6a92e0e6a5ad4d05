#include "TestBearerEngine.h"

#include <QtNetwork/private/qbearerplugin_p.h>

// Offers the test bearer engine under the key "ixatest"; tests put this plugin alone on the
// library path so that no engine of the machine's own is loaded beside it.
class TestBearerPlugin : public QBearerEnginePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QBearerEngineFactoryInterface_iid FILE "testbearer.json")

public:
    QBearerEngine* create(const QString& key) const override
    {
        return key == QLatin1String("ixatest") ? new TestBearerEngine : nullptr;
    }
};

#include "TestBearerPlugin.moc"
