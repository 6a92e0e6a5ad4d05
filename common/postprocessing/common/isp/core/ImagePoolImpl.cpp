/*
 * Keeps images for reuse and limits the memory they take. A new image enters through add, and
 * acquire looks for an idle one that fits; both hand it out inside an ImageWrapper, whose
 * destructor calls returnImage to make the entry idle again. Each entry is stamped from one rising
 * counter when it is added, handed out by acquire or returned. Those stamps give the eviction
 * order in trim and the span that releaseIdle clears. The entry list owns the entries, while the
 * index finds them by image, so both must change together.
 */
#include "ImagePoolImpl.h"

#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageWrapper.h"
#include "RndFeatures.h"
#include "Rnd_Logger.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <sstream>

namespace IxaIsp {

namespace {

const char* const rule = "=======================================================";

// Formats a byte count with two decimals in steps of 1024: 500 gives "500.00B" and 1536 gives
// "1.50kB".
std::string sizeText(uint64_t bytes)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(2);
    if (bytes < 1024) {
        text << static_cast<double>(bytes) << "B";
    } else if (bytes < 1048576) {
        text << static_cast<double>(bytes) / 1024.0 << "kB";
    } else {
        text << static_cast<double>(bytes) / 1048576.0 << "MB";
    }
    return text.str();
}

// Drops the entries the predicate picks, from the list and from the index by image.
template <typename Entries, typename Index, typename Predicate>
void eraseEntriesIf(Entries& entries, Index& index, Predicate picked)
{
    // Runs backwards so that erasing an entry shifts only those already visited.
    for (size_t i = entries.size(); i-- > 0;) {
        if (picked(*entries[i])) {
            // The index goes first, while the entry still holds the image that serves as the key.
            index.erase(entries[i]->image);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

} // namespace

ImagePoolImpl::ImagePoolImpl(Handle* handle)
    : handle(handle)
{
}

ImagePoolImpl::~ImagePoolImpl() = default;

// Wraps the entry's image and marks it reserved. It needs the pool itself to be owned by a
// shared_ptr, as shared_from_this throws otherwise. The flag is set after the wrapper exists, so a
// failed allocation does not leave the entry reserved with nobody to return it.
std::shared_ptr<Image> ImagePoolImpl::lend(PoolEntry& entry)
{
    auto wrapper = std::make_shared<ImageWrapper>(shared_from_this(), entry.image);
    entry.reserved = true;
    return wrapper;
}

// Hands out an idle image with the same format, flags and dimensions, or null if none fits. The
// context type is only a preference: the first fit whose current context has that type wins,
// otherwise the last fit found is used. With three fitting entries of which the second has the
// type, the second is taken; if none has it, the third is. An empty typeName takes the first fit.
std::shared_ptr<Image> ImagePoolImpl::acquire(const Format& format, uint32_t flags, const std::string& typeName)
{
    PoolEntry* taken = nullptr;
    for (const auto& entry : entries) {
        if (entry->reserved || entry->image->getContextCount() == 0) {
            continue;
        }
        if (!(entry->image->getFormat() == format) || entry->image->getFlags() != flags) {
            continue;
        }
        // Equal formats may still differ in how many dimensions a kernel sees: a one-row image
        // lent as a two-dimensional one would be bound as the wrong image type.
        if (entry->image->getFormat().dimensions() != format.dimensions()) {
            continue;
        }
        taken = entry.get();
        if (typeName.empty() || entry->image->getCurrentContextType() == typeName) {
            break;
        }
    }
    if (taken == nullptr) {
        return nullptr;
    }
    std::shared_ptr<Image> wrapper = lend(*taken);
    taken->stamp = nextStamp++;
    return wrapper;
}

void ImagePoolImpl::setTargetSize(uint64_t bytes)
{
    // Only stores the limit; it takes effect at the next add, which is where trim is called. Zero
    // means no limit.
    targetSize = bytes;
}

std::shared_ptr<Image> ImagePoolImpl::add(const std::shared_ptr<Image>& image)
{
    if (index.count(image) != 0) {
        throw Exceptions::InternalError("Frame is already in pool");
    }
    auto entry = std::make_unique<PoolEntry>();
    entry->image = image;
    entry->stamp = nextStamp++;
    // Taken before the move empties the unique_ptr. The address stays valid when the vector grows,
    // because the entries themselves are allocated separately.
    PoolEntry* added = entry.get();
    entries.push_back(std::move(entry));
    index.emplace(image, added);
    trim();
    return lend(*added);
}

void ImagePoolImpl::returnImage(const std::shared_ptr<Image>& image)
{
    auto found = index.find(image);
    // An image that was removed while lent out has no entry left, so its wrapper's return is
    // ignored.
    if (found == index.end()) {
        return;
    }
    found->second->reserved = false;
    // A returned image counts as freshly used, which puts it behind longer idle ones in the
    // eviction order.
    found->second->stamp = nextStamp++;
}

void ImagePoolImpl::remove(const std::shared_ptr<Image>& image)
{
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry->image == image; });
    if (it == entries.end()) {
        return;
    }
    index.erase(image);
    entries.erase(it);
}

// Evicts idle images, least recently used first, until the excess over the target is covered.
// Reserved images count towards the total but are not candidates, so the pool can stay above its
// target. With a target of 100, a total of 150 and idle sizes 30, 40 and 20 from oldest to newest,
// the first two go: 70 bytes released, 80 left.
void ImagePoolImpl::trim()
{
    if (targetSize == 0) {
        return;
    }
    uint64_t total = 0;
    std::vector<PoolEntry*> candidates;
    for (const auto& entry : entries) {
        // An image without contexts has no storage to count or to free.
        if (entry->image->getContextCount() == 0) {
            continue;
        }
        total += entry->image->getSize();
        if (!entry->reserved) {
            candidates.push_back(entry.get());
        }
    }
    if (total <= targetSize) {
        return;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PoolEntry* a, const PoolEntry* b) { return a->stamp < b->stamp; });
    const uint64_t excess = total - targetSize;
    uint64_t released = 0;
    for (PoolEntry* candidate : candidates) {
        if (released >= excess) {
            break;
        }
        candidate->evict = true;
        released += candidate->image->getSize();
    }
    eraseEntriesIf(entries, index, [](const auto& entry) { return entry.evict; });
    if (handle != nullptr) {
        handle->getRndFeatures()->getLogger()->log(
            1,
            "ImagePool: Tried to release %llu bytes, released %llu, target size: %llu, orig size: %llu, new size: %llu",
            static_cast<unsigned long long>(excess), static_cast<unsigned long long>(released),
            static_cast<unsigned long long>(targetSize), static_cast<unsigned long long>(total),
            static_cast<unsigned long long>(total - released));
    }
}

uint64_t ImagePoolImpl::getUseCount() const
{
    // This is the stamp the next use will take, so a use made after this reading has a stamp equal
    // to it or higher.
    return nextStamp;
}

uint64_t ImagePoolImpl::releaseIdle(uint64_t from, uint64_t to)
{
    uint64_t released = 0;
    eraseEntriesIf(entries, index, [&](const auto& entry) {
        // With readings of 5 before and 8 after some work, idle entries stamped 5, 6 or 7 are
        // dropped.
        if (entry.reserved || entry.stamp < from || entry.stamp >= to) {
            return false;
        }
        // Entries without contexts are dropped too, but add nothing to the released bytes.
        if (entry.image->getContextCount() != 0) {
            released += entry.image->getSize();
        }
        return true;
    });
    return released;
}

uint64_t ImagePoolImpl::getTotalSize() const
{
    uint64_t total = 0;
    for (const auto& entry : entries) {
        if (entry->image->getContextCount() != 0) {
            total += entry->image->getSize();
        }
    }
    return total;
}

void ImagePoolImpl::print(std::ostream& stream)
{
    stream << "Number of frames in pool: " << entries.size() << std::endl;
    stream << rule << std::endl;
    std::map<std::string, uint64_t> totals;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Image& image = *entries[i]->image;
        if (image.getCurrentContextType().empty()) {
            stream << "  Item " << i << ": not initialized" << std::endl;
            continue;
        }
        const std::string currentType = image.getCurrentContextType();
        stream << "  Item " << i << ": " << image.getWidth() << "x" << image.getHeight() << " ("
               << image.getFormat().channels() << "ch), reserved: " << (entries[i]->reserved ? 1 : 0)
               << ", size: " << sizeText(image.getSize()) << ", contexts:";
        for (uint32_t c = 0; c < image.getContextCount(); ++c) {
            const std::string type = image.getContextTypeName(c);
            stream << " " << (type == currentType ? "*" : "") << type;
            // An image counts once under each context type it has, so the totals can add up to
            // more than getTotalSize reports. The asterisk marks the current type.
            totals[type] += image.getSize();
        }
        stream << std::endl;
    }
    stream << rule << std::endl;
    stream << "Total size: ";
    bool first = true;
    for (const auto& total : totals) {
        stream << (first ? "" : ", ") << total.first << ": " << sizeText(total.second);
        first = false;
    }
    stream << std::endl << std::endl;
}

} // namespace IxaIsp
