#include "MediaReaderFactory.h"

#include "CmptoReader.h"

std::unique_ptr<Reader> MediaReaderFactory::create(int kind)
{
    switch (kind) {
    case ClipSelector::Jpeg2000Kind:
        return std::make_unique<CmptoReader>();
    default:
        return nullptr;
    }
}

ClipSelector::ReaderFactory MediaReaderFactory::factory()
{
    return [](int kind) { return create(kind); };
}
