// Field values that stand for "no value given" in a command block; the
// protocol description holds them, both ends read them there.
#pragma once

#include "protocol/sentinels.h"
