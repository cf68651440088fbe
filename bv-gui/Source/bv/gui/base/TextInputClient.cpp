/*
 * Gives the text input interface its out-of-line virtual destructor.
 */
#include "bv/gui/base/TextInputClient.h"

namespace bv::gui::base
{
TextInputClient::~TextInputClient() = default;
} // namespace bv::gui::base
