#pragma once

// A synthesis processor, told of every new metadata configuration on the thread that sets it.
class ISynthesisMetadataControlObserver
{
public:
    virtual ~ISynthesisMetadataControlObserver() = default;
    virtual void metadataConfigChanged(int bandCount, int channelCount) = 0;
};

class ISynthesisMetadataControlObservable
{
public:
    virtual ~ISynthesisMetadataControlObservable() = default;
    // One observer at a time; removeObserver clears it only when it is the current one.
    virtual void setObserver(ISynthesisMetadataControlObserver* observer) = 0;
    virtual void removeObserver(ISynthesisMetadataControlObserver* observer) = 0;
};
