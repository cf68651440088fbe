#pragma once

// Kept for the tests of this module that include it by its old name.
#include "bv/test/MessageLoop.h"
