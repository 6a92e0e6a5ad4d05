#pragma once

#include <QString>
#include <QtGlobal>

// Identifiers, framings and field lengths of the camera control protocol (TCP port 6464).
// Both the control client and the test camera use these definitions; each side has its own
// encoder and decoder, so that a mistake in one of them shows up against the other.
namespace CameraProtocol {

enum MessageId : quint32
{
    MESSAGE_ID_SERVER_VERSION_REQUEST = 1001,
    MESSAGE_ID_CAMERA_SETTINGS_WRITE_REQUEST = 1002,
    MESSAGE_ID_FRAME_REQUEST = 1004,
    MESSAGE_ID_SPI_WRITE_REQUEST = 1005,
    MESSAGE_ID_SPI_READ_REQUEST = 1006,
    MESSAGE_ID_CAMERA_SERIAL_NUMBER_READ_REQUEST = 1007,
    MESSAGE_ID_POWER_CAMERA_REQUEST = 1009,
    MESSAGE_ID_STANDBY_CAMERA_REQUEST = 1010,
    MESSAGE_ID_DEVICE_INFO_REQUEST = 1011,
    MESSAGE_ID_SET_TIME_REQUEST = 1012,
    MESSAGE_ID_HISTOGRAM_REQUEST = 1013,
    MESSAGE_ID_STATE_REQUEST = 1014,
    MESSAGE_ID_COLOR_TEMPERATURE_WRITE_REQUEST = 1015,
    MESSAGE_ID_COLOR_TEMPERATURE_READ_REQUEST = 1016,
    MESSAGE_ID_CAMERA_SETTINGS_READ_REQUEST = 1017,
    MESSAGE_ID_CAMERA_TEMPERATURE_REQUEST = 1018,
    MESSAGE_ID_CLIENT_OPTIONS_REQUEST = 1019,
    MESSAGE_ID_BATTERY_INFO_REQUEST = 1020,
    MESSAGE_ID_DEVICE_REBOOT_NOTIFICATION = 1021,
    MESSAGE_ID_DEVICE_POWEROFF_NOTIFICATION = 1022,
    MESSAGE_ID_SSD_INFO_REQUEST = 1023,
    MESSAGE_ID_FORMAT_SSD_REQUEST = 1024,
    MESSAGE_ID_CALIBRATION_TIMESTAMP_REQUEST = 1025,
    MESSAGE_ID_START_CAPTURE_REQUEST = 1026,
    MESSAGE_ID_STOP_CAPTURE_REQUEST = 1027,
    MESSAGE_ID_CAPTURE_STATUS_REQUEST = 1028,
    MESSAGE_ID_ACTIVATION_INFO_REQUEST = 1029,
    MESSAGE_ID_HEARTBEAT_REQUEST = 1030,
    MESSAGE_ID_EXTENDED_DEVICE_INFO_REQUEST = 1031,
    MESSAGE_ID_PRODUCT_CODE_REQUEST = 1032,
    MESSAGE_ID_DISTRO_VERSION_REQUEST = 1035,
    MESSAGE_ID_TEMPERATURE_DATA_REQUEST = 1036,
    MESSAGE_ID_RATE_CONTROL_WRITE_REQUEST = 1037,
    MESSAGE_ID_RATE_CONTROL_READ_REQUEST = 1038,
    MESSAGE_ID_EXPOSURE_SETTINGS_WRITE_REQUEST = 1039,
    MESSAGE_ID_EXPOSURE_SETTINGS_READ_REQUEST = 1040,
    MESSAGE_ID_WLAN_PASSPHRASE_WRITE_REQUEST = 1041,
    MESSAGE_ID_CLIENTS_CONNECTED_REQUEST = 1043,
    MESSAGE_ID_BRACKETING_MODE_WRITE_REQUEST = 1044,
    MESSAGE_ID_BRACKETING_MODE_READ_REQUEST = 1045,
    MESSAGE_ID_DEVICE_LOGS_REQUEST = 1046,
    MESSAGE_ID_CALIBRATION_SUPPORTED_VERSION_REQUEST = 1047,
    MESSAGE_ID_COMPRESSION_CURVE_WRITE_REQUEST = 1048,
    MESSAGE_ID_COMPRESSION_CURVE_READ_REQUEST = 1049,
    MESSAGE_ID_TIMELAPSE_START_REQUEST = 1051,
    MESSAGE_ID_TIMELAPSE_SETTINGS_READ_REQUEST = 1052,
    MESSAGE_ID_STATISTICS_REQUEST = 1053,
    MESSAGE_ID_SET_QUALITY_REQUEST = 8888,
    MESSAGE_ID_SYNTHETIC_MODE_REQUEST = 9999,

    MESSAGE_ID_SERVER_VERSION_RESPONSE = 2001,
    MESSAGE_ID_CAMERA_SETTINGS_WRITE_RESPONSE = 2002,
    MESSAGE_ID_FRAME_RESPONSE = 2004,
    MESSAGE_ID_SPI_WRITE_RESPONSE = 2005,
    MESSAGE_ID_SPI_READ_RESPONSE = 2006,
    MESSAGE_ID_CAMERA_SERIAL_NUMBER_READ_RESPONSE = 2007,
    MESSAGE_ID_POWER_CAMERA_RESPONSE = 2009,
    MESSAGE_ID_STANDBY_CAMERA_RESPONSE = 2010,
    MESSAGE_ID_DEVICE_INFO_RESPONSE = 2011,
    MESSAGE_ID_SET_TIME_RESPONSE = 2012,
    MESSAGE_ID_HISTOGRAM_RESPONSE = 2013,
    MESSAGE_ID_STATE_RESPONSE = 2014,
    MESSAGE_ID_COLOR_TEMPERATURE_WRITE_RESPONSE = 2015,
    MESSAGE_ID_COLOR_TEMPERATURE_READ_RESPONSE = 2016,
    MESSAGE_ID_CAMERA_SETTINGS_READ_RESPONSE = 2017,
    MESSAGE_ID_CAMERA_TEMPERATURE_RESPONSE = 2018,
    MESSAGE_ID_BATTERY_INFO_NOTIFICATION = 2020,
    MESSAGE_ID_SSD_INFO_NOTIFICATION = 2023,
    MESSAGE_ID_CALIBRATION_TIMESTAMP_RESPONSE = 2025,
    MESSAGE_ID_CAPTURE_STATUS_RESPONSE = 2028,
    MESSAGE_ID_ACTIVATION_INFO_RESPONSE = 2029,
    MESSAGE_ID_HEARTBEAT_RESPONSE = 2030,
    MESSAGE_ID_EXTENDED_DEVICE_INFO_RESPONSE = 2031,
    MESSAGE_ID_PRODUCT_CODE_RESPONSE = 2032,
    MESSAGE_ID_CALIBRATION_UPDATED_NOTIFICATION = 2034,
    MESSAGE_ID_DISTRO_VERSION_RESPONSE = 2035,
    MESSAGE_ID_TEMPERATURE_DATA_RESPONSE = 2036,
    MESSAGE_ID_RATE_CONTROL_RESPONSE = 2037,
    MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE = 2039,
    MESSAGE_ID_WLAN_PASSPHRASE_WRITE_RESPONSE = 2041,
    MESSAGE_ID_WLAN_PASSPHRASE_NOTIFICATION = 2042,
    MESSAGE_ID_CLIENTS_CONNECTED_NOTIFICATION = 2043,
    MESSAGE_ID_BRACKETING_MODE_RESPONSE = 2044,
    MESSAGE_ID_DEVICE_LOGS_RESPONSE = 2046,
    MESSAGE_ID_CALIBRATION_SUPPORTED_VERSION_RESPONSE = 2047,
    MESSAGE_ID_COMPRESSION_CURVE_RESPONSE = 2048,
    MESSAGE_ID_TIMELAPSE_SETTINGS_RESPONSE = 2051,
    MESSAGE_ID_STATISTICS_RESPONSE = 2053,
};

// Where the camera listens. The camera manager starts from these; tests point a client elsewhere.
struct CameraEndpoint
{
    QString address = QStringLiteral("192.168.0.1");
    int controlPort = 6464;
};

constexpr int kHeaderLength = 8;          // identifier and size field of the sized forms
constexpr int kSizedFramingVersion = 8;   // from here the camera frames 2028..2053 with a size
constexpr int kVariantStreamVersion = 15; // data-stream version of every variant payload
constexpr qint32 kVariantPayloadVersion = 1;

// The protocol version (the camera's protocolId) from which the camera knows a request or behaves a
// certain way; below it the request is not sent. One place for the client's gates and the manager's.
constexpr int kSettingsReadVersion = 3;           // 1016 colour temperature and 1017 sensor settings read
constexpr int kCameraTemperatureVersion = 4;      // 1018
constexpr int kBatteryInfoVersion = 5;            // 1020; 1019 client options in the handshake
constexpr int kStorageVersion = 6;                // 1023 storage state, 1024 format
constexpr int kCalibrationTimestampVersion = 7;   // 1025
constexpr int kCaptureVersion = 8;                // 1026..1028 capture; 1029 activation after the time is set
constexpr int kHeartbeatVersion = 10;             // 1030
constexpr int kExtendedDeviceInfoVersion = 11;    // 1031 in the handshake; below it the time is set at once
constexpr int kProductCodeVersion = 12;           // 1032; its answer is taken
constexpr int kDistroVersionRequestVersion = 14;  // 1035
constexpr int kDistroVersionAnswerVersion = 15;   // the answer to 1035 is taken
constexpr int kTemperatureDataVersion = 16;       // 1036
constexpr int kRateControlVersion = 17;           // 1037, 1038
constexpr int kExposureSettingsVersion = 18;      // 1039, 1040
constexpr int kWlanPassphraseVersion = 19;        // 1041
constexpr int kColorTemperatureWriteVersion = 20; // the answer to 1015 is passed on
constexpr int kClientsConnectedVersion = 21;      // 1043
constexpr int kBracketingModeVersion = 22;        // 1044, 1045
constexpr int kCompressionCurveVersion = 25;      // 1048, 1049
constexpr int kStatisticsVersion = 27;            // 1053
constexpr int kTimelapseVersion = 28;             // 1051, 1052
// The features document offers bracketing to the capture controls from this version on, together
// with time-lapse, while its messages go to the camera from kBracketingModeVersion: a camera in
// between reports its bracketing mode, but the controls do not start a bracketing on it.
constexpr int kBracketingCaptureVersion = 28;
// The camera's calibration range: known from the first version on (the client sets it itself), and
// reported by the camera from the second (its answer to the supported-versions request, 1047).
constexpr int kCalibrationRangeVersion = 17;
constexpr int kCalibrationRangeReportVersion = 24;

constexpr int kFrameFieldsLength = 12;
constexpr int kFrameDataLength = 5603328; // four planes of 1024 rows of 171 64-bit words
constexpr int kFramePlaneLength = 1400832;
constexpr int kFrameRowWords = 171;
constexpr int kFrameRows = 1024;
constexpr int kImageSide = 2048;
constexpr int kHistogramLength = 16384; // 8 cameras x 4 components x 128 bins, little-endian
constexpr int kHistogramCameras = 8;
constexpr int kHistogramComponents = 4;
constexpr int kHistogramBins = 128;
constexpr int kCameraCount = 8;

enum class Framing
{
    Unknown,
    Fixed,  // identifier, then a body of `length` bytes
    Sized,  // identifier, size field from version 8, fixed fields; `length` counts the 8 header bytes
    Variant // identifier, size, payload version, one variant list; the size field gives the length
};

struct IncomingDefinition
{
    Framing framing = Framing::Unknown;
    int length = 0;
};

// How the camera frames a message it sends; Unknown closes the connection.
constexpr IncomingDefinition incomingDefinition(quint32 id)
{
    switch (id) {
    case 1021:
    case 1022:
    case 2009:
    case 2010:
        return {Framing::Fixed, 0};
    case 2001:
        return {Framing::Fixed, 24};
    case 2002:
    case 2014:
    case 2015:
    case 2016:
    case 2018:
    case 9999:
        return {Framing::Fixed, 4};
    case 2004:
        return {Framing::Fixed, kFrameFieldsLength + kFrameDataLength};
    case 2005:
    case 2006:
        return {Framing::Fixed, 12};
    case 2007:
        return {Framing::Fixed, 68};
    case 2011:
        return {Framing::Fixed, 164};
    case 2012:
        return {Framing::Fixed, 36};
    case 2013:
        return {Framing::Fixed, kHistogramLength};
    case 2017:
        return {Framing::Fixed, 28};
    case 2020:
    case 8888:
        return {Framing::Fixed, 16};
    case 2023:
        return {Framing::Fixed, 52};
    case 2025:
        return {Framing::Fixed, 72};
    case 2028:
    case 2037:
    case 2047:
        return {Framing::Sized, 16};
    case 2029:
        return {Framing::Sized, 184};
    case 2030:
    case 2043:
    case 2044:
    case 2048:
        return {Framing::Sized, 12};
    case 2031:
        return {Framing::Sized, 258};
    case 2032:
    case 2035:
        return {Framing::Sized, 72};
    case 2034:
        return {Framing::Sized, 8};
    case 2046:
        return {Framing::Sized, 76};
    case 2051:
        return {Framing::Sized, 24};
    case 2036:
    case 2039:
    case 2041:
    case 2042:
    case 2053:
        return {Framing::Variant, 0};
    default:
        return {Framing::Unknown, 0};
    }
}

enum class RequestForm
{
    Unknown,
    Bare,   // identifier, then `length` bytes of fields
    Sized,  // identifier, size (`length`, the whole message), fields
    Variant // identifier, size, payload version, one variant list
};

struct RequestDefinition
{
    RequestForm form = RequestForm::Unknown;
    int length = 0;
};

// How the client frames a request; the camera's reader cuts its input with this.
constexpr RequestDefinition requestDefinition(quint32 id)
{
    switch (id) {
    case 1001:
    case 1009:
    case 1010:
    case 1011:
    case 1013:
    case 1014:
    case 1016:
    case 1018:
    case 1020:
    case 1023:
    case 1025:
        return {RequestForm::Bare, 0};
    case 1007:
    case 1015:
    case 1017:
    case 1019:
    case 1024:
    case 9999:
        return {RequestForm::Bare, 4};
    case 1004:
    case 1006:
        return {RequestForm::Bare, 8};
    case 1005:
        return {RequestForm::Bare, 12};
    case 8888:
        return {RequestForm::Bare, 16};
    case 1002:
        return {RequestForm::Bare, 28};
    case 1012:
        return {RequestForm::Bare, 32};
    case 1026:
    case 1027:
    case 1028:
    case 1029:
    case 1031:
    case 1032:
    case 1035:
    case 1038:
    case 1043:
    case 1045:
    case 1046:
    case 1047:
    case 1049:
    case 1052:
        return {RequestForm::Sized, 8};
    case 1030:
    case 1044:
    case 1048:
        return {RequestForm::Sized, 12};
    case 1037:
        return {RequestForm::Sized, 16};
    case 1051:
        return {RequestForm::Sized, 20};
    case 1036:
    case 1039:
    case 1040:
    case 1041:
    case 1053:
        return {RequestForm::Variant, 0};
    default:
        return {RequestForm::Unknown, 0};
    }
}

} // namespace CameraProtocol
