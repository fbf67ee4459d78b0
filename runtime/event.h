// Kept for programs written against earlier packages: the event template lives in support/.
#pragma once

#include "support/event.h"
