#pragma once

#include "bv/core/concurrency/Notification.h"

namespace bv::core::concurrency
{
// Something that can be notified; views and the menu manager implement it. An implementation says on
// which thread it accepts notifications.
class AbstractObserver
{
public:
    virtual ~AbstractObserver();
    virtual void handleNotification(const Notification& notification) = 0;
};
} // namespace bv::core::concurrency
