#pragma once

#include <QObject>
#include <QString>

// Uploads cameras' activation reports. Recording stand-in: each report is recorded in
// CloudCallLog and nothing is sent yet. Called on the GUI thread.
class ActivationDataUploader : public QObject
{
    Q_OBJECT
public:
    explicit ActivationDataUploader(QObject* parent = nullptr);

public slots:
    void uploadData(QString deviceSerial, qulonglong activationDate, QString firmwareVersion,
                    uint calibrationTimestamp);
};
