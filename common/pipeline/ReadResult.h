#pragma once

#include <QString>

// What reading a ticket gives: an empty error on success, and whether the reader loop goes on.
struct ReadResult
{
    QString error;
    bool proceed = true;
};
