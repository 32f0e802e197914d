#include "core/data/data_values.h"

#include "platform/runtime/clock.h"

Date dateNow()
{
    return dateFromSeconds(platform::secondsSince1970());
}
