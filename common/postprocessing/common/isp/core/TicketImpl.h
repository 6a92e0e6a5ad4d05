#pragma once

#include "Ticket.h"

namespace IxaIsp {

// Used by one thread at a time; the frame-id counter is shared by every ticket of the process.
class TicketImpl : public Ticket
{
public:
    TicketImpl();
    ~TicketImpl() override;

    std::shared_ptr<Image> getImage() override;
    void setImage(const std::shared_ptr<Image>& image) override;
    std::shared_ptr<ImageSettings> getSettings() override;
    void setSettings(const std::shared_ptr<ImageSettings>& settings) override;
    uint64_t getId() const override;
    void setId(uint64_t id) override;
    uint64_t assignNewId() override;
    std::shared_ptr<Ticket> clone(bool cloneSettings, bool cloneImage) override;
    std::shared_ptr<Ticket> copy(bool withSettings, bool withImage) override;

private:
    std::shared_ptr<Image> image;
    std::shared_ptr<ImageSettings> settings;
    uint64_t id = 0;
};

} // namespace IxaIsp
