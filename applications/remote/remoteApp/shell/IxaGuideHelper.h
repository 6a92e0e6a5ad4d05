#pragma once

#include "ComputingDeviceList.h"
#include "ComputingDeviceSelection.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class IxaGuideHelperPrivate;
class QQmlEngine;

// Where the system report reads the machine's compute devices: by default the process-wide
// preferred-device list and selection; tests hand in devices of their own. Either function may
// throw (OpenCLException or another std::exception).
struct ComputeDeviceSource
{
    std::function<ComputingDeviceList()> preferredDevices;
    std::function<ComputingDeviceSelection()> selection;

    static ComputeDeviceSource process();
};

// The help menu's services: opening the user guide installed beside the program (Guide/index.html)
// at a section in the user's browser, and the texts of the "System details" dialog about the
// machine's compute devices. GUI thread.
class IxaGuideHelper : public QObject
{
    Q_OBJECT

public:
    // targetSection: the section that "IXA_TARGET_SECTION" stands for.
    IxaGuideHelper(QString targetSection, QObject* parent = nullptr);
    IxaGuideHelper(QString targetSection, ComputeDeviceSource devices, QObject* parent = nullptr);
    ~IxaGuideHelper() override;

    QString guideFile() const { return guidePath; }

public slots:
    // Opens the guide at section ("IXA_TARGET_SECTION", a section name with or without "#"), or at
    // its start for an empty one. With a section the registered browser runs on the address; at the
    // start, or when no browser could be run, the desktop's handler for files opens it.
    void open(QString section);
    void open();
    // Each preferred device's description as a paragraph, then the summary, as HTML lines; on an
    // error of the device discovery, its message alone.
    QString getSystemReport();
    // A line for the display device and, when it is another device, one for the compute device;
    // on an error of the device discovery, its message alone.
    QString getSystemSummary();

private:
    QString sectionAnchor(const QString& section) const;
    // Throws what the device source throws.
    QString systemSummary() const;

    std::unique_ptr<IxaGuideHelperPrivate> d;
    QString guidePath;
    QString targetSection;
    ComputeDeviceSource devices;

    friend class IxaGuideHelperPrivate;
};

// Makes the program's guide helper, publishes it to the engine's documents as gGuideHelper and
// hands it to the caller, who owns it.
std::unique_ptr<IxaGuideHelper> createGuideHelper(const QString& targetSection, QQmlEngine* engine);
