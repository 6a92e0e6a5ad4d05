/*
 * Keeps an image's pixels in one or more contexts and tracks which of them is current. getContext
 * moves that role: it finds or makes a context of the requested type, brings the pixels over and
 * makes it current. Other calls such as getWidth, read and clear go to the current context and
 * throw InvalidState if there is none. An image starts empty, so addContext has to supply the
 * first context.
 */
#include "ImageImpl.h"

#include "Context.h"
#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "ImageContext.h"

#include <iterator>

namespace IxaIsp {

ImageImpl::ImageImpl(Handle* handle)
    : handle(handle)
{
}

ImageImpl::~ImageImpl() = default;

const ImageContext& ImageImpl::current() const
{
    if (!currentContext) {
        throw Exceptions::InvalidState("No context created");
    }
    return *currentContext;
}

ImageContext& ImageImpl::current()
{
    if (!currentContext) {
        throw Exceptions::InvalidState("No context created");
    }
    return *currentContext;
}

uint32_t ImageImpl::getWidth() const
{
    return current().getFormat().width();
}

uint32_t ImageImpl::getHeight() const
{
    return current().getFormat().height();
}

uint32_t ImageImpl::getSize() const
{
    return current().getFormat().byteSize();
}

uint32_t ImageImpl::getFlags() const
{
    return current().getFlags();
}

const Format& ImageImpl::getFormat() const
{
    return current().getFormat();
}

void ImageImpl::read(void* destination)
{
    current().read(destination);
}

void ImageImpl::write(const void* source)
{
    current().write(source);
}

std::shared_ptr<Image> ImageImpl::clone()
{
    if (!currentContext) {
        // With no context there is nothing to copy: the clone is requested as an empty pooled
        // image.
        return handle->createImage(true);
    }
    std::shared_ptr<Context> context = handle->getContext(currentContext->getTypeName());
    std::shared_ptr<Image> copy =
        context->createImage(currentContext->getFormat(), nullptr, currentContext->getFlags());
    copyTo(copy);
    return copy;
}

void ImageImpl::copyTo(const std::shared_ptr<Image>& target)
{
    ImageContext& source = current();
    // The target's old pixels are about to be replaced, so getContext need not copy them into the
    // requested context first.
    target->discardContent();
    std::shared_ptr<ImageContext> targetContext = target->getContext(source.getTypeName());
    source.copyInto(targetContext);
}

void ImageImpl::addContext(const std::shared_ptr<ImageContext>& context)
{
    contexts[context->getTypeName()] = context;
    // Only the first context becomes current here; later ones are registered and wait until
    // getContext picks them.
    if (!currentContext) {
        currentContext = context;
    }
}

std::shared_ptr<ImageContext> ImageImpl::getContext(const std::string& typeName)
{
    // The mark counts for one call and is used up even when the requested context is already
    // current.
    const bool discarded = contentDiscarded;
    contentDiscarded = false;

    if (currentContext && currentContext->getTypeName() == typeName) {
        return currentContext;
    }

    // Say Cpu is current and another type is asked for the first time: its new context takes the
    // Cpu context's format and flags, then the pixels, and becomes current. The Cpu context stays
    // in the map for reuse.
    std::shared_ptr<ImageContext> target;
    auto found = contexts.find(typeName);
    if (found != contexts.end()) {
        target = found->second;
    } else {
        if (!currentContext) {
            throw Exceptions::InvalidState("No context created");
        }
        std::shared_ptr<Context> context = handle->getContext(typeName);
        if (!context->isInitialized()) {
            context->init();
        }
        target = context->createImageContext(currentContext->getFormat(), nullptr, currentContext->getFlags());
        contexts[target->getTypeName()] = target;
    }

    if (!discarded) {
        if (!currentContext) {
            throw Exceptions::InvalidState("No context created");
        }
        if (target->canCopyFrom(*currentContext)) {
            target->copyFrom(*currentContext);
        } else if (currentContext->canCopyTo(*target)) {
            currentContext->copyTo(*target);
        } else {
            // Neither side can reach the other: relay the pixels through host memory.
            getContext(Context_Cpu::typeName());
            // The Cpu context is current by now and the target is already in the map, so this call
            // only does the second copy.
            getContext(target->getTypeName());
        }
    }
    currentContext = target;
    return target;
}

std::string ImageImpl::getCurrentContextType() const
{
    return currentContext ? currentContext->getTypeName() : std::string();
}

bool ImageImpl::hasContext(const std::string& typeName) const
{
    return contexts.count(typeName) != 0;
}

uint32_t ImageImpl::getContextCount() const
{
    return static_cast<uint32_t>(contexts.size());
}

std::string ImageImpl::getContextTypeName(uint32_t index) const
{
    if (index >= contexts.size()) {
        throw Exceptions::OutOfRange();
    }
    // Indexes follow the sorted type names, so adding a context can shift them.
    return std::next(contexts.begin(), index)->first;
}

void ImageImpl::discardContent()
{
    contentDiscarded = true;
}

void ImageImpl::clear()
{
    current().clear();
}

void ImageImpl::releaseContexts()
{
    discardContent();
    // From here on, calls that need storage throw InvalidState until addContext supplies a new
    // context.
    currentContext.reset();
    contexts.clear();
}

} // namespace IxaIsp
