#pragma once

#include "ClipSelector.h"

#include <memory>

class Reader;

// The clip selector's maker of media readers: the reader of each kind that is built in.
class MediaReaderFactory
{
public:
    // The reader of a ClipSelector kind, or null when that kind has none here.
    static std::unique_ptr<Reader> create(int kind);
    // create, in the form the clip selector takes.
    static ClipSelector::ReaderFactory factory();
};
