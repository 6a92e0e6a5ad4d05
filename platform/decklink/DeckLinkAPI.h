#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// The capture-card interfaces the SDI back end is written against: COM-style objects with their
// own reference counts, reached through a discovery object that the factory below creates. Only the
// calls the back end makes are declared. Which driver answers is installed through
// installDeckLinkDriver; without one the factory fails, which is the case on Linux.

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);

constexpr std::uint32_t CLSCTX_ALL = 0x17;

struct REFGUID_t
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    bool operator==(const REFGUID_t& other) const { return std::memcmp(this, &other, sizeof(REFGUID_t)) == 0; }
    bool operator!=(const REFGUID_t& other) const { return !(*this == other); }
};
using GUID = REFGUID_t;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

// {1073A05C-D885-47E9-B3C6-129B3F9F648B}
constexpr GUID CLSID_CDeckLinkDiscovery = {
    0x1073A05C, 0xD885, 0x47E9, {0xB3, 0xC6, 0x12, 0x9B, 0x3F, 0x9F, 0x64, 0x8B}};
// {CDBF631C-BC76-45FA-B44D-C55059BC6101}
constexpr GUID IID_IDeckLinkDiscovery = {0xCDBF631C, 0xBC76, 0x45FA, {0xB4, 0x4D, 0xC5, 0x50, 0x59, 0xBC, 0x61, 0x01}};
// {AF22762B-DFAC-4846-AA79-FA8883560995}
constexpr GUID IID_IDeckLinkInput = {0xAF22762B, 0xDFAC, 0x4846, {0xAA, 0x79, 0xFA, 0x88, 0x83, 0x56, 0x09, 0x95}};

using BMDDisplayMode = std::uint32_t;
using BMDPixelFormat = std::uint32_t;
using BMDVideoInputFlags = std::uint32_t;
using BMDAudioSampleRate = std::uint32_t;
using BMDAudioSampleType = std::uint32_t;
using BMDTimecodeFormat = std::uint32_t;
using BMDVideoInputFormatChangedEvents = std::uint32_t;
using BMDDetectedVideoInputFormatFlags = std::uint32_t;
using BMDTimeValue = std::int64_t;
using BMDTimeScale = std::int64_t;
// The driver's text type: the names it hands out are copies the caller owns.
using DeckLinkString = std::string;

constexpr BMDDisplayMode bmdModeHD1080p30 = 0x48703330;  // 'Hp30'
constexpr BMDPixelFormat bmdFormat10BitYUV = 0x76323130; // 'v210'
constexpr BMDVideoInputFlags bmdVideoInputFlagDefault = 0;
constexpr BMDAudioSampleRate bmdAudioSampleRate48kHz = 48000;
constexpr BMDAudioSampleType bmdAudioSampleType32bitInteger = 32;
constexpr BMDTimecodeFormat bmdTimecodeRP188VITC1 = 0x72707631; // 'rpv1'

class IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDeckLinkDisplayMode : public IUnknown
{
public:
    virtual BMDDisplayMode GetDisplayMode() = 0;
};

class IDeckLinkDisplayModeIterator : public IUnknown
{
public:
    // S_OK with a new reference while modes remain, S_FALSE and null at the end.
    virtual HRESULT Next(IDeckLinkDisplayMode** mode) = 0;
};

class IDeckLinkTimecode : public IUnknown
{
public:
    virtual HRESULT GetComponents(std::uint8_t* hours, std::uint8_t* minutes, std::uint8_t* seconds,
                                  std::uint8_t* frames) = 0;
};

class IDeckLinkVideoInputFrame : public IUnknown
{
public:
    virtual long GetRowBytes() = 0;
    virtual long GetHeight() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
    virtual HRESULT GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration, BMDTimeScale timeScale) = 0;
    virtual HRESULT GetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode** timecode) = 0;
};

class IDeckLinkAudioInputPacket : public IUnknown
{
public:
    virtual long GetSampleFrameCount() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
    virtual HRESULT GetPacketTime(BMDTimeValue* packetTime, BMDTimeScale timeScale) = 0;
};

// Called on a driver thread for every captured frame.
class IDeckLinkInputCallback : public IUnknown
{
public:
    virtual HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events, IDeckLinkDisplayMode* mode,
                                            BMDDetectedVideoInputFormatFlags flags) = 0;
    virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                           IDeckLinkAudioInputPacket* audioPacket) = 0;
};

class IDeckLinkInput : public IUnknown
{
public:
    virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
    virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;
    virtual HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) = 0;
    virtual HRESULT EnableAudioInput(BMDAudioSampleRate rate, BMDAudioSampleType type, std::uint32_t channels) = 0;
    virtual HRESULT FlushStreams() = 0;
    virtual HRESULT StartStreams() = 0;
    virtual HRESULT StopStreams() = 0;
};

// One input of a card; QueryInterface(IID_IDeckLinkInput) gives its capture interface.
class IDeckLink : public IUnknown
{
public:
    virtual HRESULT GetDisplayName(DeckLinkString* name) = 0;
    virtual HRESULT GetModelName(DeckLinkString* name) = 0;
};

// Called on the driver's notification thread as inputs come and go.
class IDeckLinkDeviceNotificationCallback : public IUnknown
{
public:
    virtual HRESULT DeckLinkDeviceArrived(IDeckLink* device) = 0;
    virtual HRESULT DeckLinkDeviceRemoved(IDeckLink* device) = 0;
};

class IDeckLinkDiscovery : public IUnknown
{
public:
    // Announces the inputs present and every later one to the callback, which the driver references.
    virtual HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) = 0;
    virtual HRESULT UninstallDeviceNotifications() = 0;
};

// An installed capture driver: makes discovery objects for the factory.
class DeckLinkDriver
{
public:
    virtual ~DeckLinkDriver() = default;
    // A new discovery object with one reference for the caller, or null.
    virtual IDeckLinkDiscovery* createDiscovery() = 0;
};

// The seam: the driver the factory reaches from now on; null leaves none. Tests install a fake.
void installDeckLinkDriver(std::shared_ptr<DeckLinkDriver> driver);

// The factory of the driver's classes; only the discovery class is known. REGDB_E_CLASSNOTREG
// without a driver.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid, void** object);
