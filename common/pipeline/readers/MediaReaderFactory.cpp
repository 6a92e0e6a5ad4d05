/*
 * Turns a clip kind into a new reader object. create picks the class in one switch and hands the
 * caller sole ownership; factory wraps it for the clip selector, which so needs no knowledge of
 * the reader classes.
 */
#include "MediaReaderFactory.h"

#include "CmptoReader.h"
#include "DummyReader.h"
#include "ExrReader.h"
#include "MovReader.h"
#include "RawReader.h"
#include "SdiFrameReader.h"
#include "StillReader.h"

std::unique_ptr<Reader> MediaReaderFactory::create(int kind)
{
    switch (kind) {
    case ClipSelector::Jpeg2000Kind:
        return std::make_unique<CmptoReader>();
    case ClipSelector::SdiFrameKind:
        return std::make_unique<SdiFrameReader>();
    case ClipSelector::MovKind:
        return std::make_unique<MovReader>();
    case ClipSelector::RawKind:
        return std::make_unique<RawReader>();
    case ClipSelector::StillKind:
        return std::make_unique<StillReader>();
    case ClipSelector::ExrKind:
        return std::make_unique<ExrReader>();
    case ClipSelector::DummyKind:
        return std::make_unique<DummyReader>();
    // A kind without a case gives null, so the caller has to check the result.
    default:
        return nullptr;
    }
}

ClipSelector::ReaderFactory MediaReaderFactory::factory()
{
    return [](int kind) { return create(kind); };
}
