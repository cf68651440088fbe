#pragma once

#include "bv/plugin/parameter/ParameterInfo.h"

namespace bv::plugin::parameter
{
struct ParameterDisplay;
struct ParameterRange;
} // namespace bv::plugin::parameter

namespace bv::plugin::gui
{
struct KnobStyle;
} // namespace bv::plugin::gui

namespace bv::plugin::wrapper
{
// One row of a product's parameter table: four records that live as long as the library (several
// rows may share one). A table is a vector of rows handed around by address and never changed
// after the library has loaded.
struct ParameterInfoCollection
{
    const ParameterInfo* info = nullptr;
    const parameter::ParameterRange* range = nullptr;
    const parameter::ParameterDisplay* display = nullptr;
    const gui::KnobStyle* knobStyle = nullptr;
};
} // namespace bv::plugin::wrapper
