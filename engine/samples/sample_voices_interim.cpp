// Interim, until sample channels keep their own clocks: they are left as they are.
#include "engine/samples/sample_channels.h"

namespace engine {
void sampleChannelsLoseVoices() {}
void sampleChannelsRealize() {}
} // namespace engine
