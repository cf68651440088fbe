#pragma once

#include "bv/core/concurrency/Singleton.h"

namespace bv::gui::base
{
// The optional per-process colour theme. While one is registered, views start with the theme's
// background colour instead of black. Message thread only.
class BaseColorManager : public core::concurrency::Singleton
{
public:
    ~BaseColorManager() override;
};
} // namespace bv::gui::base
