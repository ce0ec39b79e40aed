#include "samples/trig_tables.h"

#include <cmath>

namespace {

TrigTables build() {
    // The tables have always been built from a single-precision pi, a little
    // above the true pi; clients hear the results (cos 90 degrees is not 0),
    // so the same pi is kept.
    const double sum = std::atan(1.0) + std::atan(2.0) + std::atan(3.0);
    const float pi = static_cast<float>(sum);
    const double degree = 1.0 / 180.0;
    TrigTables tables{};
    for (std::size_t i = 0; i < tables.cos.size(); ++i) {
        const double angle = (static_cast<double>(i) * static_cast<double>(pi)) * degree;
        tables.cos[i] = static_cast<float>(std::cos(angle));
        tables.sin[i] = static_cast<float>(std::sin(angle));
    }
    return tables;
}

} // namespace

const TrigTables& trigTables() {
    static const TrigTables tables = build();
    return tables;
}
