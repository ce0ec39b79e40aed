// The link's pauses: between retries of a busy file, between looks for a
// signal, and the pause after an acknowledgement.
#pragma once

void sleepMs(int milliseconds);
